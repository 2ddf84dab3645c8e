tw_add_benchmark(bench_command_roundtrip SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/command_roundtrip.cpp DEPENDS tw_engine)
