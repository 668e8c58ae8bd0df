# The idle headless frame at 60 fps against a bare 60 Hz sleep loop (CPU time, side by side).
vandra_benchmark(idle_frame DEPS vandra_app vandra_devserver)
