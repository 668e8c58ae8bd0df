vandra_benchmark(config DEPS vandra_config)
