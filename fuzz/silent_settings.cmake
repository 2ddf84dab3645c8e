tw_add_fuzzer(silent_settings SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/silent_settings.cpp DEPENDS tw_project)
