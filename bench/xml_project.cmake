find_package(EXPAT REQUIRED)
tw_add_benchmark(xml_project SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xml_project.cpp DEPENDS tw_project EXPAT::EXPAT)
