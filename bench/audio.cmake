vandra_benchmark(audio DEPS vandra_engine)
