// The registry, INI and shortcut item callbacks and the frame they share: progress, condition, the
// plug-in events around the item, and the item itself.
#include "install/Items.h"

#include "install/InstallLog.h"
#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "project/ParseText.h"
#include "project/TWItems.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "system/nvShellLink.h"
#include "system/nvStrUtils.h"
#include "system/nvUtils.h"

namespace tw::install {

using plugins::TtwParamValue;
using project::TtwContext;
using project::TtwFlags;
using project::TtwInstallAction;

namespace {

enum class TOutcome { done, skipped, failed };

std::string LanguageString(TtwContext package, std::string_view name) {
    return project::ParseText(package, "[" + std::string(name) + "]");
}

int32_t Ordinal(TtwInstallAction action) {
    return static_cast<int32_t>(action);
}

// The frame of every item of the list: the progress step, the condition, EV_BEFOREPROCESSITEM with the
// expanded texts, the item carried out with its texts expanded again (a handler may have changed
// variables), and EV_AFTERPROCESSITEM unless the item was skipped or failed. `passOver` items take no part
// at all. False as soon as an item fails.
template <class Texts, class List, class CarryOut, class PassOver>
bool RunItems(List& items, TtwContext package, TItemRun& run, std::string_view progressName,
              CarryOut carryOut, PassOver passOver) {
    const std::string progressText = LanguageString(package, progressName);
    for (int i = 0; i < items.Count(); ++i) {
        auto& item = items[i];
        run.Events.StepProgress();
        if (passOver(item)) continue;
        if (!item.IsEnabled()) {
            run.Events.ReportProgress(progressText, "");
            continue;
        }
        const Texts before = Texts::Of(package, item);
        TItemBlock block(run.Events, before.Block());
        run.Events.ReportProgress(progressText, before.ItemText());
        if (run.Events.BeforeProcessItem(block.Number()) != 0) continue;
        const TOutcome outcome = carryOut(item, Texts::Of(package, item));
        if (outcome == TOutcome::failed) return false;
        if (outcome == TOutcome::done) run.Events.AfterProcessItem(block.Number());
    }
    return true;
}

// ---- Registry

struct RegTexts {
    std::string Key, Param, Value;
    project::TtwRegType ParamType;
    TtwInstallAction Action;

    static RegTexts Of(TtwContext package, const project::TtwReg& item) {
        return {project::ParseText(package, item.Key), project::ParseText(package, item.Param),
                project::ParseText(package, item.Value), item.ParamType, item.Action};
    }
    std::vector<TtwParamValue> Block() const {
        return {int32_t(ikRegistry), Key, Param, Value, static_cast<int32_t>(ParamType), Ordinal(Action)};
    }
    const std::string& ItemText() const { return Key; }
};

uint32_t RegTypeCode(project::TtwRegType type) {
    switch (type) {
    case project::TtwRegType::int_:
        return platform::REG_DWORD;
    case project::TtwRegType::bin:
        return platform::REG_BINARY;
    case project::TtwRegType::mstr:
        return platform::REG_MULTI_SZ;
    default:
        return platform::REG_SZ;
    }
}

// Whether a registry path names a key below its root: no empty, "." or ".." level, which would name the
// root itself or climb out of the path. A removal of such a "key" would take the root's whole tree.
bool NamesKeyBelowRoot(const system::RegPath& where) {
    if (where.subKey.empty()) return false;
    std::size_t start = 0;
    while (start <= where.subKey.size()) {
        std::size_t end = where.subKey.find('\\', start);
        if (end == std::string::npos) end = where.subKey.size();
        const std::string_view level = std::string_view(where.subKey).substr(start, end - start);
        if (level.empty() || level == "." || level == "..") return false;
        start = end + 1;
    }
    return true;
}

TOutcome CarryOutRegistryItem(const project::TtwReg& item, const RegTexts& texts, const std::string& cmpID,
                              TItemRun& run) {
    const system::RegPath where = system::ParseRegPath(texts.Key);
    if (!NamesKeyBelowRoot(where)) {
        if (item.Action == TtwInstallAction::remove) return TOutcome::done; // a failed removal is not shown
        ShowItemError("Error changing registry data.");
        return TOutcome::failed;
    }
    platform::RegValue old;
    const bool exists =
        platform::RegQueryValue(where.root, where.subKey, texts.Param, old) == platform::ERROR_SUCCESS;
    if (item.Action == TtwInstallAction::remove) {
        if (!texts.Param.empty()) {
            if (exists) system::RegDeleteValue(texts.Key, texts.Param);
        } else if (system::RegKeyExists(texts.Key)) {
            system::RegDeleteKeyPath(texts.Key, true);
        }
        return TOutcome::done;
    }
    if (exists && item.Flags.Contains(project::dont_overwrite)) return TOutcome::skipped;
    const bool log = !item.Flags.Contains(project::dont_log);
    run.Actions.ForceRegistryKeys(texts.Key, log, cmpID);
    run.Actions.RecordRegValue(texts.Key, texts.Param, item.Flags, cmpID);
    if (!system::WriteRegText(texts.Key, texts.Param, RegTypeCode(texts.ParamType), texts.Value)) {
        ShowItemError("Error changing registry data.");
        return TOutcome::failed;
    }
    return TOutcome::done;
}

// ---- INI

struct IniTexts {
    std::string IniFile, Section, Param, Value;
    TtwInstallAction Action;

