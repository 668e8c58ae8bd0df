vandra_benchmark(fx_capture DEPS vandra_fx vandra_render vandra_engine PkgConfig::LIBPNG)
