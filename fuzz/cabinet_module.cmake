tw_add_fuzzer(cabinet_module SOURCES ${CMAKE_CURRENT_LIST_DIR}/cabinet_module.cpp DEPENDS tw_package tw_testsupport)
target_compile_definitions(cabinet_module PRIVATE TW_FUZZ_MODULE="${TW_HOST_ROOT}${CMAKE_BINARY_DIR}/src/unpack/unpack.dll")
add_dependencies(cabinet_module unpack)
