# Network benchmarks: each prints "ratio ..." lines against a baseline in the same run.
vandra_benchmark(net_inflate DEPS vandra_net)
vandra_benchmark(net_bytebuffer DEPS vandra_net vandra_config)
vandra_benchmark(net_dispatch DEPS vandra_net vandra_config vandra_gameserver)
