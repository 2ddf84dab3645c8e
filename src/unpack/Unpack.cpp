// The cabinet extraction module's exports: Open, Enumerate and Close. One cabinet at a time, kept in
// module-wide state; the copy loop announces each entry, writes it through libmspack and stamps it.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "platform/AsciiCase.h"
#include "platform/EitherPath.h"
#include "platform/Time.h"
#include "tarnwick/unpack.h"
#include "unpack/CabinetSystem.h"

#define TW_EXPORT extern "C" __attribute__((visibility("default")))

namespace tw::unpack {

namespace {

// A present but unreadable volume is asked for again only this often.
constexpr int kMaxRetries = 3;
constexpr int kMaxVolumeAttempts = 5;
constexpr std::size_t kMaxVolumes = 1000;

struct OpenCabinet {
    std::string path;
    int section = 0;
    bool scrambled = false;
};

std::unique_ptr<OpenCabinet> g_cabinet;

enum class Outcome { Done, Stopped, Failed, Retry };

struct Decompressor {
    explicit Decompressor(mspack_system* system) : cabd(mspack_create_cab_decompressor(system)) {}
    ~Decompressor() {
        if (cab) cabd->close(cabd, cab);
        if (cabd) mspack_destroy_cab_decompressor(cabd);
    }
    mscab_decompressor* cabd;
    mscabd_cabinet* cab = nullptr;
};

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Entry names stay inside the target folder: not absolute, no drive, no ".." component.
bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || IsSeparator(name[0]) || name.find(':') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsSeparator(name[i])) continue;
        if (name.substr(start, i - start) == "..") return false;
        start = i + 1;
    }
    return true;
}

// A continuation volume is named by a plain file name in the same folder.
bool IsPlainFileName(const char* name) {
    const std::string_view text(name ? name : "");
    return !text.empty() && text != "." && text != ".." &&
           text.find_first_of("\\/:") == std::string_view::npos;
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string path = folder;
    if (!IsSeparator(path.back())) path += platform::EitherSeparator(folder);
    return path += name;
}

