// tarnwick products: the installed programs as Windows' Add/Remove Programs list shows them.
#include <algorithm>
#include <cstdio>

#include "Command.h"
#include "platform/AsciiCase.h"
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

const Registration products{"products", "",
                            "list the installed programs (name, version, publisher, uninstall command, "
                            "tab-separated) as Add/Remove Programs shows them",
                            Products};

} // namespace

} // namespace tw::tool
