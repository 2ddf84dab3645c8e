// The value names of the project enumerations, in ordinal order.
#include "project/TWTypes.h"

namespace tw::project {

// Defines the value-name lookup of an enumeration together with its table.
#define TW_VALUE_NAMES(Enum, ...)                                                                            \
    xml::ValueNames EnumValueNames(Enum) {                                                                   \
        static constexpr const char* names[] = {__VA_ARGS__};                                                \
        return names;                                                                                        \
    }

// Each table lists the names in the same order as the enum's values, so a value's ordinal is its
// index in the table: adding a value means adding its name at the same place. The names are what
// the XML holds, so TtwRegType::int_ is written "int" and the scoped TtwInstallAction uses "add"
// and "remove".
TW_VALUE_NAMES(TtwFlag, "dont_log", "no_version", "reg_server", "reg_font", "dont_ask", "dont_overwrite",
               "external", "shared", "dont_wait", "check_exitcode", "encrypt", "add_path", "sys_envvar",
               "dont_parse", "dont_parse_identifiers", "calc_expression")
TW_VALUE_NAMES(TtwInstallAction, "add", "remove")
TW_VALUE_NAMES(TtwLoopType, "ltPreCond", "ltPostCond")
TW_VALUE_NAMES(TtwEventWhenHandle, "after_plugins", "before_plugins")
TW_VALUE_NAMES(TtwRegType, "str", "int", "bin", "mstr")
TW_VALUE_NAMES(TtwShowCmd, "scNormal", "scMin", "scMax", "scHide")
TW_VALUE_NAMES(TtwWhenStart, "after_install", "before_install", "before_uninstall", "after_uninstall",
               "before_dialogs")
TW_VALUE_NAMES(TtwVarType, "vtNormal", "vtReg", "vtIni", "vtEnvVar")
TW_VALUE_NAMES(TtwInstallState, "isUnknown", "isRunAppBeforeDialogs", "isRunAppBeforeInstall", "isRegServers",
               "isRunAppAfterInstall", "isRunAppBeforeUninstall", "isRunAppAfterUninstall")
TW_VALUE_NAMES(TtwInstallMode, "imUnknown", "imInstallMode", "imAddRemove", "imUninstallMode", "imRepair")

} // namespace tw::project
