# The machine's services beyond files and registry: message boxes, masks, directory search, times, disk space,
# processes and the shell, the main thread's queue, restarts, guarded calls, named mutexes and the end of the
# session.
tw_add_test_suite(tests_platform_services
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/MessageBoxTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/WildcardsTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/DigestTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/FileFindTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/FileTimeTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/DiskSpaceTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ProcessTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/RestartTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/GuardedCallTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MessageQueueTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MutexTest.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/SessionEndTest.cpp
  DEPENDS tw_platform)
