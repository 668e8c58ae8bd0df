vandra_benchmark(bundles DEPS vandra_engine)
