// Message boxes on the emulated machine: answered by the answers file, a terminal prompt or the declining
// default, and appended to the transcript in the machine's state folder.
#include "platform/MessageBox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "platform/MessageBoxRules.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

std::string TranscriptFile() {
    return posix::CurrentMachine().StateFolder() + "/messageboxes.txt";
}

std::optional<int> AnswerFromFile(std::string_view text, uint32_t flags) {
    const char* file = std::getenv("TARNWICK_ANSWERS");
    if (!file || !*file) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream rules;
    rules << in.rdbuf();
    return boxes::AnswerFromRules(rules.str(), text, flags);
}

bool HasTerminal() {
    return isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
}

// Asks on the terminal until a button is named; the end of input declines.
int Prompt(std::string_view caption, std::string_view text, uint32_t flags) {
    std::fprintf(stderr, "\n[%.*s]\n%.*s\n", int(caption.size()), caption.data(), int(text.size()),
                 text.data());
    while (true) {
        std::fprintf(stderr, "(%s)? ", boxes::ButtonsText(flags).c_str());
        std::string reply;
        if (!std::getline(std::cin, reply)) return boxes::DecliningAnswer(flags);
        if (auto answer = boxes::ParseAnswer(reply, flags)) return *answer;
    }
}

// One write with O_APPEND, so boxes of several processes never interleave within a line.
void AppendToTranscript(const MessageBoxRecord& record) {
    const std::string line = boxes::FormatRecord(record) + '\n';
    int fd = open(TranscriptFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

} // namespace

int MessageBox(std::string_view caption, std::string_view text, uint32_t flags) {
    // Boxes from a worker thread and the main thread are asked one after the other.
    static std::mutex asking;
    std::lock_guard lock(asking);
    std::string source = "answers";
    auto answer = AnswerFromFile(text, flags);
    if (!answer && HasTerminal()) answer = Prompt(caption, text, flags), source = "terminal";
    if (!answer) answer = boxes::DecliningAnswer(flags), source = "default";
    AppendToTranscript({std::string(caption), std::string(text), boxes::ButtonsText(flags),
                        boxes::IconText(flags), ButtonName(*answer), source});
    return *answer;
}

void RecordMessageBox(std::string_view caption, std::string_view text, uint32_t flags) {
    AppendToTranscript({std::string(caption), std::string(text), boxes::ButtonsText(flags),
                        boxes::IconText(flags), ButtonName(boxes::DecliningAnswer(flags)), "silent"});
}

std::vector<MessageBoxRecord> ReadMessageBoxTranscript() {
    std::ifstream in(TranscriptFile(), std::ios::binary);
    std::vector<MessageBoxRecord> records;
    for (std::string line; std::getline(in, line);)
        if (auto record = boxes::ParseRecord(line)) records.push_back(std::move(*record));
    return records;
}

} // namespace tw::platform
