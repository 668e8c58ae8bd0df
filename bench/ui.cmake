vandra_benchmark(ui_screen DEPS vandra_ui vandra_render vandra_engine PkgConfig::CAIRO PkgConfig::PANGOCAIRO)
vandra_benchmark(ui_list DEPS vandra_ui vandra_engine)
