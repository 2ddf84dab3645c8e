tw_add_fuzzer(program_image SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/program_image.cpp
              ${CMAKE_SOURCE_DIR}/tools/pack/ProgramImage.cpp)
target_include_directories(program_image PRIVATE ${CMAKE_SOURCE_DIR}/tools/pack)
