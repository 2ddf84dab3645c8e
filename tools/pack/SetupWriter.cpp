// Writing a package file and checking it the way the engine's module will read it.
#include "SetupWriter.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "package/CabinetSignature.h"
#include "package/PackageFile.h"
#include "package/PackageFormat.h"
#include "package/Password.h"
#include "platform/Console.h"
#include "platform/EitherPath.h"
#include "project/TWParams.h"

namespace tw::pack {

namespace {

namespace fs = std::filesystem;
using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opened with "w+b" so the file can be both written and read back: Scramble rereads the cabinet
// bytes and rewrites them in place. The handle is closed by std::fclose when the File goes out of
// scope.
File OpenForWriting(const std::string& path) {
    File file(std::fopen(path.c_str(), "w+b"), std::fclose);
    if (!file) throw std::runtime_error("cannot create " + path);
    return file;
}

// The current offset in the output, used to mark where the body, the payload cabinet and the
// body's end lie.
int64_t Position(std::FILE* file) {
    return int64_t(std::ftell(file));
}

// An empty string writes nothing and is not an error, which is how an empty trailer passes
// through. A short write throws.
void Write(std::FILE* file, const std::string& bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        throw std::runtime_error("cannot write the output");
}

// XORs the bytes [from, to) of the file with the scrambling key.
void Scramble(std::FILE* file, int64_t from, int64_t to) {
    // Works in 1 MiB chunks. For example, the range [100, 2,500,000) is done as 1,048,576 +
    // 1,048,576 + 402,748 bytes.
    std::vector<char> buffer(1 << 20);
    for (int64_t at = from; at < to;) {
        const std::size_t take = std::size_t(std::min<int64_t>(int64_t(buffer.size()), to - at));
        // Seeks before the read and again before the write. The read moves the position, and a
        // stream opened for update needs a seek between reading and writing.
        if (std::fseek(file, long(at), SEEK_SET) != 0 || std::fread(buffer.data(), 1, take, file) != take)
            throw std::runtime_error("cannot read back the output");
        for (std::size_t i = 0; i < take; ++i) buffer[i] = char(uint8_t(buffer[i]) ^ package::kScrambleKey);
        if (std::fseek(file, long(at), SEEK_SET) != 0 || std::fwrite(buffer.data(), 1, take, file) != take)
            throw std::runtime_error("cannot write the output");
        at += int64_t(take);
    }
    // Leaves the position at the end, so the header and trailer written next follow the body.
    std::fseek(file, 0, SEEK_END);
}

// A bare file name: "setup.exe" with volume 2 gives "setup_2.cab". The same function names the
// volume inside the cabinet (cab.volumeName) and the file created beside the package, so the two
// always agree.
std::string VolumeFileName(const std::string& path, int volume) {
    return fs::path(path).stem().string() + "_" + std::to_string(volume) + ".cab";
}

// Percentage progress on stderr, printed only when stderr is a terminal and the total is non-zero.
// The destructor ends the line only if something was shown.
class Progress {
public:
    Progress(std::string title, uint64_t total) : title_(std::move(title)), total_(total) {}
    ~Progress() {
        if (shown_) std::fprintf(stderr, "\n");
    }
    void operator()(uint64_t done) {
        if (!total_ || !platform::ErrorOutputIsTerminal()) return;
        // Redraws only when the whole percent changes: 3,500,000 done of 7,000,000 gives 50.
        const int percent = int(done * 100 / total_);
        if (percent == last_) return;
        last_ = percent;
        shown_ = true;
        std::fprintf(stderr, "\r%s %3d%%", title_.c_str(), percent);
        std::fflush(stderr);
    }

private:
    std::string title_;
    uint64_t total_;
    int last_ = -1;
    bool shown_ = false;
};

} // namespace

// Returns "" when there are no --var options. The marker is written just before the trailer at the
// file's end, so the check requires that the marker and the trailer together fit in the window the
// engine searches.
std::string MakeTrailer(const PackOptions& options) {
    if (options.variables.empty()) return "";
    project::TtwVariables list;
    for (const auto& [name, value] : options.variables) {
        project::TtwVariable& variable = list.AddNew();
        variable.Name = name;
        variable.Value = value;
    }
    const std::string trailer = list.SaveToText("variables");
    if (trailer.find(package::kPackageMarker) != std::string::npos)
        throw std::runtime_error("a trailer variable contains the marker text \"" +
                                 std::string(package::kPackageMarker) + "\"");
    if (trailer.size() + package::kPackageMarker.size() > package::kMarkerSearchSize)
        throw std::runtime_error("the trailer variables take " + std::to_string(trailer.size()) +
                                 " bytes; the engine finds the marker only in the last 64 KiB");
    return trailer;
}

void WritePackageFile(const PackOptions& options, const PackagePlan& plan, const std::string& path,
                      const std::string& engine, const std::string& trailer,
                      std::vector<std::string>& written) {
    File out = OpenForWriting(path);
    // Recorded before anything is written, so a caller can remove the file even when a later step
    // throws.
    written.push_back(path);
    Write(out.get(), engine);
    // The cabinets start right after the engine bytes. With an empty engine string, this is offset
    // 0.
    const int64_t bodyStart = Position(out.get());
    CabOptions cab;
    cab.compression = options.compression;
    cab.volumeName = [&](int volume) { return VolumeFileName(path, volume); };
    std::vector<std::string> volumeFiles;
    // Volume files are created in the package file's folder and listed both for scrambling and in
    // `written`.
    auto openVolume = [&](int volume) {
        const std::string volumePath = (fs::path(path).parent_path() / VolumeFileName(path, volume)).string();
        std::FILE* file = std::fopen(volumePath.c_str(), "w+b");
        if (!file) throw std::runtime_error("cannot create " + volumePath);
        volumeFiles.push_back(volumePath);
        written.push_back(volumePath);
        return file;
    };
    {
        Progress progress("presetup files", plan.presetupSize);
        WriteCabinet(plan.presetup, cab, out.get(), openVolume, std::ref(progress));
    }
    const int64_t payloadStart = Position(out.get());
    if (!plan.payload.empty()) {
        // The key and the volume size are set only after the presetup cabinet is written, so only
        // the payload is enciphered and split.
        if (!options.password.empty()) cab.key = package::PasswordKey(options.password);
        cab.volumeSize = options.volumeSize;
        Progress progress("payload files", plan.dataSize);
        WriteCabinet(plan.payload, cab, out.get(), openVolume, std::ref(progress));
    }
    const int64_t bodyEnd = Position(out.get());
    // Scrambles the main file from bodyStart, leaving the engine bytes as they are. Each volume is
    // scrambled whole.
    if (options.scramble) {
        Scramble(out.get(), bodyStart, bodyEnd);
        for (const std::string& volume : volumeFiles) {
            File file(std::fopen(volume.c_str(), "r+b"), std::fclose);
            if (!file) throw std::runtime_error("cannot open " + volume);
            // Seeks to the end so that Position gives the volume's length as the end of the range.
            std::fseek(file.get(), 0, SEEK_END);
            Scramble(file.get(), 0, Position(file.get()));
        }
    }
    // The size recorded in the header counts the engine, the cabinets, the header and the marker,
    // but not the trailer. It must fit the uint32_t passed to WritePackageHeader.
    const uint64_t packageSize = uint64_t(bodyEnd) + package::kHeaderSize + package::kPackageMarker.size();
    if (packageSize > 0xFFFFFFFFull) throw std::runtime_error(path + " would be 4 GiB or larger");
    uint32_t flags = options.scramble ? package::pfScrambled : 0;
    if (options.noPreparationWindow) flags |= package::pfNoPreparationWindow;
    if (options.silentPreparation) flags |= package::pfSilentPreparation;
    Write(out.get(), package::WritePackageHeader(uint32_t(engine.size()), uint32_t(packageSize), flags,
                                                 plan.presetupSize, plan.dataSize));
    Write(out.get(), trailer);
    // Closes the file so that everything is flushed before it is reopened for the check.
    out.reset();

    // The module counts cabinet signatures from the file's start: the N-th one must be the N-th cabinet
    // written here, or the engine would read something else.
    auto check = platform::CreateEitherFile(path, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                            platform::OPEN_EXISTING);
    if (!check) throw std::runtime_error("cannot read back " + path);
    const int64_t expected[] = {bodyStart, payloadStart};
    // Checks cabinet 0 against bodyStart and, only when there is a payload, cabinet 1 against
    // payloadStart. The scramble flag is passed so the search matches the bytes as they were
    // stored.
    for (int section = 0; section < (plan.payload.empty() ? 1 : 2); ++section)
        if (package::FindCabinetSignature(*check, section, options.scramble) != expected[section])
            throw std::runtime_error(
                "refused: the engine would not find cabinet " + std::to_string(section) + " of " + path +
                " where it was written (a cabinet signature lies in the engine or in a stored presetup file; "
                "compress the presetup files or remove the stored cabinet)");
}

} // namespace tw::pack
