// File and folder services.
#include "system/nvFileUtils.h"

namespace tw::system {

std::string ReadTextLine(platform::FileHandle& file) {
    constexpr uint32_t kPiece = 100;
    std::string line;
    char piece[kPiece];
    uint32_t read = 0;
    while (file.Read(piece, kPiece, read) && read > 0) {
        std::string_view text(piece, read);
        const auto cr = text.find('\r');
        for (char c : text.substr(0, cr))
            if (c != '\n') line += c;
        if (cr != std::string_view::npos) {
            file.Seek(static_cast<int64_t>(cr) + 1 - static_cast<int64_t>(read), platform::FILE_CURRENT);
            break;
        }
    }
    return line;
}

bool WriteTextLine(platform::FileHandle& file, const std::string& text) {
    const std::string line = text + "\r\n";
    uint32_t written = 0;
    return file.Write(line.data(), static_cast<uint32_t>(line.size()), written) && written == line.size();
}

bool AtEndOfFile(platform::FileHandle& file) {
    const int64_t position = file.Seek(0, platform::FILE_CURRENT);
    return position < 0 || position >= file.Size();
}

} // namespace tw::system
