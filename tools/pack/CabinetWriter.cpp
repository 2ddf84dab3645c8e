// The cabinet writer. Blocks are compressed (and enciphered) into a scratch file first; then the volumes
// are laid out over the blocks and written with their headers.
#include "CabinetWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "package/CabinetSignature.h"
#include "package/Gost.h"

namespace tw::pack {

namespace {

// Uncompressed bytes per data block. A stored block is 2 + 5 + 32768 = 32775 bytes, so both sizes
// fit the 16-bit fields of Block.
constexpr uint32_t kBlockSize = 32768;
// Blocks of one folder (a folder's uncompressed data stays below 1 GiB, well inside the format's limits).
constexpr std::size_t kMaxFolderBlocks = 32767;
constexpr std::size_t kMaxNameLength = 255;
// Folder numbers written in a file record in place of a folder index, for a file whose data begins
// in an earlier volume, runs on into a later one, or both.
constexpr uint16_t kFromPrevious = 0xFFFD, kToNext = 0xFFFE, kPreviousAndNext = 0xFFFF;

// Checksum covers the compressed bytes followed by the four size bytes of the whole block.
// folderOffset lets SpanOf find the block that holds a given folder offset.
struct Block {
    uint64_t storeOffset;
    uint16_t compressedSize, uncompressedSize;
    uint32_t checksum;
    uint64_t folderOffset; // uncompressed offset of the block in its folder
};

struct Folder {
    std::vector<std::size_t> blocks; // global block numbers
    std::size_t position = 0; // global number of its first block (or of the next one, when it has none)
};

// entry points into the vector given to WriteCabinet, which must stay alive until every volume is
// written.
struct FileRecord {
    const CabEntry* entry;
    std::size_t folder;
    uint64_t offset; // in the folder's uncompressed data
};

// XORs the data as little-endian 32-bit words into sum, so calls can be chained. Leftover bytes
// are packed with the first one highest: for 3 bytes a, b, c, rest is a<<16 | b<<8 | c.
uint32_t Checksum(const uint8_t* data, std::size_t bytes, uint32_t sum) {
    for (std::size_t n = bytes / 4; n--; data += 4)
        sum ^= uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    uint32_t rest = 0;
    switch (bytes & 3) {
    case 3:
        rest |= uint32_t(*data++) << 16;
        [[fallthrough]];
    case 2:
        rest |= uint32_t(*data++) << 8;
        [[fallthrough]];
    case 1:
        rest |= *data;
    }
    return sum ^ rest;
}

// Appends the low 16 bits little-endian: 0x1234 gives the bytes 0x34 then 0x12.
void Put16(std::string& out, uint32_t value) {
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void WriteAll(std::FILE* file, const void* data, std::size_t size) {
    // A zero-size write is skipped.
    if (size && std::fwrite(data, 1, size, file) != size) throw std::runtime_error("cannot write the output");
}

// Packs the entries' bytes into blocks of up to 32 KiB in pending_, then compresses each block
// into an unnamed temporary file. It records the blocks, the folders that group them and where
// each file starts. Add must be called for every entry and then Finish, before VolumeWriter reads
// blocks, folders and files.
class BlockWriter {
public:
    BlockWriter(const CabOptions& options) : options_(options), store_(std::tmpfile()) {
        if (!store_) throw std::runtime_error("cannot create a scratch file");
        // A window of -15 gives a raw deflate stream with no zlib header or trailer, as MSZIP
        // expects after its "CK" bytes.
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
            throw std::runtime_error("the entry name \"" + entry.name +
                                     "\" is empty or longer than 255 characters");
        // One block more than the entry fills by itself, since its bytes may start in a block
        // already partly filled. For example, 70000 bytes gives 3 + 1 = 4.
        const uint64_t blocksNeeded = (entry.size + kBlockSize - 1) / kBlockSize + 1;
        if (OwnFolders() || folders.empty() || folders.back().blocks.size() + blocksNeeded > kMaxFolderBlocks)
            StartFolder();
        // The record's offset is the folder's size before this entry's bytes are added, which is
        // where the entry begins in the folder.
        files.push_back({&entry, folders.size() - 1, folderSize_});
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> input(nullptr, std::fclose);
        if (!entry.inMemory) {
            input.reset(std::fopen(entry.hostPath.c_str(), "rb"));
            if (!input) throw std::runtime_error("cannot open " + entry.hostPath);
        }
        uint64_t left = entry.size, read = 0;
        while (left > 0) {
            // Takes only as much as fits in the pending block. With 30000 bytes pending and 10000
            // left, 2768 bytes complete and flush the block, and the next pass takes the remaining
            // 7232.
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
        // With one folder per entry, the last partial block is flushed now so that the next
        // entry's bytes never share it.
        if (OwnFolders()) FlushBlock();
    }

    void Finish() { FlushBlock(); }

private:
    // Every entry in a folder of its own: enciphered, because the reader re-keys at every entry; split into
    // volumes, because a folder continued in the next volume must hold only the entries continued there.
    bool OwnFolders() const { return options_.key || options_.volumeSize; }

    void StartFolder() {
        // Pending bytes are flushed first so they belong to the folder being closed. position is
        // the global number of the next block to be written.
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
        // The sizes go into the checksum after the data, in the same byte order as in the block
        // header that WritePart writes.
        std::string sizes;
        Put16(sizes, uint32_t(compressed_.size()));
        Put16(sizes, uint32_t(pending_.size()));
        uint32_t checksum = Checksum(compressed_.data(), compressed_.size(), 0);
        checksum = Checksum(reinterpret_cast<const uint8_t*>(sizes.data()), 4, checksum);
        // The scratch file is only appended to, so the current position is where this block
        // starts.
        const uint64_t offset = uint64_t(std::ftell(store_));
        WriteAll(store_, compressed_.data(), compressed_.size());
        Folder& folder = folders.back();
        folder.blocks.push_back(blocks.size());
        // folderSize_ already counts the pending bytes, so the block's folder offset is
        // folderSize_ minus them. For example, 40000 − 7232 = 32768.
        blocks.push_back({offset, uint16_t(compressed_.size()), uint16_t(pending_.size()), checksum,
                          folderSize_ - pending_.size()});
        pending_.clear();
    }

    // MSZIP: "CK" and a deflate stream of the block alone; a block that does not shrink is stored.
    void Deflate() {
        // Leaves room for output a little larger than the input. A result that is not smaller than
        // the input is replaced below anyway.
        compressed_.resize(2 + kBlockSize + 64);
        compressed_[0] = 'C';
        compressed_[1] = 'K';
        // Each block is a deflate stream of its own, so the stream is reset. deflateReset also
        // zeroes total_out, which is read below.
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
        // A stored deflate block is the byte 1 (the final block, no compression), then LEN and its
        // one's complement NLEN, each little-endian, then the raw bytes.
        const uint8_t stored[5] = {1, uint8_t(length), uint8_t(length >> 8), uint8_t(~length),
                                   uint8_t(~length >> 8)};
        compressed_.insert(compressed_.end(), stored, stored + 5);
        compressed_.insert(compressed_.end(), pending_.begin(), pending_.end());
    }

    const CabOptions& options_;
    std::FILE* store_;
    z_stream zip_{};
    std::vector<uint8_t> pending_, compressed_;
    uint64_t folderSize_ = 0;
};

// Where each file's bytes lie in the global block order: [first, last] block numbers.
struct FileSpan {
    std::size_t first, last;
};

// For an entry in a block-less folder, both ends are the folder's position.
FileSpan SpanOf(const FileRecord& file, const BlockWriter& writer) {
    const Folder& folder = writer.folders[file.folder];
    if (folder.blocks.empty()) return {folder.position, folder.position};
    // upper_bound finds the first block starting after offset, so the block before it holds
    // offset. With folder offsets 0, 32768 and 65536, offset 40000 gives block 1.
    auto blockAt = [&](uint64_t offset) {
        auto it = std::upper_bound(
            folder.blocks.begin(), folder.blocks.end(), offset,
            [&](uint64_t value, std::size_t block) { return value < writer.blocks[block].folderOffset; });
        const std::size_t i = std::size_t(it - folder.blocks.begin());
        return folder.blocks[i == 0 ? 0 : i - 1];
    };
    const uint64_t end = file.offset + file.entry->size;
    // The span ends at the block with the file's last byte. An empty file uses its own offset, so
    // both ends name one block.
    return {blockAt(file.offset), blockAt(end == file.offset ? end : end - 1)};
}

// A piece of a block in a volume: the whole block, or one side of a block split between two volumes.
struct Part {
    // The byte range [from, to) of the block's compressed data.
    std::size_t block;
    uint32_t from, to;
};

struct Volume {
    std::vector<Part> parts;
    std::vector<std::size_t> emptyFolders; // folders without data blocks (empty entries only)
};

// Lays the blocks out over volumes and writes them. A folder that runs on into the next volume always ends
// there with a split block, as readers of cabinet sets expect; an enciphered block is split at a multiple
// of 8 bytes, so that deciphering its two parts one after the other equals deciphering it whole.
class VolumeWriter {
public:
    // Builds each file's span and, for every block, the list of files whose bytes it holds. Plan
    // uses these lists to count file records as blocks enter a volume.
    VolumeWriter(const BlockWriter& writer, const CabOptions& options)
        : writer_(writer), options_(options), filesOfBlock_(writer.blocks.size()) {
        for (std::size_t i = 0; i < writer.files.size(); ++i) {
            spans_.push_back(SpanOf(writer.files[i], writer));
            if (writer.folders[writer.files[i].folder].blocks.empty()) continue;
            for (std::size_t b = spans_[i].first; b <= spans_[i].last; ++b) filesOfBlock_[b].push_back(i);
        }
    }

    std::vector<Volume> Plan() const {
        std::vector<Volume> volumes(1);
        const std::size_t total = writer_.blocks.size();
        // Room kept free so that a split always leaves a part of at least 8 bytes within the size.
        constexpr uint64_t kSlack = 64;
        // A volumeSize of 0 means a single volume with no limit.
        const uint64_t capacity = options_.volumeSize ? options_.volumeSize - kSlack : UINT64_MAX;
        uint64_t used = FixedHeaderSize();
        // For each file, the volume whose size already counts its record. A file whose blocks
        // cross into a new volume is counted again there, because the new volume lists it too.
        std::vector<std::size_t> countedIn(writer_.files.size(), SIZE_MAX);
        std::size_t lastFolder = SIZE_MAX;
        for (std::size_t b = 0; b < total; ++b) {
            const uint32_t size = writer_.blocks[b].compressedSize;
            uint32_t from = 0;
            while (from < size) {
                Volume& volume = volumes.back();
                const std::size_t index = volumes.size() - 1;
                uint64_t growth = 0;
                // Header space this block adds: 8 bytes for a new folder entry, and 16 fixed bytes
                // plus the name and its NUL for each file record not yet counted in this volume.
                if (FolderOfBlock(b) != lastFolder) growth += 8;
                for (std::size_t file : filesOfBlock_[b])
                    if (countedIn[file] != index) growth += 17 + writer_.files[file].entry->name.size();
                const uint64_t room = capacity > used + growth ? capacity - used - growth : 0;
                const uint32_t left = size - from;
                const bool startsFolder = from == 0 && FolderOfBlock(b) != lastFolder;
                // A folder that would not fit starts in a fresh volume instead of being split.
                // This is done only when the volume already holds data, so an empty volume always
                // takes something.
                if (8 + uint64_t(left) > room && !volume.parts.empty() && startsFolder) {
                    volumes.emplace_back(); // a new folder starts in the next volume; nothing is split
                    used = FixedHeaderSize();
                    lastFolder = SIZE_MAX;
                    continue;
                }
                uint32_t take = left;
                // Otherwise the block is split, keeping its 8-byte header. With room 1003, take is
                // 995, and 992 when enciphered. At least 8 bytes are taken, so the loop always
                // moves on.
                if (8 + uint64_t(left) > room) {
                    take = uint32_t(std::max<uint64_t>(room > 8 ? room - 8 : 0, 8));
                    if (options_.key) take = std::max<uint32_t>(take / 8 * 8, 8);
                    take = std::min(take, left);
                }
                volume.parts.push_back({b, from, from + take});
                used += growth + 8 + take;
                for (std::size_t file : filesOfBlock_[b]) countedIn[file] = index;
                lastFolder = FolderOfBlock(b);
                from += take;
                // A split block always ends the volume, and its rest opens the next one.
                // lastFolder is reset so the new volume counts a folder entry again.
                if (from < size) {
                    volumes.emplace_back();
                    used = FixedHeaderSize();
                    lastFolder = SIZE_MAX;
                }
            }
        }
        // Folders without blocks go with the volume of the block that follows them.
        for (std::size_t f = 0; f < writer_.folders.size(); ++f) {
            if (!writer_.folders[f].blocks.empty()) continue;
            // The folder goes with the earliest volume holding the start of the block at its
            // position. When no block follows it, it goes with the last volume.
            std::size_t target = volumes.size() - 1;
            for (std::size_t v = 0; v < volumes.size(); ++v)
                for (const Part& part : volumes[v].parts)
                    if (part.block == writer_.folders[f].position && part.from == 0)
                        target = std::min(target, v);
            volumes[target].emptyFolders.push_back(f);
        }
        return volumes;
    }

    void Write(std::FILE* out, const std::vector<Volume>& plan, std::size_t index) {
        const Volume& volume = plan[index];
        const int number = int(index) + 1, count = int(plan.size());
        // The folders of this volume in order, with their parts.
        std::map<std::size_t, std::vector<const Part*>> folders;
        // operator[] inserts an empty part list, so a block-less folder still gets a folder entry.
        for (std::size_t f : volume.emptyFolders) folders[f];
        for (const Part& part : volume.parts) folders[FolderOfBlock(part.block)].push_back(&part);
        std::map<std::size_t, uint16_t> localIndex;
        for (const auto& [folder, parts] : folders) localIndex.emplace(folder, uint16_t(localIndex.size()));
        std::vector<std::size_t> files;
        for (std::size_t i = 0; i < writer_.files.size(); ++i)
            if (Contains(volume, i)) files.push_back(i);

        const std::array<uint8_t, 8> signature = package::CabinetSignature();
        // The placeholders for the cabinet size and the file table offset are filled in once the
        // header is complete.
        std::string header(signature.begin(), signature.end());
        const std::size_t cbCabinetAt = header.size();
        Put32(header, 0);
        Put32(header, 0);
        const std::size_t coffFilesAt = header.size();
        Put32(header, 0);
        Put32(header, 0);
        header += char(3);
        header += char(1);
        Put16(header, uint32_t(folders.size()));
        Put16(header, uint32_t(files.size()));
        // Flag 1 is set when a previous volume exists, flag 2 when a next one does.
        Put16(header, (number > 1 ? 1 : 0) | (number < count ? 2 : 0));
        Put16(header, options_.setId);
        Put16(header, uint32_t(number - 1));
        // Each neighbour's name is written twice, each followed by a NUL. FixedHeaderSize reserves
        // room for two such pairs, sized from volume 1's name.
        for (int neighbour : {number - 1, number + 1}) {
            if (neighbour < 1 || neighbour > count) continue;
            const std::string name = options_.volumeName(neighbour);
            header += name + '\0' + name + '\0';
        }
        std::vector<std::size_t> folderAt;
        for (const auto& [folder, parts] : folders) {
            folderAt.push_back(header.size());
            Put32(header, 0);
            // The folder entry's block count is the number of parts in this volume, so a split
            // block counts once on each side.
            Put16(header, uint32_t(parts.size()));
            Put16(header, options_.compression == Compression::Mszip ? 1 : 0);
        }
        const uint32_t coffFiles = uint32_t(header.size());
        const Part* first = volume.parts.empty() ? nullptr : &volume.parts.front();
        const Part* last = volume.parts.empty() ? nullptr : &volume.parts.back();
        for (std::size_t i : files) {
            const FileRecord& file = writer_.files[i];
            const bool hasBlocks = !writer_.folders[file.folder].blocks.empty();
            // A file continues from an earlier volume if its first block lies before this volume's
            // first part, or is that part split after its start. toNext applies the same test to
            // the last part.
            const bool fromPrevious =
                hasBlocks && first &&
                (spans_[i].first < first->block || (spans_[i].first == first->block && first->from > 0));
            const bool toNext = hasBlocks && last &&
                                (spans_[i].last > last->block ||
                                 (spans_[i].last == last->block && last->to < BlockSize(last->block)));
            uint16_t folder = localIndex[file.folder];
            if (fromPrevious || toNext)
                folder = fromPrevious && toNext ? kPreviousAndNext : fromPrevious ? kFromPrevious : kToNext;
            Put32(header, uint32_t(file.entry->size));
            Put32(header, uint32_t(file.offset));
            Put16(header, folder);
            Put16(header, file.entry->date);
            Put16(header, file.entry->time);
            Put16(header, file.entry->attributes);
            header += file.entry->name + '\0';
        }
        uint64_t offset = header.size();
        std::size_t f = 0;
        for (const auto& [folder, parts] : folders) {
            // Data blocks start right after the header. Each folder's entry gets the offset of its
            // first part, and every part adds its 8-byte header and its length.
            const std::string start = Le32(uint32_t(offset));
            header.replace(folderAt[f++], 4, start);
            for (const Part* part : parts) offset += 8 + part->to - part->from;
        }
        if (offset > 0xFFFFFFFFull) throw std::runtime_error("a cabinet would be larger than 4 GiB");
        header.replace(cbCabinetAt, 4, Le32(uint32_t(offset)));
        header.replace(coffFilesAt, 4, Le32(coffFiles));
        WriteAll(out, header.data(), header.size());
        for (const Part& part : volume.parts) WritePart(out, part);
    }

private:
    static std::string Le32(uint32_t value) {
        std::string out;
        Put32(out, value);
        return out;
    }

    uint64_t FixedHeaderSize() const { return 36 + 2 * (2 * options_.volumeName(1).size() + 8); }
    // at() throws for a block number outside every folder.
    std::size_t FolderOfBlock(std::size_t block) const { return blockFolder_.at(block); }
    uint32_t BlockSize(std::size_t block) const { return writer_.blocks[block].compressedSize; }

    bool Contains(const Volume& volume, std::size_t file) const {
        if (writer_.folders[writer_.files[file].folder].blocks.empty())
            return std::find(volume.emptyFolders.begin(), volume.emptyFolders.end(),
                             writer_.files[file].folder) != volume.emptyFolders.end();
        for (const Part& part : volume.parts)
            if (part.block >= spans_[file].first && part.block <= spans_[file].last) return true;
        return false;
    }

    // Writes one part's 8-byte header and bytes, reading the whole compressed block back from the
    // scratch file.
    void WritePart(std::FILE* out, const Part& part) {
        const Block& block = writer_.blocks[part.block];
        data_.resize(block.compressedSize);
        if (std::fseek(writer_.Store(), long(block.storeOffset), SEEK_SET) != 0 ||
            std::fread(data_.data(), 1, data_.size(), writer_.Store()) != data_.size())
            throw std::runtime_error("cannot read the scratch file");
        uint8_t* bytes = data_.data() + part.from;
        const uint32_t length = part.to - part.from;
        const bool whole = part.from == 0 && part.to == block.compressedSize;
        std::string sizes;
        Put16(sizes, length);
        // Only the part that ends a block carries its uncompressed size; an earlier part of a
        // split block carries 0.
        Put16(sizes, part.to == block.compressedSize ? block.uncompressedSize : 0);
        // Checksums cover the compressed bytes before they are enciphered: the reader deciphers first.
        uint32_t checksum = block.checksum;
        // A whole block reuses the checksum from FlushBlock. A part gets one over its own bytes
        // and sizes.
        if (!whole)
            checksum =
                Checksum(reinterpret_cast<const uint8_t*>(sizes.data()), 4, Checksum(bytes, length, 0));
        if (options_.key) {
            const Folder& folder = writer_.folders[FolderOfBlock(part.block)];
            // The cipher is keyed again only at the start of a folder's first block and otherwise
            // runs on across blocks and parts. Volumes must therefore be written in order, so the
            // second part of a split block continues the cipher state from the first.
            if (part.from == 0 && folder.blocks.front() == part.block)
                cipher_.GostInit(std::string_view(reinterpret_cast<const char*>(options_.key->data()), 32));
            cipher_.GostEncrypt(bytes, bytes, length);
        }
        std::string header;
        Put32(header, checksum);
        header += sizes;
        WriteAll(out, header.data(), header.size());
        WriteAll(out, bytes, length);
    }

    const BlockWriter& writer_;
    const CabOptions& options_;
    std::vector<FileSpan> spans_;
    std::vector<std::vector<std::size_t>> filesOfBlock_;
    // Maps each global block number to its folder. The initializer reads writer_, which works
    // because writer_ is declared, and so initialized, earlier.
    std::map<std::size_t, std::size_t> blockFolder_ = [this] {
        std::map<std::size_t, std::size_t> map;
        for (std::size_t f = 0; f < writer_.folders.size(); ++f)
            for (std::size_t b : writer_.folders[f].blocks) map[b] = f;
        return map;
    }();
    package::TGost cipher_;
    std::vector<uint8_t> data_;
};

} // namespace

// Packs all entries into the scratch file, plans the volumes, then writes them in order. Volume 1
// goes to out, which the caller keeps. Each later volume is opened through openVolume with its
// 1-based number and closed here. Returns the uncompressed bytes read and the number of volumes.
CabResult WriteCabinet(const std::vector<CabEntry>& entries, const CabOptions& options, std::FILE* out,
                       const std::function<std::FILE*(int volume)>& openVolume,
                       const std::function<void(uint64_t done)>& progress) {
    BlockWriter writer(options);
    uint64_t done = 0;
    for (const CabEntry& entry : entries) writer.Add(entry, progress, done);
    writer.Finish();
    // Flushes the scratch file's buffered writes before WritePart seeks in it and reads back.
    std::fflush(writer.Store());
    VolumeWriter volumes(writer, options);
    const std::vector<Volume> plan = volumes.Plan();
    for (std::size_t v = 0; v < plan.size(); ++v) {
        std::FILE* target = v == 0 ? out : openVolume(int(v) + 1);
        volumes.Write(target, plan, v);
        if (v > 0 && std::fclose(target) != 0) throw std::runtime_error("cannot write a volume");
    }
    return {done, int(plan.size())};
}

} // namespace tw::pack
