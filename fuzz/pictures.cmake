tw_add_fuzzer(pictures SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pictures.cpp DEPENDS tw_engine)
