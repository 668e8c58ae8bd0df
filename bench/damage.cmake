# Partial repaints against drawing only the changed rectangles by hand (CPU time, side by side).
vandra_benchmark(ui_damage DEPS vandra_ui vandra_render vandra_engine PkgConfig::CAIRO PkgConfig::PANGOCAIRO)
# The same animation in a window under Xvfb against headless (starts its own Xvfb without DISPLAY).
vandra_benchmark(ui_window DEPS vandra_app vandra_ui vandra_render vandra_engine)
