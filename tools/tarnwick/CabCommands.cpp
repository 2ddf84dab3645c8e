// tarnwick hash, db decrypt, db encrypt, cab list, cab extract: the setup package's ciphers and the cabinet
// module as the engine uses them.
#include <cstdio>
#include <stdexcept>

#include "Command.h"
#include "ToolModule.h"
#include "package/DatabaseCipher.h"
#include "package/Haval.h"

namespace tw::tool {

namespace {

// Takes exactly one word, the text, and prints its check value on its own line.
int Hash(const Arguments& arguments) {
    if (arguments.size() != 1) throw UsageError{"expected TEXT"};
    std::printf("%s\n", package::HashText(arguments[0]).c_str());
    return 0;
}

// Writes the bytes as they are, with no newline added. The exit status is 0 only if every byte was
// written.
int WriteOut(const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() ? 0 : 1;
}

int DbDecrypt(const Arguments& words) {
    // A working copy, because the option helpers take a modifiable list; the word count is checked
    // on what they leave.
    Arguments arguments = words;
    SelectMachineFrom(arguments);
    if (arguments.size() != 1) throw UsageError{"expected FILE"};
    return WriteOut(package::DecipherDatabase(ReadEitherFile(arguments[0])));
}

int DbEncrypt(const Arguments& words) {
    Arguments arguments = words;
    SelectMachineFrom(arguments);
    if (arguments.size() != 1) throw UsageError{"expected FILE"};
    return WriteOut(package::EncipherDatabase(ReadEitherFile(arguments[0])));
}

// An absent --section means cabinet 0. A negative or non-numeric value is a usage error. std::stoi
// stops at the first non-digit, so "2x" gives 2.
int SectionFrom(Arguments& arguments) {
    const std::string text = TakeOption(arguments, "--section");
    if (text.empty()) return 0;
    try {
        const int section = std::stoi(text);
        if (section >= 0) return section;
    } catch (const std::exception&) {
    }
    throw UsageError{"--section needs a number from 0"};
}

// Runs the module on the cabinet; the message names the file and says why.
int RunModule(const std::string& file, int section, const package::TUnpackCallbacks& callbacks) {
    // Reads the file only for its error: a missing or unreadable file fails here with its own
    // message before the module is loaded.
    ReadEitherFile(file).size(); // a clear message for a missing or unreadable file
    ToolModule module;
    package::TtwUnpacker unpacker(module.Path(), file, "", false, section);
    if (!unpacker.Loaded()) throw std::runtime_error("cannot load the cabinet module");
    // The explanation used when extraction does not succeed. The command then exits with 1.
    const std::string failure =
        "no cabinet " + std::to_string(section) + " in the file, or the cabinet is damaged";
    return ExtractOrExplain(unpacker, callbacks, file, failure) ? 0 : 1;
}

int CabList(const Arguments& words) {
    Arguments arguments = words;
    SelectMachineFrom(arguments);
    const int section = SectionFrom(arguments);
    if (arguments.size() != 1) throw UsageError{"expected FILE"};
    package::TUnpackCallbacks callbacks;
    // Prints one line per entry and returns 0 for each entry.
    callbacks.onFileStart = [](const std::string& name, uint32_t size, uint32_t attributes,
                               system::TDateTime date, std::string&) {
        std::printf("%s\n", EntryLine(name, size, attributes, date).c_str());
        return 0;
    };
    return RunModule(arguments[0], section, callbacks);
}

int CabExtract(const Arguments& words) {
    Arguments arguments = words;
    SelectMachineFrom(arguments);
    const int section = SectionFrom(arguments);
    if (arguments.size() != 2) throw UsageError{"expected FILE DIR"};
    // Takes the cabinet file and the target directory, in that order, after the options have been
    // removed.
    return RunModule(arguments[0], section, ExtractInto(arguments[1]));
}

// Each registration gives the command words, the usage text, the description and the handler.
const Registration hash{"hash", "TEXT", "the HAVAL check value of a text (64 upper-case hex digits)", Hash};
const Registration dbDecrypt{"db decrypt", "FILE",
                             "a database file (maindb, packagedb) deciphered, on stdout", DbDecrypt};
const Registration dbEncrypt{"db encrypt", "FILE",
                             "a database text enciphered as the packager stores it, on stdout", DbEncrypt};
const Registration cabList{
    "cab list", "FILE [--section N]",
    "the entries of a cabinet (or the N-th cabinet in a file) with sizes, times, attributes", CabList};
const Registration cabExtract{"cab extract", "FILE DIR [--section N]",
                              "extract a cabinet, and the volumes that follow it, as the engine does",
                              CabExtract};

} // namespace

} // namespace tw::tool
