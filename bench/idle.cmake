# The idle started game at 60 fps against a bare 60 Hz sleep loop: whole processes, steady state
# (a long run less a short one), CPU time side by side; then the frame alone, back to back.
add_executable(bench_idle_bare_loop ${CMAKE_CURRENT_SOURCE_DIR}/support/BareSleepLoop.cpp)
vandra_benchmark(idle_frame DEPS vandra_app vandra_devserver)
target_compile_definitions(bench_idle_frame PRIVATE VANDRA_EXECUTABLE="$<TARGET_FILE:vandra>"
                                                    VANDRA_BARE_LOOP="$<TARGET_FILE:bench_idle_bare_loop>")
add_dependencies(bench_idle_frame vandra bench_idle_bare_loop)
