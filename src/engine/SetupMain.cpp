// tarnwick-setup: the setup engine. A setup file is this program with the product's package appended.
#include <string>
#include <vector>

#include "engine/Main.h"

int main(int argc, char** argv) {
    return tw::engine::EngineEntry(std::vector<std::string>(argv + 1, argv + argc));
}
