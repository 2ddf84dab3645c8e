// The file and folder functions, each one service of the file system layer.
#include "script/FileFunctions.h"

#include <cstdio>

#include "platform/Files.h"
#include "platform/Locale.h"
#include "script/BuiltinHandlers.h"
#include "script/EvaluatorValues.h"
#include "system/nvFileUtils.h"
#include "system/nvFileVersion.h"

namespace tw::script {

namespace {

using Args = TnvArguments;

// Where the folder part of a path ends: after its last backslash or drive colon (0 when it has none).
std::size_t NameStart(const std::string& path) {
    // The search covers both separators, so "C:\dir\file.txt" ends its folder part at 7, and
    // "C:file" ends it at 2.
    const std::size_t delimiter = path.find_last_of("\\:");
    // With no separator at all the folder part is empty, and the whole text is the name.
    return delimiter == std::string::npos ? 0 : delimiter + 1;
}

// "mm/dd/yyyy hh:mm:ss" of a date-time, with the process's date and time separators for "/" and ":".
std::string FormatDateTime(system::TDateTime value) {
    // The date-time is broken into calendar fields first, so the text shows local calendar numbers
    // rather than the serial value.
    const platform::SystemTime time = system::DateTimeToSystemTime(value);
    const platform::FormatSettings settings = platform::GetFormatSettings();
    // Both separators come from the process's format settings at call time. The date and time
    // output therefore changes with the user's locale.
    const char* date = settings.dateSeparator.c_str();
    const char* clock = settings.timeSeparator.c_str();
    char text[96];
    // Month and day are padded to two digits, the year to four, and the time to two digits per
    // field on a 24-hour clock. A very long separator is cut off at the buffer size.
    std::snprintf(text, sizeof text, "%02u%s%02u%s%04u %02u%s%02u%s%02u", unsigned(time.month), date,
                  unsigned(time.day), date, unsigned(time.year), unsigned(time.hour), clock,
                  unsigned(time.minute), clock, unsigned(time.second));
    return text;
}

void FilePath(const Args& args, TtwEvalContext&, std::string& result) {
    // For "C:\dir\file.txt" the prefix is "C:\dir\" before the trailing backslash is removed. A
    // bare name gives an empty prefix.
    result = system::RemoveBackslash(args[0].substr(0, NameStart(args[0])));
}
void FileName(const Args& args, TtwEvalContext&, std::string& result) {
    // Everything after the last backslash or colon is the name, so "C:\dir\" gives an empty name.
    result = args[0].substr(NameStart(args[0]));
}
void NormalPath(const Args& args, TtwEvalContext&, std::string& result) {
    // Only a trailing backslash is ensured; nothing else in the path is rewritten.
    result = system::AddBackslash(args[0]);
}
void FileVersion(const Args& args, TtwEvalContext&, std::string& result) {
    // When no version text can be read, the answer is "0" rather than an empty string.
    if (!system::GetFileVersionText(args[0], result)) result.assign(1, '0');
}
void FileDate(const Args& args, TtwEvalContext&, std::string& result) {
    result = FormatDateTime(system::GetFileDate(args[0]));
}
void FileExists(const Args& args, TtwEvalContext&, std::string& result) {
    result = TruthText(platform::FileExists(args[0]));
}
void FolderExists(const Args& args, TtwEvalContext&, std::string& result) {
    result = TruthText(system::DirectoryExists(args[0]));
}
void CreateFolder(const Args& args, TtwEvalContext&, std::string&) {
    // The result is left unset, so a script cannot tell from the value whether the folders were
    // created.
    system::ForceDirectories(args[0]);
}
void FileSize(const Args& args, TtwEvalContext&, std::string& result) {
    // The size is cast to a 32-bit signed integer before it is turned into text.
    result = std::to_string(int32_t(system::GetFileSize(args[0])));
}
void ShortFileName(const Args& args, TtwEvalContext&, std::string& result) {
    result = system::GetShortPath(args[0]);
}
void RenameFile(const Args& args, TtwEvalContext&, std::string& result) {
    // Renaming is a move, so the target may name a different folder. The answer is "1" or "0".
    result = TruthText(platform::MoveFile(args[0], args[1]));
}
void CopyFile(const Args& args, TtwEvalContext&, std::string& result) {
    result = TruthText(system::CopyFile(args[0], args[1]));
}
void DeleteFile(const Args& args, TtwEvalContext&, std::string& result) {
    // The answer reports whether the forced delete succeeded as "1" or "0".
    result = TruthText(system::DeleteFileForced(args[0]));
}
void LoadFile(const Args& args, TtwEvalContext&, std::string& result) {
    // The whole file becomes the string value, so its bytes reach the script without any line
    // splitting.
    result = system::ReadWholeFile(args[0]);
}
void SaveFile(const Args& args, TtwEvalContext&, std::string&) {
    system::WriteWholeFile(args[0], args[1]);
}

} // namespace

void InstallFileFunctions(TtwEvaluator& evaluator) {
    // Each name and parameter count here matches an entry of the built-in table, and each replaces
    // the placeholder handler of that entry.
    SetBuiltin(evaluator, "FilePath", 1, FilePath);
    SetBuiltin(evaluator, "FileName", 1, FileName);
    SetBuiltin(evaluator, "NormalPath", 1, NormalPath);
    SetBuiltin(evaluator, "FileVersion", 1, FileVersion);
    SetBuiltin(evaluator, "FileDate", 1, FileDate);
    SetBuiltin(evaluator, "FileExists", 1, FileExists);
    SetBuiltin(evaluator, "FolderExists", 1, FolderExists);
    SetBuiltin(evaluator, "CreateFolder", 1, CreateFolder);
    SetBuiltin(evaluator, "FileSize", 1, FileSize);
    SetBuiltin(evaluator, "ShortFileName", 1, ShortFileName);
    SetBuiltin(evaluator, "RenameFile", 2, RenameFile);
    SetBuiltin(evaluator, "CopyFile", 2, CopyFile);
    SetBuiltin(evaluator, "DeleteFile", 1, DeleteFile);
    SetBuiltin(evaluator, "LoadFile", 1, LoadFile);
    SetBuiltin(evaluator, "SaveFile", 2, SaveFile);
}

} // namespace tw::script
