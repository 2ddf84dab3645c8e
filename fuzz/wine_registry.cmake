tw_add_fuzzer(wine_registry SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/wine_registry.cpp
              ${CMAKE_SOURCE_DIR}/tools/tarnwick/WineRegistry.cpp DEPENDS tw_platform)
target_include_directories(wine_registry PRIVATE ${CMAKE_SOURCE_DIR}/tools/tarnwick)
