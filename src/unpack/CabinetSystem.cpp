// libmspack's file access inside the cabinet module.
#include "unpack/CabinetSystem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "package/CabinetSignature.h"
#include "package/PackageFormat.h"
#include "platform/EitherPath.h"

namespace tw::unpack {

namespace {

using platform::FileHandle;

// Each refill reads up to 256 KiB of the package file.
constexpr uint32_t kReadBuffer = 0x40000;

uint32_t Le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

// The object behind each mspack_file pointer given to libmspack. The callbacks cast back to it,
// and Close deletes it through the virtual destructor.
class ModuleFile {
public:
    virtual ~ModuleFile() = default;
    virtual int Read(void* buffer, int bytes) = 0;
    virtual int Write(void* buffer, int bytes) = 0;
    virtual int Seek(int64_t offset, int mode) = 0;
    virtual int64_t Tell() = 0;
};

// A cabinet inside a package file, seen from its signature on.
class CabinetView final : public ModuleFile {
public:
    // base is the signature's offset in the package file, and every position_ counts from it. The
    // header is scanned once, then the position is reset so libmspack starts reading at the
    // signature.
    CabinetView(CabinetSystem& owner, std::unique_ptr<FileHandle> file, int64_t base)
        : owner_(owner), file_(std::move(file)), base_(base), buffer_(kReadBuffer) {
        FindFolderData();
        position_ = 0;
    }

    int Read(void* buffer, int bytes) override {
        if (bytes < 0) return -1;
        // The start is saved before ReadRaw advances position_, because Track decides by where the
        // read began.
        const int64_t at = position_;
        const int done = ReadRaw(buffer, bytes);
        if (done < 0) return -1;
        Track(at, static_cast<uint8_t*>(buffer), done);
        return done;
    }

    int Write(void*, int) override { return -1; }

    int Seek(int64_t offset, int mode) override {
        int64_t target = offset;
        if (mode == MSPACK_SYS_SEEK_CUR) target += position_;
        // SEEK_END means the end of the package file, since the view runs from base_ to the file's
        // end.
        if (mode == MSPACK_SYS_SEEK_END) target += file_->Size() - base_;
        // A seek before the signature is refused. A seek past the end is allowed, and later reads
        // there return fewer bytes.
        if (target < 0) return -1;
        position_ = target;
        return 0;
    }

    int64_t Tell() override { return position_; }

private:
    bool Fill() {
        // The buffer is emptied before reading, so a failed fill leaves no stale bytes and the
        // next read tries again.
        bufferStart_ = position_;
        bufferLength_ = 0;
        if (file_->Seek(base_ + position_, platform::FILE_BEGIN) != base_ + position_) return false;
        uint32_t got = 0;
        if (!file_->Read(buffer_.data(), kReadBuffer, got)) return false;
        // Descrambling happens here, once per buffered byte, so every read sees plain cabinet
        // bytes.
        if (owner_.scrambled)
            for (uint32_t i = 0; i < got; ++i) buffer_[i] ^= package::kScrambleKey;
        bufferLength_ = got;
        return true;
    }

    // Reads from the header where each folder's data blocks start, and how much reserve each block has.
    void FindFolderData() {
        uint8_t header[40] = {};
        position_ = 0;
        // Goes through ReadRaw, not Read, so the header scan is never tracked or filtered. The
        // folder count is the 16-bit value at 26 and the flags are at 30.
        if (ReadRaw(header, 36) != 36) return;
        const uint32_t folders = Le16(header + 26), flags = Le16(header + 30);
        int64_t offset = 36;
        uint32_t folderReserve = 0;
        // Flag 4 adds a 16-bit header reserve at 36, then one reserve byte for each folder entry
        // and one for each data block. The folder entries start after the header reserve.
        if (flags & 4) {
            if (ReadRaw(header + 36, 4) != 4) return;
            folderReserve = header[38];
            dataReserve_ = header[39];
            offset = 40 + Le16(header + 36);
        }
        position_ = offset;
        // Flags 1 and 2 each add two NUL-terminated strings, read byte by byte. The scan gives up
        // once they run more than 1024 bytes past the header.
        for (int names = ((flags & 1) ? 2 : 0) + ((flags & 2) ? 2 : 0); names > 0; --names)
            for (uint8_t c = 1; c != 0;)
                if (ReadRaw(&c, 1) != 1 || position_ - offset > 1024) return;
        // Each 8-byte folder entry begins with the 32-bit offset of its first data block, relative
        // to the signature. A short read stops the scan, which leaves later folders unknown and
        // their blocks unfiltered.
        for (uint32_t i = 0; i < folders; ++i) {
            uint8_t entry[8];
            if (ReadRaw(entry, 8) != 8) return;
            headerStarts_.insert(Le32(entry));
            position_ += folderReserve;
        }
    }

