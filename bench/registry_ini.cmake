tw_add_benchmark(bench_registry_ini SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/RegistryIniBench.cpp DEPENDS tw_system tw_testsupport)