void CopyText(char* buffer, std::string_view text) {
    const std::size_t length = std::min<std::size_t>(text.size(), TW_UNPACK_PATH_SIZE - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

uint32_t DosDateTime(const mscabd_file& file) {
    const uint32_t date =
        uint32_t(std::max(file.date_y - 1980, 0)) << 9 | uint32_t(file.date_m) << 5 | file.date_d;
    const uint32_t time =
        uint32_t(file.time_h) << 11 | uint32_t(file.time_m) << 5 | uint32_t(file.time_s / 2);
    return date << 16 | time;
}

bool StampOutput(const char* path, uint32_t dateTime, uint32_t attributes) {
    const platform::FileTime local =
        platform::DosDateTimeToFileTime(uint16_t(dateTime >> 16), uint16_t(dateTime));
    return platform::SetEitherFileTimeAndAttributes(path, platform::LocalFileTimeToFileTime(local),
                                                    attributes & 0x27);
}

Outcome ClassifyError(int error, const CabinetSystem& system) {
    if (system.stopped) return Outcome::Stopped;
    switch (error) {
    case MSPACK_ERR_OPEN:
        return system.lastOpenFailure == OpenFailure::CannotRead ? Outcome::Retry : Outcome::Failed;
    case MSPACK_ERR_READ:
    case MSPACK_ERR_SEEK:
        return Outcome::Retry;
    default:
        return Outcome::Failed; // not a cabinet, corrupt, failed checksum or output
    }
}

class Copy {
public:
    Copy(CabinetSystem& system, TtwUnpackNotify notify) : system_(system), notify_(notify) {}

    // Asks the engine for a volume's folder; false when it declines.
    bool AskForVolume(const std::string& name, std::string& folder) {
        TtwUnpackVolumeRecord record{name.c_str(), {}};
        CopyText(record.Folder, folder);
        if (!notify_ || notify_(TW_NOTIFY_NEXT_VOLUME, &record) == -1) return false;
        record.Folder[TW_UNPACK_PATH_SIZE - 1] = '\0';
        folder = record.Folder;
        return true;
    }

    Outcome Run(const std::string& folder, const std::string& name, int section) {
        Decompressor decompressor(&system_.system);
        if (!decompressor.cabd) return Outcome::Failed;
        mscab_decompressor* cabd = decompressor.cabd;
        cabd->set_param(cabd, MSCABD_PARAM_DECOMPBUF, 65536);
        const std::string first = JoinPath(folder, name);
        system_.sectionOf[first] = section;
        system_.lastOpenFailure = OpenFailure::None;
        decompressor.cab = cabd->open(cabd, system_.Keep(first));
        if (!decompressor.cab) return ClassifyError(cabd->last_error(cabd), system_);
        std::set<std::string, TextLess> seen{first};
        const Outcome joined = JoinPrevious(cabd, decompressor.cab, folder, seen);
        if (joined != Outcome::Done) return joined;
        const Outcome appended = JoinVolumes(cabd, decompressor.cab, folder, seen);
        if (appended != Outcome::Done) return appended;
        for (mscabd_file* file = decompressor.cab->files; file; file = file->next) {
            const Outcome entry = ExtractEntry(cabd, *file);
            if (entry != Outcome::Done) return entry;
        }
        return Outcome::Done;
    }

private:
    // Started in the middle of a set, the volumes before it that lie in the same folder are joined too,
    // so that the entries it continues are whole; none is asked for.
    Outcome JoinPrevious(mscab_decompressor* cabd, mscabd_cabinet* first, const std::string& folder,
                         std::set<std::string, TextLess>& seen) {
        for (mscabd_cabinet* current = first; current->flags & MSCAB_HDR_PREVCAB;) {
            if (!IsPlainFileName(current->prevname) || seen.size() >= kMaxVolumes) return Outcome::Failed;
            const std::string path = JoinPath(folder, current->prevname);
            if (!platform::EitherFileExists(path)) return Outcome::Done;
            if (!seen.insert(path).second) return Outcome::Failed;
            system_.sectionOf[path] = 0;
            mscabd_cabinet* previous = cabd->open(cabd, system_.Keep(path));
            if (!previous) return Outcome::Failed;
            if (cabd->prepend(cabd, current, previous) != MSPACK_ERR_OK) {
                cabd->close(cabd, previous);
                return Outcome::Failed;
            }
            current = previous;
        }
        return Outcome::Done;
    }

    Outcome JoinVolumes(mscab_decompressor* cabd, mscabd_cabinet* first, std::string folder,
                        std::set<std::string, TextLess>& seen) {
        for (mscabd_cabinet* current = first; current->flags & MSCAB_HDR_NEXTCAB;) {
            if (!IsPlainFileName(current->nextname) || seen.size() >= kMaxVolumes) return Outcome::Failed;
            const std::string name = current->nextname;
            mscabd_cabinet* next = nullptr;
            std::string path;
            for (int attempt = 0; !next && attempt < kMaxVolumeAttempts; ++attempt) {
                path = JoinPath(folder, name);
                if (!platform::EitherFileExists(path)) {
                    if (!AskForVolume(name, folder)) return Outcome::Failed;
                    continue;
                }
                if (!seen.insert(path).second)
                    return Outcome::Failed; // the volumes name each other in a loop
                system_.sectionOf[path] = 0;
                next = cabd->open(cabd, system_.Keep(path));
                if (!next && system_.lastOpenFailure == OpenFailure::NotACabinet) return Outcome::Failed;
                if (!next) seen.erase(path);
            }
            if (!next) return Outcome::Failed;
            if (cabd->append(cabd, current, next) != MSPACK_ERR_OK) {
                cabd->close(cabd, next);
                return Outcome::Failed;
            }
            current = next;
        }
        return Outcome::Done;
    }

    Outcome ExtractEntry(mscab_decompressor* cabd, mscabd_file& file) {
        if (!IsSafeEntryName(file.filename)) return Outcome::Failed;
        TtwUnpackFileRecord record{file.filename, file.length, DosDateTime(file), uint32_t(file.attribs), {}};
        const int32_t answer = notify_ ? notify_(TW_NOTIFY_FILE_START, &record) : 0;
        if (answer == -1) return Outcome::Stopped;
        if (answer != 1) return Outcome::Done;
        record.OutputPath[TW_UNPACK_PATH_SIZE - 1] = '\0';
        if (!record.OutputPath[0]) return Outcome::Failed;
        system_.entry = CurrentEntry{record.Name, record.OutputPath, record.Size, 0};
        system_.lastOpenFailure = OpenFailure::None;
        const int error = cabd->extract(cabd, &file, record.OutputPath);
        if (error != MSPACK_ERR_OK) return ClassifyError(error, system_);
        if (!StampOutput(record.OutputPath, record.DateTime, record.Attributes)) return Outcome::Failed;
        return notify_(TW_NOTIFY_FILE_DONE, &record) == -1 ? Outcome::Stopped : Outcome::Done;
    }

    CabinetSystem& system_;
    TtwUnpackNotify notify_;
};

bool Enumerate(const OpenCabinet& cabinet, TtwUnpackNotify notify, TtwUnpackDataFilter filter) {
    const std::size_t split = cabinet.path.find_last_of("\\/");
    std::string folder = split == std::string::npos ? std::string() : cabinet.path.substr(0, split + 1);
    const std::string name = split == std::string::npos ? cabinet.path : cabinet.path.substr(split + 1);
    for (int attempt = 0;; ++attempt) {
        CabinetSystem system;
        system.scrambled = cabinet.scrambled;
        system.notify = notify;
        system.filter = filter;
        Copy copy(system, notify);
        switch (copy.Run(folder, name, cabinet.section)) {
        case Outcome::Done:
        case Outcome::Stopped:
            return true;
        case Outcome::Failed:
            return false;
        case Outcome::Retry:
            if (attempt >= kMaxRetries || !copy.AskForVolume(name, folder)) return false;
        }
    }
}

} // namespace

} // namespace tw::unpack

TW_EXPORT int32_t TW_UNPACK_CALL Open(const char* path, int32_t section, int32_t scrambled, const char*) {
    try {
        using tw::unpack::g_cabinet;
        g_cabinet = std::make_unique<tw::unpack::OpenCabinet>();
        g_cabinet->path = path ? path : "";
        g_cabinet->section = section;
        g_cabinet->scrambled = scrambled != 0;
        return 1;
    } catch (...) {
        return 0;
    }
}

TW_EXPORT int32_t TW_UNPACK_CALL Enumerate(TtwUnpackNotify notify, TtwUnpackDataFilter filter) {
    try {
        return tw::unpack::g_cabinet && tw::unpack::Enumerate(*tw::unpack::g_cabinet, notify, filter) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

TW_EXPORT void TW_UNPACK_CALL Close() {
    tw::unpack::g_cabinet.reset();
}
