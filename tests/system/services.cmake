# File system services, shell links and programs, security and system information.
# Helpers that run on the machine: a library that registers itself, one that cannot, and a program that
# deletes itself.
add_library(tw_test_comserver SHARED ${CMAKE_CURRENT_SOURCE_DIR}/TestComServer.cpp)
add_library(tw_test_plainlib SHARED ${CMAKE_CURRENT_SOURCE_DIR}/TestPlainLibrary.cpp)
add_executable(tw_delete_self_helper ${CMAKE_CURRENT_SOURCE_DIR}/DeleteSelfHelper.cpp)
target_link_libraries(tw_delete_self_helper PRIVATE tw_system)

tw_add_test_suite(tests_system_services
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/FileUtilsTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/FileVersionTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/RestartOpsTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ServerRegTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ShellLinkTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ShellTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/UtilsTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/SystemCommandsTest.cpp
  DEPENDS tw_system)
add_dependencies(tests_system_services tw_test_comserver tw_test_plainlib tw_delete_self_helper tarnwick)
