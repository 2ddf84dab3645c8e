// A program for the process tests: "CODE [MILLISECONDS [MARKER]]" waits the milliseconds, creates the file
// MARKER (in its working folder when the name is relative) and exits with CODE.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    if (argc > 2) std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(argv[2], nullptr, 10)));
    if (argc > 3) std::ofstream(argv[3]) << "here\n";
    std::exit(static_cast<int>(std::strtoul(argv[1], nullptr, 10)));
}
