tw_add_fuzzer(package_tail SOURCES ${CMAKE_CURRENT_LIST_DIR}/package_tail.cpp DEPENDS tw_package)