    // Descrambled bytes from the current position; -1 when the file cannot be read.
    int ReadRaw(void* buffer, int bytes) {
        auto* out = static_cast<uint8_t*>(buffer);
        int done = 0;
        while (done < bytes) {
            if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferLength_) {
                // A failed fill returns -1 even when some bytes were already copied.
                if (!Fill()) return -1;
                // An empty fill is the end of the file, and the bytes copied so far are returned.
                if (bufferLength_ == 0) break;
            }
            const int64_t offset = position_ - bufferStart_;
            const int64_t take = std::min<int64_t>(bytes - done, bufferLength_ - offset);
            std::memcpy(out + done, &buffer_[offset], std::size_t(take));
            done += int(take);
            position_ += take;
        }
        return done;
    }

    // A data block header read at a known place tells where its payload lies and where the next header
    // starts; a read of exactly that payload goes through the filter.
    void Track(int64_t at, uint8_t* bytes, int length) {
        // A read of at least 8 bytes at a known block start is a block header: bytes 4 and 5 give
        // the payload size, and the payload follows the header and the block reserve. For example,
        // a header at 100 with no reserve and size 4660 puts the payload at 108 and the next
        // header at 4768.
        if (length >= 8 && headerStarts_.count(at)) {
            const int64_t payload = at + 8 + dataReserve_;
            const uint32_t size = Le16(bytes + 4);
            payloads_[payload] = size;
            headerStarts_.insert(payload + size);
            return;
        }
        // Only a read that starts at a payload and covers exactly its size reaches the filter.
        if (!owner_.filter || length <= 0) return;
        auto block = payloads_.find(at);
        if (block != payloads_.end() && uint32_t(length) == block->second) owner_.filter(bytes, length);
    }

    CabinetSystem& owner_;
    std::unique_ptr<FileHandle> file_;
    int64_t base_;
    int64_t position_ = 0;
    std::vector<uint8_t> buffer_;
    // The range of view positions that buffer_ currently holds.
    int64_t bufferStart_ = 0, bufferLength_ = 0;
    uint32_t dataReserve_ = 0;
    // Seeded with each folder's first block and grown as block headers are read.
    std::unordered_set<int64_t> headerStarts_;
    std::unordered_map<int64_t, uint32_t> payloads_;
};

// An extracted entry's output file; each write is announced first.
class OutputFile final : public ModuleFile {
public:
    OutputFile(CabinetSystem& owner, std::unique_ptr<FileHandle> file)
        : owner_(owner), file_(std::move(file)) {}

    int Read(void*, int) override { return -1; }

    int Write(void* buffer, int bytes) override {
        if (bytes < 0) return -1;
        CurrentEntry& entry = owner_.entry;
        // The total is raised before the notification, so the record's running count includes this
        // write.
        entry.written += uint32_t(bytes);
        TtwUnpackProgressRecord record{entry.name,      entry.outputPath, entry.size,
                                       uint32_t(bytes), entry.written,    buffer};
        // When a notification answers -1, the pass is marked stopped and the write fails before
        // anything reaches the file.
        if (owner_.notify && owner_.notify(TW_NOTIFY_PROGRESS, &record) == -1) {
            owner_.stopped = true;
            return -1;
        }
        uint32_t written = 0;
        // A short write counts as a failure.
        if (!file_->Write(buffer, uint32_t(bytes), written) || written != uint32_t(bytes)) return -1;
        return bytes;
    }

