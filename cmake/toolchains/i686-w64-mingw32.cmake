# 32-bit Windows programs, the engine's shipping target: built and checked here, never run (these machines
# cannot run 32-bit programs).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TW_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
