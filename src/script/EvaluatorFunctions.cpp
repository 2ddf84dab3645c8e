// The built-in functions that need no system service (and MessageBox, and those of features, install types
// and languages), and the table entries of all the
// others.
#include "script/EvaluatorFunctions.h"

#include <stdexcept>

#include "package/Password.h"
#include "platform/Locale.h"
#include "platform/MessageBox.h"
#include "project/FeatureSelection.h"
#include "project/LanguageTables.h"
#include "project/ParseText.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "script/Evaluator.h"
#include "script/EvaluatorValues.h"
#include "script/StringFunctions.h"
#include "system/nvUtils.h"

namespace tw::script {

namespace {

using Args = TnvArguments;
using Builtin = void (*)(const Args& args, TtwEvalContext& context, std::string& result);

int32_t Int(const std::string& text, int32_t fallback = 0) {
    return ReadInteger(text, fallback);
}
std::string Sign(int value) {
    return std::to_string(value > 0 ? 1 : value < 0 ? -1 : 0);
}

std::string Read(TtwEvalContext& context, const std::string& name) {
    return project::GetVariable(context.Database, name, "");
}
void Write(TtwEvalContext& context, const std::string& name, const std::string& value) {
    project::SetVariable(context.Database, name, value);
}

// Rebuilds the line list held by the variable named by args[0] after `change` has edited its lines.
template <typename Change> void ChangeLines(const Args& args, TtwEvalContext& context, Change change) {
    // The stored text is split on carriage returns with line feeds dropped, so "a\r\n\r\nb" gives
    // the three lines "a", "" and "b".
    std::vector<std::string> lines = SplitLines(Read(context, args[0]));
    // The index is zero-based, and text that is not an integer reads as 0, which selects the first
    // line.
    int32_t index = Int(args[1]);
    // When the index is negative or not below the line count, `change` is skipped. An index equal
    // to the count is out of range too, so InsertListStr cannot append this way.
    if (index >= 0 && std::size_t(index) < lines.size()) change(lines, std::size_t(index));
    // The variable is written back even when nothing changed, so "a\r\nb" comes back as
    // "a\r\nb\r\n", with every line ending in CR LF.
    Write(context, args[0], JoinLines(lines));
}

void GetVar(const Args& args, TtwEvalContext& context, std::string& result) {
    result = Read(context, args[0]);
}
void SetVar(const Args& args, TtwEvalContext& context, std::string& result) {
    Write(context, args[0], args[1]);
    // The function's value is the text that was stored, so a script can chain the assignment.
    result = args[1];
}
// The password becomes the database's only when it passes the check; it is never shown or logged.
void SetPasswordFunction(const Args& args, TtwEvalContext& context, std::string& result) {
    project::TtwMainDatabase& database = project::MainDatabaseOfContext(context.Database);
    const bool valid = package::IsPasswordValid(database, args[0]);
    if (valid) database.Password = args[0];
    // The result is "1" when the password was accepted and stored, and "0" when the database
    // password was left as it was.
    result.assign(1, valid ? '1' : '0');
}
void ParseTextFunction(const Args& args, TtwEvalContext& context, std::string& result) {
    // Only the truth of args[1] varies between calls. The two fixed flags and the context's plugin
    // ID are passed through on every call.
    result = project::ParseText(context.Database, uint32_t(context.PluginID), args[0], false, true,
                                IsTrue(args[1]));
}
void SubStr(const Args& args, TtwEvalContext&, std::string& result) {
    // The start is 1-based and falls back to 1 when unreadable; the count falls back to 0, which
    // yields an empty string.
    result = SubString(args[0], Int(args[1], 1), Int(args[2]));
}
void FindSubStr(const Args& args, TtwEvalContext&, std::string& result) {
    // The answer is the 1-based position of the match, or 0 when it is not found. An unreadable
    // start counts as 1.
    result = std::to_string(FindSubString(args[0], args[1], Int(args[2], 1)));
}
void Length(const Args& args, TtwEvalContext&, std::string& result) {
    // This counts bytes of the string, not characters of a multibyte encoding.
    result = std::to_string(args[0].size());
}
void CompareTextFunction(const Args& args, TtwEvalContext&, std::string& result) {
    // The locale comparison's result is reduced to "-1", "0" or "1", so scripts see only its sign.
    result = Sign(platform::CompareTextByLocale(args[0], args[1]));
}
void ReplaceStr(const Args& args, TtwEvalContext&, std::string& result) {
    // The fourth argument's truth selects case-insensitive matching.
    result = ReplaceString(args[0], args[1], args[2], IsTrue(args[3]));
}
void Include(const Args& args, TtwEvalContext& context, std::string&) {
    // The variable named by args[0] holds a comma list. The function changes it in place and
    // leaves the result unset.
    Write(context, args[0], IncludeItem(Read(context, args[0]), args[1]));
}
void Exclude(const Args& args, TtwEvalContext& context, std::string&) {
    Write(context, args[0], ExcludeItem(Read(context, args[0]), args[1]));
}
void GetListCount(const Args& args, TtwEvalContext&, std::string& result) {
    // An empty list gives "0". A final line without CR LF still counts, so "a\r\nb" gives "2".
    result = std::to_string(SplitLines(args[0]).size());
}
void GetListStr(const Args& args, TtwEvalContext&, std::string& result) {
    std::vector<std::string> lines = SplitLines(args[0]);
    int32_t index = Int(args[1]);
    // An index outside 0 to count-1 leaves the result unassigned rather than raising an error.
    if (index >= 0 && std::size_t(index) < lines.size()) result = lines[std::size_t(index)];
}
void SetListStr(const Args& args, TtwEvalContext& context, std::string&) {
    ChangeLines(args, context, [&](auto& lines, std::size_t index) { lines[index] = args[2]; });
}
void InsertListStr(const Args& args, TtwEvalContext& context, std::string&) {
    ChangeLines(args, context, [&](auto& lines, std::size_t index) {
        lines.insert(lines.begin() + std::ptrdiff_t(index), args[2]);
    });
}
void AddListStr(const Args& args, TtwEvalContext& context, std::string&) {
    // The item is appended with its CR LF as plain text, without splitting and rejoining the list.
    Write(context, args[0], Read(context, args[0]) + args[1] + "\r\n");
}
void DeleteListStr(const Args& args, TtwEvalContext& context, std::string&) {
    ChangeLines(args, context,
                [](auto& lines, std::size_t index) { lines.erase(lines.begin() + std::ptrdiff_t(index)); });
}
void FindListStr(const Args& args, TtwEvalContext&, std::string& result) {
    // The answer is the zero-based index of the first matching line, or "-1". The third argument's
    // truth selects case-insensitive comparison.
    result = std::to_string(FindLine(SplitLines(args[0]), args[1], IsTrue(args[2])));
}
void Iif(const Args& args, TtwEvalContext&, std::string& result) {
    // Only a first character of "1" counts as true, so "true" or "2" selects args[2].
    result = IsTrue(args[0]) ? args[1] : args[2];
}
void CompareVersion(const Args& args, TtwEvalContext&, std::string& result) {
    // The answer is "-1", "0" or "1". Only the first four dot-separated parts are compared.
    result = std::to_string(CompareVersions(args[0], args[1]));
}
void CompareDate(const Args& args, TtwEvalContext&, std::string& result) {
    // Both texts must parse as dates or times in the process's short formats, otherwise the
    // comparison throws and the call fails.
    result = std::to_string(CompareDateTexts(args[0], args[1]));
}
void Round(const Args& args, TtwEvalContext&, std::string& result) {
    // Halves go to the even neighbour, so "2.5" gives 2 and "3.5" gives 4. Text that is not a
    // number rounds 0.
    result = std::to_string(RoundHalfEven(ReadNumber(args[0])));
}

project::TtwMainDatabase& MainOf(TtwEvalContext& context) {
    return project::MainDatabaseOfContext(context.Database);
}
void ActiveInstallType(const Args&, TtwEvalContext& context, std::string& result) {
    const project::TtwInstallType* current = MainOf(context).InstallTypes->Current;
    // With no current install type, the answer is the empty string.
    result = current ? current->ID : "";
}
void IsActiveInstallTypeCustom(const Args&, TtwEvalContext& context, std::string& result) {
    const project::TtwInstallType* current = MainOf(context).InstallTypes->Current;
    result = TruthText(current && current->Custom);
}
void FeatureEnabled(const Args& args, TtwEvalContext& context, std::string& result) {
    project::TtwFeature *parent = nullptr, *next = nullptr;
    // FindFeature also fills parent and next through the reference arguments, but only the feature
    // itself is used here.
    const project::TtwFeature* feature = MainOf(context).Features->FindFeature(args[0], parent, next);
    // An unknown feature name answers "0", the same as an unselected feature.
    result = TruthText(feature && feature->Selected);
}
void SetLanguageFunction(const Args& args, TtwEvalContext& context, std::string&) {
    project::SetLanguage(MainOf(context), args[0]);
}
void SetInstallType(const Args& args, TtwEvalContext& context, std::string&) {
    project::SetActiveInstallType(MainOf(context), args[0]);
}

// Icons 0 information, 1 question, 2 warning, 3 error; buttons 1 Yes/No, 2 OK/Cancel, else OK.
void MessageBoxFunction(const Args& args, TtwEvalContext&, std::string& result) {
    static const uint32_t kIcons[] = {platform::MB_ICONASTERISK, platform::MB_ICONQUESTION,
                                      platform::MB_ICONEXCLAMATION, platform::MB_ICONHAND};
    // Both codes fall back to 0 when unreadable, which gives the information icon and an OK
    // button.
    int32_t icon = Int(args[2]), buttons = Int(args[3]);
    // For example, icon 1 and buttons 1 give task-modal, question icon and Yes/No. An icon of 7
    // adds no icon flag at all.
    uint32_t flags = platform::MB_TASKMODAL | (icon >= 0 && icon <= 3 ? kIcons[icon] : 0) |
                     (buttons == 1   ? platform::MB_YESNO
                      : buttons == 2 ? platform::MB_OKCANCEL
                                     : platform::MB_OK);
    int answer = system::ShowWizardBox(args[0], args[1], flags);
    // The answer is "1" only for OK or Yes; Cancel, No or any other answer gives "0".
    result = TruthText(answer == platform::IDOK || answer == platform::IDYES);
}

struct BuiltinEntry {
    const char* name;
    // This count is passed to AddFunction unchanged, including -1 for CreateParams and CallDLL.
    // NETFrameworkInstalled appears with 0 and 1, so the name alone does not identify an entry.
    int32_t paramCount;
    Builtin handler; // nullptr: brought by the subsystem that provides the service
};

// The registration order is part of the language: FindFunction sees the entries in this order.
const BuiltinEntry kBuiltins[] = {
    {"SendMessage", 5, nullptr},
    {"GetParam", 2, nullptr},
    {"SetParam", 3, nullptr},
    {"AddParam", 2, nullptr},
    {"GetParamCount", 1, nullptr},
    {"SetParamCount", 2, nullptr},
    {"CreateParams", -1, nullptr},
    {"CreateParamsBlock", 0, nullptr},
    {"DestroyParamsBlock", 1, nullptr},
    {"ActiveInstallType", 0, ActiveInstallType},
    {"IsActiveInstallTypeCustom", 0, IsActiveInstallTypeCustom},
    {"FeatureEnabled", 1, FeatureEnabled},
    {"ComponentEnabled", 1, nullptr},
    {"AbortInstall", 0, nullptr},
    {"SuspendInstall", 0, nullptr},
    {"ResumeInstall", 0, nullptr},
    {"GetVar", 1, GetVar},
    {"SetVar", 2, SetVar},
    {"SetLanguage", 1, SetLanguageFunction},
    {"SetInstallType", 1, SetInstallType},
    {"SetPassword", 1, SetPasswordFunction},
    {"ParseText", 2, ParseTextFunction},
    {"LogOperation", 3, nullptr},
    {"GetDstFileNameByID", 2, nullptr},
    {"SubStr", 3, SubStr},
    {"FindSubStr", 3, FindSubStr},
    {"Length", 1, Length},
    {"CompareText", 2, CompareTextFunction},
    {"ReplaceStr", 4, ReplaceStr},
    {"FilePath", 1, nullptr},
    {"FileName", 1, nullptr},
    {"NormalPath", 1, nullptr},
    {"FileVersion", 1, nullptr},
    {"FileDate", 1, nullptr},
    {"FileExists", 1, nullptr},
    {"FolderExists", 1, nullptr},
    {"CreateFolder", 1, nullptr},
    {"FileSize", 1, nullptr},
    {"ShortFileName", 1, nullptr},
    {"RenameFile", 2, nullptr},
    {"CopyFile", 2, nullptr},
    {"DeleteFile", 1, nullptr},
    {"Execute", 5, nullptr},
    {"LoadFile", 1, nullptr},
    {"SaveFile", 2, nullptr},
    {"CallDLL", -1, nullptr},
    {"RegKeyExists", 1, nullptr},
    {"RegParamExists", 2, nullptr},
    {"GetRegParam", 3, nullptr},
    {"SetRegParam", 4, nullptr},
    {"Include", 2, Include},
    {"Exclude", 2, Exclude},
    {"GetListCount", 1, GetListCount},
    {"GetListStr", 2, GetListStr},
    {"SetListStr", 3, SetListStr},
    {"InsertListStr", 3, InsertListStr},
    {"AddListStr", 2, AddListStr},
    {"DeleteListStr", 2, DeleteListStr},
    {"FindListStr", 3, FindListStr},
    {"NETFrameworkInstalled", 0, nullptr},
    {"NETFrameworkInstalled", 1, nullptr},
    {"WindowExists", 1, nullptr},
    {"MutexExists", 1, nullptr},
    {"Iif", 3, Iif},
    {"CompareVersion", 2, CompareVersion},
    {"CompareDate", 2, CompareDate},
    {"MessageBox", 4, MessageBoxFunction},
    {"Round", 1, Round},
};

TnvFunctionHandler Wrap(Builtin builtin) {
    return [builtin](const Args& args, TnvEvalContext& context, std::string& result) {
        // The downcast is unchecked: the evaluator must hand every built-in a context that really
        // is a TtwEvalContext.
        builtin(args, static_cast<TtwEvalContext&>(context), result);
    };
}

// The name is captured by value so the message can still quote it when the placeholder is called
// long after registration.
TnvFunctionHandler NotAvailable(const std::string& name) {
    return [name](const Args&, TnvEvalContext&, std::string&) {
        // This error is raised only when a script calls the function, not at registration, so
        // scripts that never call it still run.
        throw std::runtime_error("The function " + name + " is not available in this program.");
    };
}

} // namespace

void RegisterBuiltinFunctions(TtwEvaluator& evaluator) {
    // Each table row becomes exactly one AddFunction call. A null handler is replaced by the
    // throwing placeholder, so no registered function is ever left without a handler.
    for (const BuiltinEntry& entry : kBuiltins)
        evaluator.AddFunction(entry.name, entry.paramCount,
                              entry.handler ? Wrap(entry.handler) : NotAvailable(entry.name));
}

} // namespace tw::script
