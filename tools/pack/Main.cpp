// tarnwick-pack: builds a setup file (and one .twp file per further package) from a project folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgramImage.h"
#include "ProjectFolder.h"
#include "SetupWriter.h"
#include "common/PasswordInput.h"
#include "platform/Digest.h"
#include "platform/Wildcards.h"

namespace tw::pack {

namespace {

namespace fs = std::filesystem;

// The help text, printed alone for --help or -h and after the message of any UsageError; other
// failures print only their message.
constexpr const char* kUsage =
    "usage: tarnwick-pack PROJECT_FOLDER OUTPUT [options]\n"
    "  --engine FILE            the engine to put in front (default: tarnwick-setup beside tarnwick-pack,\n"
    "                           else the one of this build); a Linux or a Windows program, the latter\n"
    "                           packed without its debug information\n"
    "  --compression none|mszip the cabinets' compression (default mszip)\n"
    "  --password P             protect the payload with a setup password; with - it is read from the\n"
    "                           terminal without echo (or the first line of a pipe)\n"
    "  --password-file FILE     the password is the first line of FILE\n"
    "  --scramble               scramble the package bodies\n"
    "  --volume-size BYTES      split payload cabinets into volumes of at most BYTES (from 65536)\n"
    "  --var NAME=VALUE         a trailer variable (repeatable)\n"
    "  --no-preparation-window  --silent-preparation   package flags\n"
    "  --wizard console         add the console wizard plug-in and its English texts to the setup\n"
    "                           (consolewizard.dll and consolewizard.xml beside tarnwick-pack, or "
    "--wizard-dll)\n"
    "  --wizard-dll FILE        the wizard plug-in to add (its texts: the .xml file of the same name)\n"
    "The project folder layout is described in the README.\n";

// Marks a mistake in the command line itself, so that main can tell it apart from other failures
// and print the usage after it.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Returns the word after option words[i] and moves i onto it, so the parsing loop does not read it
// again as an option or a positional. For words {"--engine"} at i = 0, i + 1 = 1 is not below the
// size 1, so it throws "--engine needs a value".
std::string ValueOf(const std::vector<std::string>& words, std::size_t& i) {
    if (i + 1 >= words.size()) throw UsageError(words[i] + " needs a value");
    return words[++i];
}

// The built program `name` beside the packager, else where this build put it (`built`).
fs::path BesideSelf(const char* program, const std::string& name, const char* built) {
    // The packager's own path comes from /proc/self/exe; when that cannot be resolved, the
    // directory of argv[0] stands in for it.
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    const fs::path beside = (error ? fs::path(program).parent_path() : self.parent_path()) / name;
    // The file beside the packager wins when it exists; the build's path is used only when it does
    // not and a build path is known, otherwise the path beside the packager is returned even
    // though it is missing.
    return fs::exists(beside) || !built ? beside : fs::path(built);
}

// Reads a whole file into memory; `what` names it in the error, which is thrown only when the file
// cannot be opened.
std::string ReadBytes(const std::string& path, const std::string& what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + what + " " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Options and the two positionals may come in any order; any word starting with "--" that is not
// listed is refused, and every other word, "-" included, counts as a positional.
PackOptions ParseOptions(const std::vector<std::string>& words, const char* program) {
    PackOptions options;
    bool wizard = false;
    std::string password, passwordFile;
    bool passwordGiven = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--engine")
            options.engine = ValueOf(words, i);
        else if (word == "--password" || word == "--password-file") {
            (word == "--password" ? password : passwordFile) = ValueOf(words, i);
            // Either option sets the flag; turning the two strings into one password is left to
            // cli::TakePassword after the loop.
            passwordGiven = true;
        } else if (word == "--wizard") {
            // The value is read, and i moved past it, before it is compared, so "--wizard other"
            // reports this message rather than an unknown option.
            if (ValueOf(words, i) != "console") throw UsageError("--wizard knows one wizard: console");
            wizard = true;
        } else if (word == "--wizard-dll") {
            options.wizardLibrary = ValueOf(words, i);
            wizard = true;
        } else if (word == "--scramble")
            options.scramble = true;
        else if (word == "--no-preparation-window")
            options.noPreparationWindow = true;
        else if (word == "--silent-preparation")
            options.silentPreparation = true;
        else if (word == "--compression") {
            const std::string kind = ValueOf(words, i);
            if (kind == "none")
                options.compression = Compression::None;
            else if (kind == "mszip")
                options.compression = Compression::Mszip;
            else
                throw UsageError("--compression is none or mszip (the engine also reads LZX and Quantum, "
                                 "but no packager writes them)");
        } else if (word == "--volume-size") {
            const std::string text = ValueOf(words, i);
            try {
                // A value that is not a number makes std::stoull throw, which is rethrown as a
                // usage error instead of reaching main as a bare library message.
                options.volumeSize = std::stoull(text);
            } catch (const std::exception&) {
                throw UsageError("--volume-size needs a number of bytes");
            }
            if (options.volumeSize < 65536) throw UsageError("--volume-size must be at least 65536");
        } else if (word == "--var") {
            const std::string assignment = ValueOf(words, i);
            const std::size_t equals = assignment.find('=');
            // An '=' at position 0 means an empty name and is refused; an empty value ("NAME=") is
            // accepted. Only the first '=' splits, so "A=b=c" gives the name "A" and the value
            // "b=c".
            if (equals == 0 || equals == std::string::npos) throw UsageError("--var needs NAME=VALUE");
            options.variables.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
        } else if (word.starts_with("--"))
            throw UsageError("unknown option " + word);
        else
            positional.push_back(word);
    }
    if (positional.size() != 2) throw UsageError("expected PROJECT_FOLDER and OUTPUT");
    if (passwordGiven) {
        options.password = cli::TakePassword(password, passwordFile, [](const std::string& file) {
            return ReadBytes(file, "the password file");
        });
        // The password is checked only after it has been taken, so a password file whose first
        // line is empty is refused like an empty --password.
        if (options.password.empty()) throw UsageError("--password needs a non-empty password");
    }
    options.projectFolder = positional[0];
    options.output = positional[1];
    if (wizard) {
#ifdef TW_BUILT_WIZARD
        const char* built = TW_BUILT_WIZARD;
#else
        const char* built = nullptr;
#endif
        if (options.wizardLibrary.empty())
            options.wizardLibrary = BesideSelf(program, "consolewizard.dll", built).string();
        // The texts are the library's path with its extension replaced: "/opt/w/consolewizard.dll"
        // gives "/opt/w/consolewizard.xml".
        options.wizardStrings = fs::path(options.wizardLibrary).replace_extension(".xml").string();
        // Both files are checked here, before any package is written, so a missing texts file
        // stops the run without leaving output behind.
        for (const std::string& file : {options.wizardLibrary, options.wizardStrings})
            if (!fs::is_regular_file(file)) throw std::runtime_error("cannot find the wizard's file " + file);
    }
    if (options.engine.empty()) {
#ifdef TW_BUILT_ENGINE
        const char* built = TW_BUILT_ENGINE;
#else
        const char* built = nullptr;
#endif
        // The engine is looked up only when --engine was not given; whether it exists is found out
        // when ReadEngine opens it.
        options.engine = BesideSelf(program, "tarnwick-setup", built).string();
    }
    return options;
}

// The SHA-256 of a file, read in blocks: a package may be larger than the memory at hand.
std::string FileDigest(const std::string& path) {
    // Reads back a package file that has already been written, so its digest covers exactly the
    // bytes on disk.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read back " + path);
    platform::Sha256 digest;
    std::vector<char> block(1 << 20);
    // The last read fills only part of the block and fails, but gcount still holds the bytes it
    // got, so they are hashed; the next read gets nothing and ends the loop.
    while (in.read(block.data(), std::streamsize(block.size())) || in.gcount() > 0)
        digest.Update(std::string_view(block.data(), std::size_t(in.gcount())));
    // End of file also leaves the stream failed, so only badbit, a real read error, is reported.
    if (in.bad()) throw std::runtime_error("cannot read back " + path);
    return digest.HexDigest();
}

struct Engine {
    std::string bytes;
    ImageKind kind;
};

// The engine as it goes into the setup: a Linux or a Windows program, the latter without its debug
// information, which a user never needs and which would make every setup file several times larger.
Engine ReadEngine(const std::string& path) {
    std::string bytes = ReadBytes(path, "the engine (name it with --engine)");
    const std::optional<ImageKind> kind = IdentifyImage(bytes);
    if (!kind)
        throw std::runtime_error("the engine " + path +
                                 " is neither an ELF nor a PE program (name tarnwick-setup or "
                                 "tarnwick-setup.exe with --engine)");
    // Only a PE engine is stripped; an ELF engine goes in as read. StripPeDebugInformation hands
    // back the bytes unchanged when it cannot strip them.
    if (kind->format == ImageFormat::Pe) bytes = StripPeDebugInformation(std::move(bytes));
    return {std::move(bytes), *kind};
}

// The engine loads plug-in libraries of its own kind only; one of another kind would be skipped on the
// user's machine, and the setup would stop there with "Cannot load plug-in". A file that is no program at
// all is left to the engine's search like any other.
void CheckPlugInKinds(const std::vector<PackagePlan>& plans, const std::string& enginePath,
                      const ImageKind& engine) {
    for (const PackagePlan& plan : plans)
        for (const CabEntry& entry : plan.presetup) {
            if (entry.inMemory || !entry.name.starts_with("plugins\\") ||
                !platform::MatchesMask(entry.name, "*.dll"))
                continue;
            const std::optional<ImageKind> kind = IdentifyImage(ReadBytes(entry.hostPath, "the plug-in"));
            // A file that is no ELF or PE program (kind empty) passes. Only a recognised program
            // of another format or machine stops the packing, before any file is written.
            if (kind && *kind != engine)
                throw std::runtime_error("the plug-in " + entry.hostPath + " is " + kind->Describe() +
                                         ", but the engine " + enginePath + " is " + engine.Describe() +
                                         ": the engine could not load it");
        }
}

// The steps run in this order so that every check that can fail (options, engine, project folder,
// plug-in kinds) does so before the first output file is created.
int Run(const std::vector<std::string>& words, const char* program) {
    const PackOptions options = ParseOptions(words, program);
    const Engine engine = ReadEngine(options.engine);
    const std::string trailer = MakeTrailer(options);
    std::vector<PackagePlan> plans = ReadProjectFolder(options);
    CheckPlugInKinds(plans, options.engine, engine.kind);
    const fs::path output(options.output);
    std::vector<std::string> written;
    try {
        // The further packages first: the main package's database records what they hold.
        std::map<std::string, std::string, TextLess> digests;
        // `i-- > 0` walks the plans from the last to the first and also ends at once when there
        // are none, without the unsigned index wrapping.
        for (std::size_t i = plans.size(); i-- > 0;) {
            PackagePlan& plan = plans[i];
            // By this point `digests` holds, by file name, the SHA-256 of every further package
            // that comes later in plans, because those were written first.
            if (plan.main) RecordPackageDigests(plan, digests);
            const std::string path =
                plan.main ? options.output : (output.parent_path() / (plan.fileName + ".twp")).string();
            WritePackageFile(options, plan, path, plan.main ? engine.bytes : std::string(), trailer, written);
            if (!plan.main) digests[plan.fileName] = FileDigest(path);
            std::printf("%s: %zu presetup files (%llu bytes), %zu payload files (%llu bytes)\n", path.c_str(),
                        plan.presetup.size(), (unsigned long long)plan.presetupSize, plan.payload.size(),
                        (unsigned long long)plan.dataSize);
        }
    } catch (...) {
        // A refused or half-written setup is never left behind to be mistaken for a good one.
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing over the exception being
        // handled; `written` lists only the files that WritePackageFile recorded.
        for (const std::string& file : written) fs::remove(file, ignored);
        // The original exception goes on to main, which prints it and exits with 1.
        throw;
    }
    return 0;
}

} // namespace

} // namespace tw::pack

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    // --help and -h are honoured only as the first word; later on, "--help" is refused as an
    // unknown option.
    if (!words.empty() && (words[0] == "--help" || words[0] == "-h"))
        return std::fputs(tw::pack::kUsage, stdout), 0;
    try {
        return tw::pack::Run(words, argv[0]);
    } catch (const tw::pack::UsageError& error) {
        // A usage error is followed by the help text; any other std::exception prints only its
        // message, and both cases return 1.
        std::fprintf(stderr, "tarnwick-pack: %s\n%s", error.what(), tw::pack::kUsage);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarnwick-pack: %s\n", error.what());
    }
    return 1;
}
