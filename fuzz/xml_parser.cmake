tw_add_fuzzer(xml_parser SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xml_parser.cpp DEPENDS tw_xml)
