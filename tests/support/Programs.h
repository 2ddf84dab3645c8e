// Running the built programs from tests: any program with its output captured, and tarnwick-pack with a
// project folder written by the test.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tw::test {

struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program (no shell involved) with the environment variables given added. The Windows build has
// this alone: the programs below are the Linux build's.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& env = {});

// The built programs.
std::string PackProgram();     // tarnwick-pack
std::string SetupEngine();     // tarnwick-setup
std::string TarnwickProgram(); // the tarnwick toolbox
std::string UnpackModule();    // unpack.dll as built (host path)
std::string RecorderPlugin();  // recorder.dll, the plug-in that logs the events it receives
// A project folder: project.xml, languages.xml (a minimal one when not given) and any other files, given
// by their paths relative to the folder ("files/Core/a.txt").
void WriteProjectFolder(const std::string& folder, const std::map<std::string, std::string>& files);
// A stand-in for the engine in setups whose engine never runs: 4096 bytes, the ELF header of the running
// test program (the packer takes nothing but a program for an engine) and filler.
std::string StandInEngine();
// tarnwick-pack FOLDER OUTPUT --engine ENGINE OPTIONS...; the stand-in engine when none is named.
// Fails the test when the packager fails.
void BuildSetup(const std::string& folder, const std::string& output,
                const std::vector<std::string>& options = {}, const std::string& engine = "");
// Where the cabinets of a scrambled setup file's body lie: the presetup cabinet starts the body, the payload
// cabinet follows it, and the body ends before the 28-byte header with the marker.
struct SetupBody {
    std::size_t presetup, payload, end;
};
SetupBody ScrambledSetupBody(const std::string& setup);

} // namespace tw::test
