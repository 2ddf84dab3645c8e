tw_add_fuzzer(machine_ini SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/machine_ini.cpp DEPENDS tw_platform)
