# 64-bit Windows programs, run here under wine64: each run in a private copy of a template prefix that
# scripts/wine-run keeps in the build folder.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TW_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
if(EXISTS /usr/lib/wine/wine64)
  cmake_path(SET tw_wine_run NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${tw_wine_run} --template ${CMAKE_BINARY_DIR}/wine-template)
endif()
