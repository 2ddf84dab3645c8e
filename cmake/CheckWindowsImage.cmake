# cmake -DOBJDUMP=tool -DIMAGE=file [-DEXPORTS=name,name...]
#       [-DWINDRES=tool -DRESOURCES=type/name,type/name...] -P CheckWindowsImage.cmake
# Checks a Windows program or DLL as it ships, from its headers:
# - it imports only DLLs that every Windows the engine runs on has, never a runtime DLL of the toolchain
#   (libstdc++-6.dll, libgcc_s_*.dll, libwinpthread-1.dll) or a redistributable C runtime (msvcr100.dll,
#   ucrtbase.dll) that a user's Windows may lack;
# - with EXPORTS, it exports exactly those names, undecorated, as GetProcAddress looks them up;
# - with RESOURCES, it carries those resources, each named by the type and the name that windres prints
#   ("rcdata/UNPACK", "group icon/MAINICON", "version/1", "24/1" for the manifest).
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${IMAGE} OUTPUT_VARIABLE headers ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR errors)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${IMAGE}: ${errors}")
endif()

set(windows_own kernel32 user32 gdi32 advapi32 shell32 ole32 oleaut32 comctl32 comdlg32 version msvcrt)
string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${headers}")
set(foreign)
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "DLL Name: (.+)\\.[dD][lL][lL]$" "\\1" library "${line}")
  string(TOLOWER "${library}" library)
  if(NOT library IN_LIST windows_own)
    list(APPEND foreign "${library}.dll")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${IMAGE} imports DLLs that are not Windows' own: ${foreign}")
endif()

if(DEFINED EXPORTS)
  string(REPLACE "," ";" expected "${EXPORTS}")
  list(SORT expected)
  # The name table follows "[Ordinal/Name Pointer] Table"; each line is "[ index] name".
  string(REGEX REPLACE ".*\\[Ordinal/Name Pointer\\] Table\n" "" table "${headers}")
  string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" export_lines "${table}")
  set(exported)
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "\t\\[ *[0-9]+\\] " "" name "${line}")
    list(APPEND exported "${name}")
  endforeach()
  list(SORT exported)
  if(NOT exported STREQUAL expected)
    message(FATAL_ERROR "${IMAGE} exports [${exported}]; expected exactly [${expected}], undecorated")
  endif()
endif()

if(DEFINED RESOURCES)
  execute_process(COMMAND ${WINDRES} -i ${IMAGE} -O rc OUTPUT_VARIABLE script RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${WINDRES} cannot read the resources of ${IMAGE}")
  endif()
  # windres opens each resource with a comment: "Type: T" when the type changes, then "Name: N".
  string(REGEX MATCHALL "(Type: [^\n]+|Name: [^\n]+)" lines "${script}")
  set(carried)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Type: (.+)$")
      set(type "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^Name: \"?([^\"]+)\"?\\.  \\*/$")
      list(APPEND carried "${type}/${CMAKE_MATCH_1}")
    endif()
  endforeach()
  string(REPLACE "," ";" expected "${RESOURCES}")
  foreach(resource IN LISTS expected)
    if(NOT resource IN_LIST carried)
      message(FATAL_ERROR "${IMAGE} carries no resource ${resource}; it carries: ${carried}")
    endif()
  endforeach()
endif()
