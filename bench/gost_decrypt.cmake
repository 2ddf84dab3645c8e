find_package(PkgConfig REQUIRED)
pkg_check_modules(GCRYPT_BENCH REQUIRED IMPORTED_TARGET libgcrypt)
tw_add_benchmark(gost_decrypt SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/gost_decrypt.cpp DEPENDS tw_package PkgConfig::GCRYPT_BENCH)
