tw_add_benchmark(copy_blocks SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/copy_blocks.cpp DEPENDS tw_system)
