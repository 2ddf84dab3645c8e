tw_add_benchmark(eval_conditions SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/eval_conditions.cpp DEPENDS tw_script)
