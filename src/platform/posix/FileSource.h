// Random access to an open file of the machine, for the readers of program files and type libraries.
#pragma once

#include "platform/Files.h"
#include "platform/VersionInfo.h"

namespace tw::platform::posix {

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

} // namespace tw::platform::posix
