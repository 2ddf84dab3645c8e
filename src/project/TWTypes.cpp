// The value names of the project enumerations, in ordinal order.
#include "project/TWTypes.h"

namespace tw::project {

namespace {
constexpr const char* FlagNames[] = {
    "dont_log",        "no_version", "reg_server", "reg_font",   "dont_ask",
    "dont_overwrite",  "external",   "shared",     "dont_wait",  "check_exitcode",
    "encrypt",         "add_path",   "sys_envvar", "dont_parse", "dont_parse_identifiers",
    "calc_expression",
};
constexpr const char* InstallActionNames[] = {"add", "remove"};
constexpr const char* LoopTypeNames[] = {"ltPreCond", "ltPostCond"};
constexpr const char* EventWhenHandleNames[] = {"after_plugins", "before_plugins"};
constexpr const char* RegTypeNames[] = {"str", "int", "bin", "mstr"};
constexpr const char* ShowCmdNames[] = {"scNormal", "scMin", "scMax", "scHide"};
constexpr const char* WhenStartNames[] = {"after_install", "before_install", "before_uninstall",
                                          "after_uninstall", "before_dialogs"};
constexpr const char* VarTypeNames[] = {"vtNormal", "vtReg", "vtIni", "vtEnvVar"};
constexpr const char* InstallStateNames[] = {"isUnknown",
                                             "isRunAppBeforeDialogs",
                                             "isRunAppBeforeInstall",
                                             "isRegServers",
                                             "isRunAppAfterInstall",
                                             "isRunAppBeforeUninstall",
                                             "isRunAppAfterUninstall"};
constexpr const char* InstallModeNames[] = {"imUnknown", "imInstallMode", "imAddRemove", "imUninstallMode",
                                            "imRepair"};
} // namespace

xml::ValueNames EnumValueNames(TtwFlag) {
    return FlagNames;
}
xml::ValueNames EnumValueNames(TtwInstallAction) {
    return InstallActionNames;
}
xml::ValueNames EnumValueNames(TtwLoopType) {
    return LoopTypeNames;
}
xml::ValueNames EnumValueNames(TtwEventWhenHandle) {
    return EventWhenHandleNames;
}
xml::ValueNames EnumValueNames(TtwRegType) {
    return RegTypeNames;
}
xml::ValueNames EnumValueNames(TtwShowCmd) {
    return ShowCmdNames;
}
xml::ValueNames EnumValueNames(TtwWhenStart) {
    return WhenStartNames;
}
xml::ValueNames EnumValueNames(TtwVarType) {
    return VarTypeNames;
}
xml::ValueNames EnumValueNames(TtwInstallState) {
    return InstallStateNames;
}
xml::ValueNames EnumValueNames(TtwInstallMode) {
    return InstallModeNames;
}

} // namespace tw::project
