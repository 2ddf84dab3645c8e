// The recorder's engine commands: it sends a list of commands and writes down each result and answer.
#pragma once

#include <cstdint>
#include <string>

#include "tarnwick/plugin.h"

namespace recorder {

// The parameters of a block, each as s:"text", i:N or b:0/1, each preceded by a blank.
std::string DescribeBlock(const TtwStartupInfo& engine, int32_t block);

// Sends each command of the file named by TW_RECORDER_COMMANDS, one a line: "NAME [ARGUMENT...]" with
// arguments s:TEXT (TEXT may hold "\s" for a blank), i:N, b:0/1, or one of the words
//   noinput   send no input block      badinput  send a block number that names no block
//   nooutput  send no output block
// Returns one line per command: "sent NAME = RESULT ->" followed by the output block's parameters.
std::string SendCommands(const TtwStartupInfo& engine);

} // namespace recorder
