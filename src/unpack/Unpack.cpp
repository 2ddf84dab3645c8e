// The cabinet extraction module's exports: Open, Enumerate and Close. One cabinet at a time, kept in
// module-wide state; the copy loop announces each entry, writes it and stamps it. Without a data filter
// the entries are decompressed on a thread of their own, ahead of the loop; with one, libmspack reads and
// writes on the calling thread, so that the filter and every notification stay there.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/AsciiCase.h"
#include "platform/EitherPath.h"
#include "platform/Time.h"
#include "tarnwick/unpack.h"
#include "unpack/CabinetSystem.h"

// The three exports and nothing else: a PE DLL that marks some symbols exports only those.
#ifdef _WIN32
#define TW_EXPORT extern "C" __declspec(dllexport)
#else
#define TW_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace tw::unpack {

namespace {

// A present but unreadable volume is asked for again only this often.
constexpr int kMaxRetries = 3;
constexpr int kMaxVolumeAttempts = 5;
constexpr std::size_t kMaxVolumes = 1000;
// Decompressed data waiting for the copy loop, at most (the loop holds as much again while it writes).
constexpr std::size_t kPipeLimit = 16 << 20;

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

platform::FileTime StoredTime(uint32_t dateTime) {
    const platform::FileTime local =
        platform::DosDateTimeToFileTime(uint16_t(dateTime >> 16), uint16_t(dateTime));
    return platform::LocalFileTimeToFileTime(local);
}

constexpr uint32_t kStampedAttributes = 0x27; // read-only, hidden, system, archive

bool StampOutput(const char* path, uint32_t dateTime, uint32_t attributes) {
    return platform::SetEitherFileTimeAndAttributes(path, StoredTime(dateTime),
                                                    attributes & kStampedAttributes);
}

bool StampOutput(const char* path, platform::FileHandle& output, uint32_t dateTime, uint32_t attributes) {
    return platform::SetEitherFileTimeAndAttributes(path, output, StoredTime(dateTime),
                                                    attributes & kStampedAttributes);
}

Outcome ClassifyError(int error, OpenFailure openFailure) {
    switch (error) {
    case MSPACK_ERR_OPEN:
        return openFailure == OpenFailure::CannotRead ? Outcome::Retry : Outcome::Failed;
    case MSPACK_ERR_READ:
    case MSPACK_ERR_SEEK:
        return Outcome::Retry;
    default:
        return Outcome::Failed; // not a cabinet, corrupt, failed checksum or output
    }
}

Outcome ClassifyError(int error, const CabinetSystem& system) {
    return system.stopped ? Outcome::Stopped : ClassifyError(error, system.lastOpenFailure);
}

// The decoder thread: stopped and joined when it goes out of scope, on every path.
class DecoderThread {
public:
    template <typename Body>
    DecoderThread(ChunkPipe& pipe, Body body)
        : pipe_(pipe), thread_([this, body] {
              try {
                  body();
                  pipe_.Flush();
              } catch (...) {
                  pipe_.Stop();
              }
          }) {}
    ~DecoderThread() {
        pipe_.Stop();
        thread_.join();
    }
    DecoderThread(const DecoderThread&) = delete;
    DecoderThread& operator=(const DecoderThread&) = delete;

private:
    ChunkPipe& pipe_;
    std::thread thread_;
};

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
        if (!system_.filter) return ExtractAhead(cabd, *decompressor.cab);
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
            const std::string path = platform::FindEitherFile(JoinPath(folder, current->prevname));
            if (path.empty()) return Outcome::Done;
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
                path = platform::FindEitherFile(JoinPath(folder, name));
                if (path.empty()) {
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

    // Announces the entry: true when it is to be written to the record's output path; otherwise
    // `outcome` says whether to go on (a skipped entry) or not.
    bool Announce(const mscabd_file& file, TtwUnpackFileRecord& record, Outcome& outcome) {
        outcome = Outcome::Done;
        if (!IsSafeEntryName(file.filename)) return outcome = Outcome::Failed, false;
        record =
            TtwUnpackFileRecord{file.filename, file.length, DosDateTime(file), uint32_t(file.attribs), {}};
        const int32_t answer = notify_ ? notify_(TW_NOTIFY_FILE_START, &record) : 0;
        if (answer == -1) return outcome = Outcome::Stopped, false;
        if (answer != 1) return false;
        record.OutputPath[TW_UNPACK_PATH_SIZE - 1] = '\0';
        if (!record.OutputPath[0]) return outcome = Outcome::Failed, false;
        return true;
    }

    Outcome ReportDone(TtwUnpackFileRecord& record) {
        return notify_(TW_NOTIFY_FILE_DONE, &record) == -1 ? Outcome::Stopped : Outcome::Done;
    }

    Outcome ExtractEntry(mscab_decompressor* cabd, mscabd_file& file) {
        TtwUnpackFileRecord record{};
        Outcome outcome;
        if (!Announce(file, record, outcome)) return outcome;
        system_.entry = CurrentEntry{record.Name, record.OutputPath, record.Size, 0};
        system_.lastOpenFailure = OpenFailure::None;
        const int error = cabd->extract(cabd, &file, record.OutputPath);
        if (error != MSPACK_ERR_OK) return ClassifyError(error, system_);
        if (!StampOutput(record.OutputPath, record.DateTime, record.Attributes)) return Outcome::Failed;
        return ReportDone(record);
    }

    // The decoder thread extracts every entry in order into the pipe, whether this thread writes it or
    // skips it: libmspack reads each folder once, front to back, and an entry's result (a damaged block,
    // say) ends its data. This thread announces, writes and stamps the entries as they come.
    Outcome ExtractAhead(mscab_decompressor* cabd, mscabd_cabinet& cab) {
        ChunkPipe pipe(kPipeLimit);
        system_.pipe = &pipe;
        Outcome outcome;
        {
            DecoderThread decoder(pipe, [this, cabd, &cab, &pipe] { Decode(cabd, cab, pipe); });
            outcome = CopyFromPipe(cab, pipe);
        }
        system_.pipe = nullptr;
        return outcome;
    }

    // On the decoder thread: only libmspack and the cabinet system's file access run here. After a failed
    // entry libmspack's state is not to be trusted: every later entry ends with the same failure.
    void Decode(mscab_decompressor* cabd, mscabd_cabinet& cab, ChunkPipe& pipe) {
        int error = MSPACK_ERR_OK;
        for (mscabd_file* file = cab.files; file && !pipe.Stopped(); file = file->next) {
            if (error == MSPACK_ERR_OK) {
                system_.outputSize = file->length;
                system_.lastOpenFailure = OpenFailure::None;
                error = cabd->extract(cabd, file, "pipe");
            }
            if (!pipe.Push(PipeItem{PipeItem::Kind::End, {}, {}, error, system_.lastOpenFailure})) return;
        }
    }

    Outcome CopyFromPipe(const mscabd_cabinet& cab, ChunkPipe& pipe) {
        for (const mscabd_file* file = cab.files; file; file = file->next) {
            const Outcome entry = CopyEntry(*file, pipe);
            if (entry != Outcome::Done) return entry;
        }
        return Outcome::Done;
    }

    Outcome CopyEntry(const mscabd_file& file, ChunkPipe& pipe) {
        TtwUnpackFileRecord record{};
        Outcome outcome;
        const bool wanted = Announce(file, record, outcome);
        if (!wanted && outcome != Outcome::Done) return outcome;
        std::unique_ptr<platform::FileHandle> output;
        uint32_t written = 0;
        for (PipeItem item; pipe.Take(item);) {
            if (item.kind == PipeItem::Kind::End) {
                if (!wanted) return Outcome::Done; // a skipped entry's result is not its concern
                if (item.error != MSPACK_ERR_OK) return ClassifyError(item.error, item.openFailure);
                const bool stamped =
                    output && StampOutput(record.OutputPath, *output, record.DateTime, record.Attributes);
                output.reset();
                return stamped ? ReportDone(record) : Outcome::Failed;
            }
            if (!wanted) continue;
            if (item.kind == PipeItem::Kind::Opened) {
                // An existing file (a temporary file made for a file in use, a leftover) is emptied first,
                // so that nothing of it outlasts the entry's bytes.
                output = platform::CreateEitherFile(record.OutputPath, platform::GENERIC_WRITE,
                                                    platform::FILE_SHARE_READ, platform::OPEN_ALWAYS);
                if (!output || !output->SetEndOfFile()) return Outcome::Failed;
                continue;
            }
            if (!output) return Outcome::Failed;
            const Outcome chunk = WriteChunk(*output, item, record, written);
            if (chunk != Outcome::Done) return chunk;
        }
        return Outcome::Failed; // the decoder ended early
    }

    // Announces each write the chunk was made of, then writes what the engine let through at once.
    Outcome WriteChunk(platform::FileHandle& output, const PipeItem& chunk, const TtwUnpackFileRecord& record,
                       uint32_t& written) {
        Outcome outcome = Outcome::Done;
        uint32_t allowed = 0;
        for (const uint32_t piece : chunk.pieces) {
            written += piece;
            TtwUnpackProgressRecord progress{record.Name, record.OutputPath, record.Size,
                                             piece,       written,           chunk.bytes.data() + allowed};
            if (notify_ && notify_(TW_NOTIFY_PROGRESS, &progress) == -1) {
                outcome = Outcome::Stopped;
                break;
            }
            allowed += piece;
        }
        uint32_t done = 0;
        if (allowed && (!output.Write(chunk.bytes.data(), allowed, done) || done != allowed))
            return Outcome::Failed;
        return outcome;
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
