tw_add_benchmark(bench_calldll SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/calldll.cpp DEPENDS tw_script tw_testsupport)
add_dependencies(bench_calldll calltest)
target_compile_definitions(bench_calldll PRIVATE TW_CALLTEST="$<TARGET_FILE:calltest>")
