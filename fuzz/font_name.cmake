tw_add_fuzzer(font_name SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/font_name.cpp ${CMAKE_SOURCE_DIR}/tools/pack/FontName.cpp)
target_include_directories(font_name PRIVATE ${CMAKE_SOURCE_DIR}/tools/pack)
