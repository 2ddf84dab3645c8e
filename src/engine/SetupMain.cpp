// tarnwick-setup: the setup engine. A setup file is this program with the product's package appended.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "engine/Main.h"

int main(int argc, char** argv) {
    try {
        return tw::engine::EngineEntry(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        // Nothing to show a box on, such as no machine at all.
        std::fprintf(stderr, "tarnwick-setup: %s\n", error.what());
        return 255;
    }
}
