# vandra_library(<folder> [DEPS targets...]): one static library per source folder,
# named vandra_<folder>, made of every .cpp in src/<folder>.
function(vandra_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(vandra_${folder} STATIC ${sources})
  target_include_directories(vandra_${folder} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vandra_${folder} PUBLIC ${ARG_DEPS})
endfunction()

# vandra_test_suite(<folder> [DEPS targets...]): one GoogleTest program per test folder.
function(vandra_test_suite folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(vandra_${folder}_tests ${sources})
  target_link_libraries(vandra_${folder}_tests PRIVATE ${ARG_DEPS} vandra_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(vandra_${folder}_tests PRIVATE
    VANDRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VANDRA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(vandra_${folder}_tests DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "VANDRA_BINARY_DIR=${PROJECT_BINARY_DIR}" TIMEOUT 300)
endfunction()

# vandra_benchmark(<name> [DEPS targets...]): one Google Benchmark program.
function(vandra_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_compile_definitions(bench_${name} PRIVATE
    VANDRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VANDRA_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()
