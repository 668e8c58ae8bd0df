# The script protocol modules against libprotobuf and hand-written loops.
vandra_benchmark(pb_codec DEPS vandra_script)
vandra_benchmark(pb_sproto DEPS vandra_script)
