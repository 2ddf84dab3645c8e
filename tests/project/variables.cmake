# The variables and text expansion tests run expressions through the evaluator, whose message functions need
# the parameter blocks.
target_link_libraries(tests_project PRIVATE tw_plugins)