    int Seek(int64_t offset, int mode) override {
        // Any mode other than SEEK_CUR or SEEK_END is taken as from the start.
        const uint32_t method = mode == MSPACK_SYS_SEEK_CUR   ? platform::FILE_CURRENT
                                : mode == MSPACK_SYS_SEEK_END ? platform::FILE_END
                                                              : platform::FILE_BEGIN;
        return file_->Seek(offset, method) < 0 ? -1 : 0;
    }

    int64_t Tell() override { return file_->Seek(0, platform::FILE_CURRENT); }

private:
    CabinetSystem& owner_;
    std::unique_ptr<FileHandle> file_;
};

// An extracted entry's output as chunks in the pipe; the consumer announces and writes them.
class PipeOutput final : public ModuleFile {
public:
    PipeOutput(ChunkPipe& pipe, uint32_t size) : pipe_(pipe), left_(size) {
        // Pushed before any data, so the consumer learns of the entry even when it has no bytes.
        // The push's result is not checked.
        pipe_.Push(PipeItem{PipeItem::Kind::Opened, {}, {}, 0, {}});
    }
    ~PipeOutput() override {
        try {
            HandOver();
        } catch (...) {
            pipe_.Stop(); // the entry's end cannot be told apart from a cut-off one: stop both sides
        }
    }

    int Read(void*, int) override { return -1; }

    int Write(void* buffer, int bytes) override {
        if (bytes < 0) return -1;
        const auto size = uint32_t(bytes);
        // The first write always lands here, because a fresh chunk has no capacity.
        if (chunk_.bytes.size() + size > chunk_.bytes.capacity()) {
            if (!HandOver()) return -1;
            // Sized for the rest of the entry, at most 1 MiB but never less than this write. For
            // example, with 300 KiB left and a 32 KiB write it reserves 300 KiB, so the entry's
            // later writes fill one chunk.
            chunk_.bytes.reserve(std::max(size, std::min(left_, kChunkSize)));
        }
        const auto* data = static_cast<const uint8_t*>(buffer);
        chunk_.bytes.insert(chunk_.bytes.end(), data, data + size);
        // Each write's size is kept so the consumer can replay the same writes.
        chunk_.pieces.push_back(size);
        // Stops at 0 when the writes exceed the announced size.
        left_ -= std::min(left_, size);
        return bytes;
    }

    int Seek(int64_t, int) override { return -1; }
    int64_t Tell() override { return -1; }

private:
    bool HandOver() {
        // With nothing gathered there is nothing to push, and the result only tells whether the
        // pipe still accepts items.
        if (chunk_.pieces.empty()) return !pipe_.Stopped();
        PipeItem full{PipeItem::Kind::Data, {}, {}, 0, {}};
        // The swap leaves chunk_ as an empty Data item with no capacity, so the next write
        // reserves anew.
        std::swap(full, chunk_);
        // Push counts the chunk's capacity, not its length, against the pipe's limit.
        return pipe_.Push(std::move(full));
    }