    static IniTexts Of(TtwContext package, const project::TtwIni& item) {
        return {project::ParseText(package, item.IniFile), project::ParseText(package, item.Section),
                project::ParseText(package, item.Param), project::ParseText(package, item.Value),
                item.Action};
    }
    std::vector<TtwParamValue> Block() const {
        return {int32_t(ikIni), IniFile, Section, Param, Value, Ordinal(Action)};
    }
    const std::string& ItemText() const { return IniFile; }
};

// A bare file name lies in the Windows folder, as the INI class places it.
std::string IniFilePath(const std::string& file) {
    return file.find('\\') == std::string::npos ? system::GetWindowsFolder() + "\\" + file : file;
}

std::string IniError(const IniTexts& texts) {
    return "Error changing ini-file \"" + texts.IniFile + "\".";
}

TOutcome WriteIniItem(const project::TtwIni& item, const IniTexts& texts, const std::string& cmpID,
                      TItemRun& run) {
    const std::string file = IniFilePath(texts.IniFile);
    if (item.Action == TtwInstallAction::remove) {
        system::DeleteIniKey(file, texts.Section, texts.Param);
        return TOutcome::done;
    }
    const bool existed = platform::FileExists(file);
    // No value can hold a carriage return, so reading it back means the key is missing. The writable
    // instance serves the read too, so that reading and writing one file never parse it twice.
    constexpr std::string_view missing = "\r";
    std::string old = system::CachedIniFile(file, true).ReadString(texts.Section, texts.Param, missing);
    const bool keyExists = old != missing;
    if (!keyExists) old.clear();
    if (keyExists && item.Flags.Contains(project::dont_overwrite)) return TOutcome::skipped;

    bool log = !item.Flags.Contains(project::dont_log);
    // The folders the file needs are recorded like those of files, so rollback and uninstallation remove
    // them; a folder that cannot be made fails the item before anything is written.
    const std::string folder = system::ExtractFileDir(file);
    run.Actions.ForceFolders(folder, log, cmpID);
    if (!platform::DirectoryExists(folder)) {
        ShowItemError(IniError(texts));
        return TOutcome::failed;
    }
    if (!run.Actions.FindFile(file))
        run.Actions.RecordFile(file, existed || !log ? TtwFlags{project::dont_log} : TtwFlags{}, cmpID,
                               false);
    if (SameText(file, InstallLog().LogFileName)) log = false;
    if (!system::WriteIniString(file, texts.Section, texts.Param, texts.Value)) {
        ShowItemError(IniError(texts));
        return TOutcome::failed;
    }
    TInstallIni& action = run.Actions.AddAction<TInstallIni>(cmpID);
    action.Flags = item.Flags;
    action.Log = log;
    action.IniFile = file;
    action.Section = texts.Section;
    action.Param = texts.Param;
    action.OldValue = old;
    run.Actions.WriteAhead(action, false); // undone by the INI file's own action
    return TOutcome::done;
}

// A file that exists but cannot be opened (another program holds it) cannot be written either.
TOutcome CarryOutIniItem(const project::TtwIni& item, const IniTexts& texts, const std::string& cmpID,
                         TItemRun& run) {
    try {
        return WriteIniItem(item, texts, cmpID, run);
    } catch (const system::EInOutError&) {
        if (item.Action == TtwInstallAction::remove) return TOutcome::done; // a failed removal is not shown
        ShowItemError(IniError(texts));
        return TOutcome::failed;
    }
}

// ---- Shortcuts

struct ShortcutTexts {
    std::string Name, CmdLine, Arg, WorkDir, IconFile, Description;
    const project::TtwShortcut& Item;

