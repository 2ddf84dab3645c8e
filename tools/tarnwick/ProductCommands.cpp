// tarnwick products, products remove, run: the installed programs as Windows' Add/Remove Programs list
// shows them, and programs of the machine started as the machine starts them.
#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "Command.h"
#include "platform/AsciiCase.h"
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"
#include "platform/WinError.h"
#include "project/PredefinedVariables.h"
#include "system/nvRegIni.h"

namespace tw::tool {

namespace {

constexpr const char* kUninstallKeys[] = {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                          "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"};

struct Product {
    std::string name, version, publisher, command;
};

// The list shows a key only when it names the program and how to remove it, as Windows does.
std::vector<Product> InstalledProducts() {
    std::vector<Product> products;
    for (const char* root : kUninstallKeys) {
        std::vector<std::string> keys;
        system::RegEnumSubKeys(root, keys);
        for (const std::string& name : keys) {
            const std::string key = std::string(root) + "\\" + name;
            Product product{system::ReadRegString(key, "DisplayName", ""),
                            system::ReadRegString(key, "DisplayVersion", ""),
                            system::ReadRegString(key, "Publisher", ""),
                            system::ReadRegString(key, "UninstallString", "")};
            if (!product.name.empty() && !product.command.empty()) products.push_back(product);
        }
    }
    std::stable_sort(products.begin(), products.end(),
                     [](const Product& a, const Product& b) { return TextLess()(a.name, b.name); });
    return products;
}

int Products(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (!arguments.empty()) throw UsageError{"expected no arguments"};
    for (const Product& product : InstalledProducts())
        std::printf("%s\t%s\t%s\t%s\n", product.name.c_str(), product.version.c_str(),
                    product.publisher.c_str(), product.command.c_str());
    return 0;
}

std::string StartFailure(uint32_t code) {
    switch (code) {
    case platform::ERROR_FILE_NOT_FOUND:
        return "no such program";
    case platform::ERROR_PATH_NOT_FOUND:
        return "no such folder";
    case platform::ERROR_ACCESS_DENIED:
        return "access denied";
    case platform::ERROR_BAD_EXE_FORMAT:
        return "not a program this machine runs";
    default:
        return "error " + std::to_string(code);
    }
}

// Starts the command line as the machine starts a program and waits for it. A process exit code holds 8
// bits: a program's code from 0 to 255 is the toolbox's; any other (the -1 of a failed setup, the code of
// a killed process) is reported on stderr and gives 255, as -1 does everywhere on the machine.
int RunAndWait(const std::string& commandLine) {
    const auto process = platform::CreateProcess(commandLine);
    if (!process)
        throw std::runtime_error("cannot run " + commandLine + ": " + StartFailure(platform::GetLastError()));
    uint32_t code = 0;
    if (!process->Wait(platform::INFINITE) || !process->GetExitCode(code))
        throw std::runtime_error("lost the exit code of " + commandLine);
    if (code <= 255) return int(code);
    std::fprintf(stderr, "tarnwick: %s ended with exit code %d (0x%08X), reported as 255\n",
                 commandLine.c_str(), int32_t(code), code);
    return 255;
}

// One argument is the whole command line; after "--" each word is one word of it.
std::string CommandLineOf(const Arguments& arguments) {
    if (!arguments.empty() && arguments[0] == "--" && arguments.size() >= 2)
        return platform::JoinCommandLine(Arguments(arguments.begin() + 1, arguments.end()));
    if (arguments.size() == 1 && arguments[0] != "--") return arguments[0];
    throw UsageError{"expected COMMANDLINE (one argument), or -- PROGRAM [ARGUMENT]..."};
}

int Run(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    return RunAndWait(CommandLineOf(arguments));
}

// The IDs (key names under Uninstall, either root) of the products that the text names by ID or by
// DisplayName, ignoring case.
std::set<std::string, TextLess> ProductsNamed(const std::string& text) {
    std::set<std::string, TextLess> ids;
    for (const char* root : kUninstallKeys) {
        std::vector<std::string> keys;
        system::RegEnumSubKeys(root, keys);
        for (const std::string& id : keys)
            if (SameText(id, text) ||
                SameText(system::ReadRegString(std::string(root) + "\\" + id, "DisplayName", ""), text))
                ids.insert(id);
    }
    return ids;
}

// The product's key (the one its own maintenance uses); throws when the text names none or several.
std::string ProductKeyNamed(const std::string& text) {
    const auto ids = ProductsNamed(text);
    if (ids.empty()) throw std::runtime_error("no installed product " + text);
    if (ids.size() == 1) return project::ProductKey(*ids.begin());
    std::string list;
    for (const std::string& id : ids)
        list += "\n  " + id + "\t" + system::ReadRegString(project::ProductKey(id), "DisplayName", "");
    throw std::runtime_error(text + " names " + std::to_string(ids.size()) +
                             " installed products; name one by its ID:" + list);
}

int ProductsRemove(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    const bool silent = TakeFlag(arguments, "--silent");
    if (arguments.size() != 1) throw UsageError{"expected NAME or ID"};
    const std::string key = ProductKeyNamed(arguments[0]);
    const char* value = silent ? "QuietUninstallString" : "UninstallString";
    const std::string command = system::ReadRegString(key, value, "");
    if (command.empty())
        throw std::runtime_error(arguments[0] + " has no " + value + " under " + key +
                                 (silent ? ": it cannot be removed silently" : ""));
    return RunAndWait(command);
}

const Registration products{"products", "",
                            "list the installed programs (name, version, publisher, uninstall command, "
                            "tab-separated) as Add/Remove Programs shows them",
                            Products};
const Registration productsRemove{
    "products remove", "NAME|ID [--silent]",
    "remove an installed program, named by its DisplayName or its ID (any case): runs its UninstallString "
    "(with --silent its QuietUninstallString) as run does, and exits with its code",
    ProductsRemove};
const Registration run{
    "run", "COMMANDLINE | -- PROGRAM [ARGUMENT]...",
    "start a program of the machine as the machine starts it, wait, and exit with its code (a code outside "
    "0..255, such as -1, gives 255); COMMANDLINE is one Windows command line, quotes included "
    "(tarnwick run '\"C:\\Program Files\\X\\Uninstall.exe\" /s'); after -- each word is one argument "
    "(tarnwick run -- \"C:\\Program Files\\X\\Uninstall.exe\" /s)",
    Run};

} // namespace

} // namespace tw::tool
