tw_add_benchmark(feature_selection SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/feature_selection.cpp DEPENDS tw_project)
