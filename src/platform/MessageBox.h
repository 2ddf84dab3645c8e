// Message boxes on the Windows machine: a caption, a text, a set of buttons and an icon; the answer is the
// code of the button chosen. Every box shown is appended to the machine's transcript.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::platform {

// Buttons (the low four bits of the flags).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
// Icons.
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONASTERISK = 0x40;
// Modality and placement; they change nothing in what is asked.
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a box and returns the button chosen. The answer comes, in this order, from
//  1. the answers file named by TARNWICK_ANSWERS, when one of its rules matches the box;
//  2. a prompt on the terminal, when stdin and stderr are terminals;
//  3. the default, which declines: OK for OK alone, Cancel when there is a Cancel button, No for Yes/No,
//     Abort for Abort/Retry/Ignore.
// The answers file holds one rule a line, "TEXT-MASK=ANSWER" ("*" and "?" in the mask, matched against the
// box's text ignoring case; ANSWER is OK, Cancel, Abort, Retry, Ignore, Yes or No). The first rule that
// matches and names one of the box's buttons gives the answer; blank lines and lines starting with ";" or
// "#" are passed over.
// On Windows the answers file, the prompt and the transcript are the emulated machine's alone: Windows shows
// the box (owned by the main window's last active pop-up, centred over it or over the work area), and only
// a box that cannot be shown (no display) takes the default. In place of the transcript, each box goes to
// the debugger (OutputDebugStringA) as one transcript line (boxes::FormatRecord) ended by a line feed, sent
// in pieces of at most 64 bytes; the reader joins them.
int MessageBox(std::string_view caption, std::string_view text, uint32_t flags);
// A box that a silent run does not show: it goes to the transcript alone (on Windows to the debugger),
// answered by the default.
void RecordMessageBox(std::string_view caption, std::string_view text, uint32_t flags);

// One box of the transcript. `source` tells where the answer came from: "answers", "terminal", "default",
// "silent" (a box recorded, not shown) or, on Windows, "user" (the person before the box).
struct MessageBoxRecord {
    std::string caption;
    std::string text;
    std::string buttons; // "OK", "OK/Cancel", "Yes/No", ...
    std::string icon;    // "error", "question", "warning", "information" or ""
    std::string answer;  // the button's name
    std::string source;
};

// The boxes shown on the attached machine so far, oldest first.
std::vector<MessageBoxRecord> ReadMessageBoxTranscript();

// The name of a button code ("OK", "Cancel", ...), "" for none.
std::string ButtonName(int answer);

} // namespace tw::platform
