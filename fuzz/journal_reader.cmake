tw_add_fuzzer(journal_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/journal_reader.cpp DEPENDS tw_install)