    static ShortcutTexts Of(TtwContext package, const project::TtwShortcut& item) {
        auto expand = [&](const std::string& text) { return project::ParseText(package, text); };
        return {expand(item.Name),
                expand(item.CmdLine),
                expand(item.Arg),
                expand(item.WorkDir),
                expand(item.IconFile),
                expand(item.Description),
                item};
    }
    std::vector<TtwParamValue> Block() const {
        return {int32_t(ikShortcuts),  Name,     CmdLine,   Arg,         WorkDir,
                int32_t(Item.ShowCmd), IconFile, Item.Icon, Item.Hotkey, Description,
                Ordinal(Item.Action)};
    }
    const std::string& ItemText() const { return Name; }
    std::string Link() const { return Name + ".lnk"; }
};

uint8_t LinkShowCode(project::TtwShowCmd show) {
    return show == project::scMin ? 1 : show == project::scMax ? 2 : 0; // scHide shows normally
}

TOutcome CarryOutShortcutItem(const project::TtwShortcut& item, const ShortcutTexts& texts,
                              const std::string& cmpID, TItemRun& run) {
    const std::string link = texts.Link();
    const bool adding = item.Action == TtwInstallAction::add;
    if (adding)
        run.Actions.ForceFolders(system::ExtractFileDir(link), !item.Flags.Contains(project::dont_log),
                                 cmpID);
    // An existing link is backed up and deleted; the link's own file action is never logged.
    if (!run.Actions.FindFile(link)) {
        TtwFlags flags = item.Flags;
        flags.Include(project::dont_log);
        run.Actions.RecordFile(link, flags, cmpID, true);
    }
    if (!adding) {
        system::DeleteFileForced(link);
        return TOutcome::done;
    }
    system::TnvShellLink shellLink;
    shellLink.Target = texts.CmdLine;
    shellLink.Arguments = texts.Arg;
    shellLink.WorkDir = texts.WorkDir;
    shellLink.ShowCmd = LinkShowCode(item.ShowCmd);
    shellLink.Hotkey = static_cast<uint16_t>(item.Hotkey);
    shellLink.Description = texts.Description;
    shellLink.IconFile = texts.IconFile;
    shellLink.IconIndex = item.Icon;
    if (shellLink.SaveTo(link)) {
        TInstallShortcut& action = run.Actions.AddAction<TInstallShortcut>(cmpID);
        action.Flags = item.Flags;
        action.Log = !item.Flags.Contains(project::dont_log);
        action.LinkFile = link;
        run.Actions.WriteAhead(action, false); // undone by the link file's own action
    } else {
        ShowItemError("Error creating shortcut \"" + link + "\".");
    }
    return TOutcome::done;
}

bool NeverPassOver(const project::TtwInstallationItem&) {
    return false;
}

} // namespace

void ShowItemError(std::string_view text) {
    system::ShowWizardBox("Error", text, platform::MB_OK | platform::MB_ICONHAND);
}

bool InstallRegistryItems(TtwContext package, project::TtwComponent& component, TItemRun& run) {
    return RunItems<RegTexts>(
        *component.Registry, package, run, "Strings.5",
        [&](const project::TtwReg& item, const RegTexts& texts) {
            return CarryOutRegistryItem(item, texts, component.ID, run);
        },
        NeverPassOver);
}

bool InstallIniItems(TtwContext package, project::TtwComponent& component, TItemRun& run) {
    // The cached files are written when the callback ends, whatever its outcome.
    struct FlushAtEnd {
        ~FlushAtEnd() { system::FlushIniFiles(); }
    } flush;
    return RunItems<IniTexts>(
        *component.IniFiles, package, run, "Strings.6",
        [&](const project::TtwIni& item, const IniTexts& texts) {
            return CarryOutIniItem(item, texts, component.ID, run);
        },
        NeverPassOver);
}

bool InstallShortcutItems(TtwContext package, project::TtwComponent& component, TItemRun& run) {
    RunItems<ShortcutTexts>(
        *component.Shortcuts, package, run, "Strings.7",
        [&](const project::TtwShortcut& item, const ShortcutTexts& texts) {
            return CarryOutShortcutItem(item, texts, component.ID, run);
        },
        // An existing link that must not be overwritten keeps the whole item out, events included.
        [&](const project::TtwShortcut& item) {
            return item.Flags.Contains(project::dont_overwrite) &&
                   platform::FileExists(ShortcutTexts::Of(package, item).Link());
        });
    return true;
}

} // namespace tw::install
