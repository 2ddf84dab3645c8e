tw_add_fuzzer(pe_version SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pe_version.cpp DEPENDS tw_system)
