# Shared part of the MinGW-w64 toolchains: the -posix compilers (GCC's -win32 flavour has no std::thread),
# a static runtime so that the programs import only Windows' own DLLs, and the prefix where
# scripts/build-mingw-deps installs libmspack and libffi built for the target.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${TW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TW_MINGW_TRIPLE}-windres)

if(DEFINED ENV{TW_MINGW_DEPS})
  set(TW_MINGW_DEPS_ROOT $ENV{TW_MINGW_DEPS})
else()
  set(TW_MINGW_DEPS_ROOT $ENV{HOME}/.cache/tarnwick/mingw-deps)
endif()
set(TW_MINGW_PREFIX ${TW_MINGW_DEPS_ROOT}/${TW_MINGW_TRIPLE})

set(CMAKE_FIND_ROOT_PATH /usr/${TW_MINGW_TRIPLE} ${TW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
