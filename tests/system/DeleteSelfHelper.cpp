// A program on the machine that asks to be deleted after it has ended ("folder": its folder too).
#include <string>

#include "system/nvRestartOps.h"

int main(int argc, char** argv) {
    tw::system::DeleteSelfLater(argc > 1 && std::string(argv[1]) == "folder");
    return 0;
}
