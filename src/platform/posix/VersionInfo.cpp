// Version information of files on the emulated machine, read from the files themselves.
#include "platform/VersionInfo.h"

#include "platform/Files.h"
#include "platform/WinError.h"

namespace tw::platform {

namespace {

constexpr uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

class FileSource final : public ByteSource {
public:
    explicit FileSource(FileHandle& file) : file_(file) {}
    uint64_t Size() override {
        const int64_t size = file_.Size();
        return size < 0 ? 0 : uint64_t(size);
    }
    bool ReadAt(uint64_t offset, void* buffer, std::size_t size) override {
        uint32_t read = 0;
        return file_.Seek(int64_t(offset), FILE_BEGIN) == int64_t(offset) &&
               file_.Read(buffer, uint32_t(size), read) && read == size;
    }

private:
    FileHandle& file_;
};

} // namespace

bool GetFileVersionInfo(std::string_view path, FixedFileInfo& info) {
    auto file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (!file) return false;
    FileSource source(*file);
    auto found = ReadVersionResource(source);
    if (!found) return SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND), false;
    info = *found;
    return true;
}

} // namespace tw::platform
