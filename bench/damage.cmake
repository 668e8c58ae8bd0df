# Partial repaints against drawing only the changed rectangles by hand (CPU time, side by side).
vandra_benchmark(ui_damage DEPS vandra_ui vandra_render vandra_engine PkgConfig::CAIRO PkgConfig::PANGOCAIRO)
