// The cabinet writer. Blocks are compressed (and enciphered) into a scratch file first; then the volumes
// are laid out over the blocks and written with their headers.
#include "CabinetWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "package/Gost.h"
#include "package/PackageFormat.h"

namespace tw::pack {

namespace {

constexpr uint32_t kBlockSize = 32768;
// Blocks of one folder (a folder's uncompressed data stays below 1 GiB, well inside the format's limits).
constexpr std::size_t kMaxFolderBlocks = 32767;
constexpr std::size_t kMaxNameLength = 255;
constexpr uint16_t kFromPrevious = 0xFFFD, kToNext = 0xFFFE, kPreviousAndNext = 0xFFFF;

struct Block {
    uint64_t storeOffset;
    uint16_t compressedSize, uncompressedSize;
    uint32_t checksum;
    uint64_t folderOffset; // uncompressed offset of the block in its folder
};

struct Folder {
    std::vector<std::size_t> blocks; // global block numbers
    std::size_t position = 0;        // global number of its first block (or of the next one, when it has none)
};

struct FileRecord {
    const CabEntry* entry;
    std::size_t folder;
    uint64_t offset; // in the folder's uncompressed data
};

uint32_t Checksum(const uint8_t* data, std::size_t bytes, uint32_t sum) {
    for (std::size_t n = bytes / 4; n--; data += 4)
        sum ^= uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    uint32_t rest = 0;
    switch (bytes & 3) {
    case 3: rest |= uint32_t(*data++) << 16; [[fallthrough]];
    case 2: rest |= uint32_t(*data++) << 8; [[fallthrough]];
    case 1: rest |= *data;
    }
    return sum ^ rest;
}

void Put16(std::string& out, uint32_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void WriteAll(std::FILE* file, const void* data, std::size_t size) {
    if (size && std::fwrite(data, 1, size, file) != size) throw std::runtime_error("cannot write the output");
}

class BlockWriter {
public:
    BlockWriter(const CabOptions& options) : options_(options), store_(std::tmpfile()) {
        if (!store_) throw std::runtime_error("cannot create a scratch file");
        if (deflateInit2(&zip_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("cannot start the compressor");
    }
    ~BlockWriter() {
        deflateEnd(&zip_);
        std::fclose(store_);
    }

    std::vector<Block> blocks;
    std::vector<Folder> folders;
    std::vector<FileRecord> files;
    std::FILE* Store() const { return store_; }

    void Add(const CabEntry& entry, const std::function<void(uint64_t)>& progress, uint64_t& done) {
        if (entry.name.empty() || entry.name.size() > kMaxNameLength)
            throw std::runtime_error("the entry name \"" + entry.name + "\" is empty or longer than 255 characters");
        const uint64_t blocksNeeded = (entry.size + kBlockSize - 1) / kBlockSize + 1;
        if (options_.key || folders.empty() || folders.back().blocks.size() + blocksNeeded > kMaxFolderBlocks)
            StartFolder();
        if (options_.key)
            cipher_.GostInit(std::string_view(reinterpret_cast<const char*>(options_.key->data()), 32));
        files.push_back({&entry, folders.size() - 1, folderSize_});
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(nullptr, std::fclose);
        if (!entry.inMemory) {
            input.reset(std::fopen(entry.hostPath.c_str(), "rb"));
            if (!input) throw std::runtime_error("cannot open " + entry.hostPath);
        }
        uint64_t left = entry.size, read = 0;
        while (left > 0) {
            const std::size_t take = std::size_t(std::min<uint64_t>(left, kBlockSize - pending_.size()));
            const std::size_t at = pending_.size();
            pending_.resize(at + take);
            if (entry.inMemory)
                std::memcpy(&pending_[at], entry.bytes.data() + read, take);
            else if (std::fread(&pending_[at], 1, take, input.get()) != take)
                throw std::runtime_error("cannot read " + entry.hostPath + " (did it change?)");
            left -= take;
            read += take;
            folderSize_ += take;
            done += take;
            if (pending_.size() == kBlockSize) FlushBlock();
            if (progress) progress(done);
        }
        // An enciphered entry ends its folder: the reader re-keys at every entry.
        if (options_.key) FlushBlock();
    }

    void Finish() { FlushBlock(); }

private:
    void StartFolder() {
        FlushBlock();
        folders.push_back({{}, blocks.size()});
        folderSize_ = 0;
    }

    void FlushBlock() {
        if (pending_.empty()) return;
        compressed_.clear();
        if (options_.compression == Compression::Mszip)
            Deflate();
        else
            compressed_.assign(pending_.begin(), pending_.end());
        std::string sizes;
        Put16(sizes, uint32_t(compressed_.size()));
        Put16(sizes, uint32_t(pending_.size()));
        uint32_t checksum = Checksum(compressed_.data(), compressed_.size(), 0);
        checksum = Checksum(reinterpret_cast<const uint8_t*>(sizes.data()), 4, checksum);
        // Checksums cover the compressed bytes before they are enciphered: the reader deciphers first.
        if (options_.key) cipher_.GostEncrypt(compressed_.data(), compressed_.data(), compressed_.size());
        const uint64_t offset = uint64_t(std::ftell(store_));
        WriteAll(store_, compressed_.data(), compressed_.size());
        Folder& folder = folders.back();
        folder.blocks.push_back(blocks.size());
        blocks.push_back({offset, uint16_t(compressed_.size()), uint16_t(pending_.size()), checksum,
                          folderSize_ - pending_.size()});
        pending_.clear();
    }

    // MSZIP: "CK" and a deflate stream of the block alone; a block that does not shrink is stored.
    void Deflate() {
        compressed_.resize(2 + kBlockSize + 64);
        compressed_[0] = 'C';
        compressed_[1] = 'K';
        deflateReset(&zip_);
        zip_.next_in = pending_.data();
        zip_.avail_in = uInt(pending_.size());
        zip_.next_out = compressed_.data() + 2;
        zip_.avail_out = uInt(compressed_.size() - 2);
        if (deflate(&zip_, Z_FINISH) == Z_STREAM_END && zip_.total_out < pending_.size()) {
            compressed_.resize(2 + zip_.total_out);
            return;
        }
        const uint32_t length = uint32_t(pending_.size());
        compressed_.resize(2);
        const uint8_t stored[5] = {1, uint8_t(length), uint8_t(length >> 8), uint8_t(~length), uint8_t(~length >> 8)};
        compressed_.insert(compressed_.end(), stored, stored + 5);
        compressed_.insert(compressed_.end(), pending_.begin(), pending_.end());
    }

    const CabOptions& options_;
    std::FILE* store_;
    z_stream zip_{};
    package::TGost cipher_;
    std::vector<uint8_t> pending_, compressed_;
    uint64_t folderSize_ = 0;
};

// Where each file's bytes lie in the global block order: [first, last] block numbers.
struct FileSpan {
    std::size_t first, last;
};

FileSpan SpanOf(const FileRecord& file, const BlockWriter& writer) {
    const Folder& folder = writer.folders[file.folder];
    if (folder.blocks.empty()) return {folder.position, folder.position};
    auto blockAt = [&](uint64_t offset) {
        std::size_t i = 0;
        auto it = std::upper_bound(folder.blocks.begin(), folder.blocks.end(), offset,
                                   [&](uint64_t value, std::size_t block) { return value < writer.blocks[block].folderOffset; });
        i = std::size_t(it - folder.blocks.begin());
        return folder.blocks[i == 0 ? 0 : i - 1];
    };
    const uint64_t end = file.offset + file.entry->size;
    return {blockAt(file.offset), blockAt(end == file.offset ? end : end - 1)};
}

class VolumeWriter {
public:
    VolumeWriter(const BlockWriter& writer, const CabOptions& options) : writer_(writer), options_(options) {
        for (const FileRecord& file : writer.files) spans_.push_back(SpanOf(file, writer));
    }

    // The block ranges [first, end) of the volumes.
    std::vector<std::pair<std::size_t, std::size_t>> Plan() const {
        const std::size_t total = writer_.blocks.size();
        if (!options_.volumeSize) return {{0, total}};
        std::vector<std::pair<std::size_t, std::size_t>> volumes;
        std::size_t first = 0;
        do {
            const int number = int(volumes.size()) + 1;
            std::size_t end = first;
            uint64_t data = 0;
            while (end < total) {
                const uint64_t next = data + 8 + writer_.blocks[end].compressedSize;
                if (end > first && HeaderSize(first, end + 1, number) + next > options_.volumeSize) break;
                data = next;
                ++end;
            }
            volumes.push_back({first, end});
            first = end;
        } while (first < total);
        return volumes;
    }

    void Write(std::FILE* out, std::size_t first, std::size_t end, int number, int count) {
        const bool hasPrevious = number > 1, hasNext = number < count;
        const auto parts = FolderParts(first, end, number == count);
        const auto files = FilesIn(first, end, number == count);
        std::string header;
        for (uint8_t byte : package::kScrambledCabinetSignature) header += char(byte ^ package::kScrambleKey);
        const std::size_t cbCabinetAt = header.size();
        Put32(header, 0);
        Put32(header, 0);
        const std::size_t coffFilesAt = header.size();
        Put32(header, 0);
        Put32(header, 0);
        header += char(3);
        header += char(1);
        Put16(header, uint32_t(parts.size()));
        Put16(header, uint32_t(files.size()));
        Put16(header, (hasPrevious ? 1 : 0) | (hasNext ? 2 : 0));
        Put16(header, options_.setId);
        Put16(header, uint32_t(number - 1));
        for (int neighbour : {hasPrevious ? number - 1 : 0, hasNext ? number + 1 : 0}) {
            if (!neighbour) continue;
            const std::string name = options_.volumeName(neighbour);
            header += name + '\0' + name + '\0';
        }
        std::vector<std::size_t> folderAt;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            folderAt.push_back(header.size());
            Put32(header, 0);
            Put16(header, uint32_t(parts[i].end - parts[i].first));
            Put16(header, options_.compression == Compression::Mszip ? 1 : 0);
        }
        const uint32_t coffFiles = uint32_t(header.size());
        for (std::size_t index : files) {
            const FileRecord& file = writer_.files[index];
            const bool fromPrevious = spans_[index].first < first, toNext = spans_[index].last >= end;
            uint16_t folder = 0;
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (parts[i].folder == file.folder) folder = uint16_t(i);
            if (fromPrevious || toNext)
                folder = fromPrevious && toNext ? kPreviousAndNext : fromPrevious ? kFromPrevious : kToNext;
            Put32(header, uint32_t(file.entry->size));
            Put32(header, uint32_t(file.offset - chainBase_[file.folder]));
            Put16(header, folder);
            Put16(header, file.entry->date);
            Put16(header, file.entry->time);
            Put16(header, file.entry->attributes);
            header += file.entry->name + '\0';
        }
        uint64_t offset = header.size();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            header.replace(folderAt[i], 4, Le32(uint32_t(offset)));
            for (std::size_t b = parts[i].first; b < parts[i].end; ++b) offset += 8 + writer_.blocks[b].compressedSize;
        }
        if (offset > 0xFFFFFFFFull) throw std::runtime_error("a cabinet would be larger than 4 GiB");
        header.replace(cbCabinetAt, 4, Le32(uint32_t(offset)));
        header.replace(coffFilesAt, 4, Le32(coffFiles));
        WriteAll(out, header.data(), header.size());
        std::vector<uint8_t> data;
        for (const Part& part : parts)
            for (std::size_t b = part.first; b < part.end; ++b) WriteBlock(out, writer_.blocks[b], data);
    }

private:
    struct Part {
        std::size_t folder, first, end;
    };

    static std::string Le32(uint32_t value) {
        std::string out;
        Put32(out, value);
        return out;
    }

    bool Inside(std::size_t position, std::size_t first, std::size_t end, bool last) const {
        return (position >= first && position < end) || (last && position == end);
    }

    std::vector<Part> FolderParts(std::size_t first, std::size_t end, bool last) {
        std::vector<Part> parts;
        for (std::size_t f = 0; f < writer_.folders.size(); ++f) {
            const Folder& folder = writer_.folders[f];
            if (folder.blocks.empty()) {
                if (Inside(folder.position, first, end, last)) parts.push_back({f, 0, 0}), chainBase_[f] = 0;
                continue;
            }
            const std::size_t a = std::max(first, folder.blocks.front()), b = std::min(end, folder.blocks.back() + 1);
            if (a >= b) continue;
            parts.push_back({f, a, b});
            // A folder continued from the previous volume stays one folder only when a file runs across the
            // boundary; otherwise this part starts afresh (MSZIP blocks are independent of each other).
            const bool continued = a > folder.blocks.front();
            bool spanned = false;
            for (std::size_t i = 0; continued && i < writer_.files.size(); ++i)
                spanned |= writer_.files[i].folder == f && spans_[i].first < a && spans_[i].last >= a;
            if (!continued) chainBase_[f] = 0;
            else if (!spanned) chainBase_[f] = writer_.blocks[a].folderOffset;
        }
        return parts;
    }

    std::vector<std::size_t> FilesIn(std::size_t first, std::size_t end, bool last) const {
        std::vector<std::size_t> files;
        for (std::size_t i = 0; i < writer_.files.size(); ++i) {
            const FileSpan& span = spans_[i];
            const bool empty = writer_.files[i].entry->size == 0;
            if (empty ? Inside(span.first, first, end, last) || (span.first < end && span.first >= first)
                      : span.first < end && span.last >= first)
                files.push_back(i);
        }
        return files;
    }

    void WriteBlock(std::FILE* out, const Block& block, std::vector<uint8_t>& data) {
        data.resize(block.compressedSize);
        if (std::fseek(writer_.Store(), long(block.storeOffset), SEEK_SET) != 0 ||
            std::fread(data.data(), 1, data.size(), writer_.Store()) != data.size())
            throw std::runtime_error("cannot read the scratch file");
        std::string header;
        Put32(header, block.checksum);
        Put16(header, block.compressedSize);
        Put16(header, block.uncompressedSize);
        WriteAll(out, header.data(), header.size());
        WriteAll(out, data.data(), data.size());
    }

    uint64_t HeaderSize(std::size_t first, std::size_t end, int number) const {
        uint64_t size = 36 + 2 * (2 * options_.volumeName(number + 1).size() + 2);
        std::size_t folders = 0;
        for (const Folder& folder : writer_.folders)
            folders += folder.blocks.empty() || (folder.blocks.back() >= first && folder.blocks.front() < end);
        size += 8 * folders;
        for (std::size_t i = 0; i < writer_.files.size(); ++i)
            if (spans_[i].first < end && spans_[i].last >= first) size += 17 + writer_.files[i].entry->name.size();
        return size;
    }

    const BlockWriter& writer_;
    const CabOptions& options_;
    std::vector<FileSpan> spans_;
    std::map<std::size_t, uint64_t> chainBase_;
};

} // namespace

CabResult WriteCabinet(const std::vector<CabEntry>& entries, const CabOptions& options, std::FILE* out,
                       const std::function<std::FILE*(int volume)>& openVolume,
                       const std::function<void(uint64_t done)>& progress) {
    BlockWriter writer(options);
    uint64_t done = 0;
    for (const CabEntry& entry : entries) writer.Add(entry, progress, done);
    writer.Finish();
    std::fflush(writer.Store());
    VolumeWriter volumes(writer, options);
    const auto plan = volumes.Plan();
    for (std::size_t v = 0; v < plan.size(); ++v) {
        std::FILE* target = v == 0 ? out : openVolume(int(v) + 1);
        volumes.Write(target, plan[v].first, plan[v].second, int(v) + 1, int(plan.size()));
        if (v > 0 && std::fclose(target) != 0) throw std::runtime_error("cannot write a volume");
    }
    return {done, int(plan.size())};
}

} // namespace tw::pack
