tw_add_fuzzer(project_document SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/project_document.cpp DEPENDS tw_project)
