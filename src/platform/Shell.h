// The Windows shell of the machine: special folders and opening files (ShellExecuteEx).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Process.h"

namespace tw::platform {

constexpr int CSIDL_PROGRAMS = 0x02;
constexpr int CSIDL_PERSONAL = 0x05;
constexpr int CSIDL_STARTUP = 0x07;
constexpr int CSIDL_RECENT = 0x08;
constexpr int CSIDL_SENDTO = 0x09;
constexpr int CSIDL_STARTMENU = 0x0B;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;
constexpr int CSIDL_NETHOOD = 0x13;
constexpr int CSIDL_FONTS = 0x14;
constexpr int CSIDL_TEMPLATES = 0x15;
constexpr int CSIDL_COMMON_STARTMENU = 0x16;
constexpr int CSIDL_COMMON_PROGRAMS = 0x17;
constexpr int CSIDL_COMMON_STARTUP = 0x18;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x19;
constexpr int CSIDL_APPDATA = 0x1A;
constexpr int CSIDL_LOCAL_APPDATA = 0x1C;
constexpr int CSIDL_COMMON_APPDATA = 0x23;

// The path of a special folder (SHGetSpecialFolderLocation and SHGetPathFromIDList); "" when this Windows
// has no such folder.
std::string SHGetSpecialFolderPath(int csidl);

struct ShellExecuteInfo {
    std::string verb; // "" is the default verb
    std::string file;
    std::string parameters;
    std::string directory;
    int show = SW_SHOWNORMAL;
    std::unique_ptr<Process> process; // out: the process started, when there is one
};

// Opens a file: a program is started; a document or folder is opened by the program that shows it, which
// gives no process to wait for. False with the last error set (ERROR_FILE_NOT_FOUND for a missing file).
bool ShellExecuteEx(ShellExecuteInfo& info);

// ShellExecute with the default verb and no owner window: above 32 on success, otherwise the shell's error
// code (0 out of resources, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_BAD_FORMAT, ...).
intptr_t ShellExecute(std::string_view file, std::string_view parameters, std::string_view directory,
                      int show);

} // namespace tw::platform