    static constexpr uint32_t kChunkSize = 1 << 20;
    ChunkPipe& pipe_;
    uint32_t left_; // bytes of the entry not yet written
    PipeItem chunk_{PipeItem::Kind::Data, {}, {}, 0, {}};
};

ModuleFile* FileOf(mspack_file* file) {
    return reinterpret_cast<ModuleFile*>(file);
}
mspack_file* HandleOf(ModuleFile* file) {
    return reinterpret_cast<mspack_file*>(file);
}

ModuleFile* OpenInput(CabinetSystem& owner, const std::string& path) {
    auto file = platform::CreateEitherFile(path, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                           platform::OPEN_EXISTING);
    // The comma operator records why the open failed and returns null in one statement.
    if (!file) return owner.lastOpenFailure = OpenFailure::CannotRead, nullptr;
    // A signature found once for a path is reused, so reopening the same volume skips the search.
    auto known = owner.signatureOffsetOf.find(path);
    int64_t base = known != owner.signatureOffsetOf.end() ? known->second : -1;
    if (base < 0) {
        auto section = owner.sectionOf.find(path);
        // The cabinet number comes from sectionOf, or 0 when the path is not listed. A negative
        // result means no such cabinet was found.
        base = package::FindCabinetSignature(*file, section == owner.sectionOf.end() ? 0 : section->second,
                                             owner.scrambled);
        if (base < 0) return owner.lastOpenFailure = OpenFailure::NotACabinet, nullptr;
        owner.signatureOffsetOf[path] = base;
    }
    return new CabinetView(owner, std::move(file), base);
}

ModuleFile* OpenOutput(CabinetSystem& owner, const std::string& path) {
    // In pipe mode the path is ignored and the entry's bytes go to the pipe.
    if (owner.pipe) return new PipeOutput(*owner.pipe, owner.outputSize);
    // An existing file (a temporary file made for a file in use, a leftover) is emptied first, so that
    // nothing of it outlasts the entry's bytes.
    auto file = platform::CreateEitherFile(path, platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                                           platform::OPEN_ALWAYS);
    if (!file || !file->SetEndOfFile()) return owner.lastOpenFailure = OpenFailure::CannotWrite, nullptr;
    return new OutputFile(owner, std::move(file));
}

// Relies on system being the first member, so the mspack_system pointer libmspack passes back is
// the owner's address.
CabinetSystem& OwnerOf(mspack_system* system) {
    return *reinterpret_cast<CabinetSystem*>(system);
}

// No exception leaves a callback: libmspack is C.
mspack_file* Open(mspack_system* self, const char* filename, int mode) {
    try {
        CabinetSystem& owner = OwnerOf(self);
        // Any other mode falls through to null.
        if (mode == MSPACK_SYS_OPEN_READ) return HandleOf(OpenInput(owner, filename));
        if (mode == MSPACK_SYS_OPEN_WRITE) return HandleOf(OpenOutput(owner, filename));
    } catch (...) {
    }
    return nullptr;
}

// For a PipeOutput, deletion hands over the last chunk. Deleting a null handle does nothing.
void Close(mspack_file* file) {
    delete FileOf(file);
}

int Read(mspack_file* file, void* buffer, int bytes) {
    try {
        return FileOf(file)->Read(buffer, bytes);
    } catch (...) {
        return -1;
    }
}

int Write(mspack_file* file, void* buffer, int bytes) {
    try {
        return FileOf(file)->Write(buffer, bytes);
    } catch (...) {
        return -1;
    }
}

// libmspack calls these with its own off_t: 64 bits on every build of it that the module links.
static_assert(sizeof(off_t) == 8, "libmspack's off_t is 64 bits wide: build with _FILE_OFFSET_BITS=64");

int Seek(mspack_file* file, off_t offset, int mode) {
    return FileOf(file)->Seek(offset, mode);
}
off_t Tell(mspack_file* file) {
    return off_t(FileOf(file)->Tell());
}
void Message(mspack_file*, const char*, ...) {}
void* Alloc(mspack_system*, size_t bytes) {
    return std::malloc(bytes);
}
void Free(void* pointer) {
    std::free(pointer);
}
// libmspack passes the source first, and memmove also copes with overlapping ranges.
void Copy(void* source, void* dest, size_t bytes) {
    std::memmove(dest, source, bytes);
}

} // namespace

// The callbacks follow the order of mspack_system's fields, and the last field is left null.
CabinetSystem::CabinetSystem()
    : system{Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr} {}

const char* CabinetSystem::Keep(std::string name) {
    // A deque keeps its elements in place as it grows at the end, so every pointer returned
    // earlier stays valid.
    return names.emplace_back(std::move(name)).c_str();
}

} // namespace tw::unpack
