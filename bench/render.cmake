vandra_benchmark(render_screen DEPS vandra_render vandra_engine PkgConfig::CAIRO PkgConfig::PANGOCAIRO)
