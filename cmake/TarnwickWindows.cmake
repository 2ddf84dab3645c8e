# What the Windows build needs beyond the compilers: the libraries that scripts/build-mingw-deps builds for
# the target (libmspack, libffi) as imported targets, and the flags of every Windows program.

find_library(TW_MSPACK_LIBRARY mspack REQUIRED)
find_path(TW_MSPACK_INCLUDE_DIR mspack.h REQUIRED)
add_library(tw::mspack STATIC IMPORTED)
# libmspack's configure turns on large-file support, so the library's off_t is 64 bits wide; the seek and
# tell callbacks that its users hand it take off_t, and must see the same type.
set_target_properties(tw::mspack PROPERTIES IMPORTED_LOCATION ${TW_MSPACK_LIBRARY}
                                            INTERFACE_INCLUDE_DIRECTORIES ${TW_MSPACK_INCLUDE_DIR}
                                            INTERFACE_COMPILE_DEFINITIONS _FILE_OFFSET_BITS=64)

find_library(TW_FFI_LIBRARY ffi REQUIRED)
find_path(TW_FFI_INCLUDE_DIR ffi.h REQUIRED)
add_library(tw::ffi STATIC IMPORTED)
set_target_properties(tw::ffi PROPERTIES IMPORTED_LOCATION ${TW_FFI_LIBRARY}
                                         INTERFACE_INCLUDE_DIRECTORIES ${TW_FFI_INCLUDE_DIR}
                                         INTERFACE_COMPILE_DEFINITIONS FFI_STATIC_BUILD)

# Windows programs run here under Wine, which shows the host's root as drive Z:: the paths of the checkout and
# of the build that they are given start with it.
set(TW_HOST_ROOT Z:)

# Resource scripts (.rc) are compiled by windres: the engine's own dialog, icon and manifest.
enable_language(RC)

# tw_export_plain_names(TARGET): a DLL whose exports are found by name (GetProcAddress, a script's dynamic
# call) exports them undecorated on both targets: i686 decorates __stdcall names ("_Open@16"), x86-64 not.
function(tw_export_plain_names target)
  target_link_options(${target} PRIVATE -Wl,--kill-at)
endfunction()
