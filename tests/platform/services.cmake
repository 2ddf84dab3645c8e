# The platform services of the machine beyond files and registry: message boxes, directory search, times,
# disk space, libraries, processes, shell, restart.
file(GLOB services_platform_tests CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/MessageBoxTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/WildcardsTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FileFindTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FileTimeTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/DiskSpaceTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ProcessTest.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/RestartTest.cpp)
tw_add_test_suite(tests_platform_services SOURCES ${services_platform_tests} DEPENDS tw_platform)
