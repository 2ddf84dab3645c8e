// The enumerations and the flag set shared by the project classes, with the value names under which they
// are written in the project XML.
#pragma once

#include <cstdint>

#include "xml/nvXMLProperties.h"

namespace tw::project {

enum TtwFlag : uint8_t {
    dont_log,
    no_version,
    reg_server,
    reg_font,
    dont_ask,
    dont_overwrite,
    external,
    shared,
    dont_wait,
    check_exitcode,
    encrypt,
    add_path,
    sys_envvar,
    dont_parse,
    dont_parse_identifiers,
    calc_expression,
};
using TtwFlags = xml::TEnumSet<TtwFlag>;

// Scoped, so that their short value names do not stand alone in the namespace.
enum class TtwInstallAction : uint8_t { add, remove };
enum TtwLoopType : uint8_t { ltPreCond, ltPostCond };
enum TtwEventWhenHandle : uint8_t { after_plugins, before_plugins };
enum class TtwRegType : uint8_t { str, int_, bin, mstr }; // int_ is written "int"
enum TtwShowCmd : uint8_t { scNormal, scMin, scMax, scHide };
enum TtwWhenStart : uint8_t {
    after_install,
    before_install,
    before_uninstall,
    after_uninstall,
    before_dialogs
};
enum TtwVarType : uint8_t { vtNormal, vtReg, vtIni, vtEnvVar };
enum TtwInstallState : uint8_t {
    isUnknown,
    isRunAppBeforeDialogs,
    isRunAppBeforeInstall,
    isRegServers,
    isRunAppAfterInstall,
    isRunAppBeforeUninstall,
    isRunAppAfterUninstall,
};
enum TtwInstallMode : uint8_t { imUnknown, imInstallMode, imAddRemove, imUninstallMode, imRepair };

xml::ValueNames EnumValueNames(TtwFlag);
xml::ValueNames EnumValueNames(TtwInstallAction);
xml::ValueNames EnumValueNames(TtwLoopType);
xml::ValueNames EnumValueNames(TtwEventWhenHandle);
xml::ValueNames EnumValueNames(TtwRegType);
xml::ValueNames EnumValueNames(TtwShowCmd);
xml::ValueNames EnumValueNames(TtwWhenStart);
xml::ValueNames EnumValueNames(TtwVarType);
xml::ValueNames EnumValueNames(TtwInstallState);
xml::ValueNames EnumValueNames(TtwInstallMode);

} // namespace tw::project
