tw_add_fuzzer(action_log SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/action_log.cpp DEPENDS tw_install)
