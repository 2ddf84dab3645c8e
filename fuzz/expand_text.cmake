tw_add_fuzzer(expand_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/expand_text.cpp DEPENDS tw_script)
