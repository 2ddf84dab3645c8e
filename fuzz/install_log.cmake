tw_add_fuzzer(install_log SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/install_log.cpp DEPENDS tw_install tw_testsupport)
