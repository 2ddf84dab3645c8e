tw_add_fuzzer(eval_expression SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/eval_expression.cpp DEPENDS tw_plugins)
