// The recorder's engine commands, sent through the function table as any plug-in sends them.
#include "RecorderCommands.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace recorder {

namespace {

// Replaces each two-character "\s" with one blank and resumes the search after that blank, so
// "a\sb\s" becomes "a b ".
std::string Unescape(std::string text) {
    for (std::size_t at = 0; (at = text.find("\\s", at)) != std::string::npos; ++at) text.replace(at, 2, " ");
    return text;
}

// One line of the commands file, parsed: the message name, its typed arguments, and whether to
// send an input block, a block number that names no block, and an output block.
struct Command {
    std::string name;
    std::vector<std::string> arguments;
    bool input = true, badInput = false, output = true;
};

// The first word is the name. The three flag words may stand anywhere after it and are never
// passed on, so "Foo noinput s:x" sends no input block and the argument is dropped.
Command ReadCommand(const std::string& line) {
    std::istringstream words(line);
    Command command;
    words >> command.name;
    for (std::string word; words >> word;) {
        if (word == "noinput")
            command.input = false;
        else if (word == "badinput")
            command.badInput = true;
        else if (word == "nooutput")
            command.output = false;
        else
            command.arguments.push_back(word);
    }
    return command;
}

// badinput wins over noinput. Every argument loses its first two characters, but only "i:" and
// "b:" are checked, so any other prefix also sends a string. A "b:" value is true only when it is
// exactly "1".
int32_t FillBlock(const TtwStartupInfo& engine, const Command& command) {
    if (command.badInput) return 0x7FFFFFF0;
    if (!command.input) return 0;
    const int32_t block = engine.CreateParamsBlock();
    for (const std::string& argument : command.arguments) {
        const std::string value = Unescape(argument.substr(2));
        if (argument.starts_with("i:"))
            engine.AddParamInt(block, std::atoi(value.c_str()));
        else if (argument.starts_with("b:"))
            engine.AddParamBool(block, value == "1");
        else
            engine.AddParamStr(block, value.c_str());
    }
    return block;
}

// Unless nooutput is given, an output block is created, read back into the line and destroyed,
// giving for example: sent Foo = 0 -> s:"x".
std::string Send(const TtwStartupInfo& engine, const Command& command) {
    const int32_t input = FillBlock(engine, command);
    const int32_t output = command.output ? engine.CreateParamsBlock() : 0;
    const int32_t result =
        engine.SendMessageByName(engine.PluginID, command.name.c_str(), input, output, 0, 1);
    std::string line =
        "sent " + command.name + " = " + std::to_string(result) + " ->" + DescribeBlock(engine, output);
    if (output) engine.DestroyParamsBlock(output);
    return line;
}

} // namespace

// Returns "" while the function table has no GetParamCount. Type 1 is read as an integer and type
// 2 as a truth value; any other type is read as text. A block holding 5 and then "a" gives ` i:5
// s:"a"`.
std::string DescribeBlock(const TtwStartupInfo& engine, int32_t block) {
    std::string text;
    if (!engine.GetParamCount) return text;
    for (int32_t i = 0; i < engine.GetParamCount(block); ++i) {
        switch (engine.GetParamType(block, i)) {
        case 1:
            text += " i:" + std::to_string(engine.GetParamInt(block, i));
            break;
        case 2:
            text += std::string(" b:") + (engine.GetParamBool(block, i) ? "1" : "0");
            break;
        default:
            text += std::string(" s:\"") + engine.GetParamStr(block, i) + "\"";
        }
    }
    return text;
}

// Skips empty lines. An unset variable or an unreadable file gives "".
std::string SendCommands(const TtwStartupInfo& engine) {
    const char* path = std::getenv("TW_RECORDER_COMMANDS");
    if (!path) return "";
    std::ifstream in(path);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines += Send(engine, ReadCommand(line)) + "\n";
    return lines;
}

} // namespace recorder
