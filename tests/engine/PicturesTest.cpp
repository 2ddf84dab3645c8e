// Bitmap and region files of the preparation screens, and the windows they give.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Pictures.h"
#include "engine/Presetup.h"
#include "platform/posix/Screen.h"
#include "support/TempMachine.h"

namespace tw::engine {
namespace {

// Stores value little-endian in the four bytes from at; the string must already reach that far,
// since indexing does not grow it.
void Put32(std::string& bytes, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

void Put16(std::string& bytes, std::size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value), bytes[at + 1] = static_cast<char>(value >> 8);
}

// A 24-bit bitmap of the size with an info header and its pixel rows.
std::string Bitmap(int32_t width, int32_t height) {
    // Rows are padded to whole 4-byte words: width 3 gives (72 + 31) / 32 * 4 = 12 bytes.
    const uint32_t stride = (uint32_t(width) * 24 + 31) / 32 * 4;
    // 54 header bytes, then one row per line of the absolute height, so a top-down bitmap gets the
    // same storage; Bitmap(3, 2) is 78 bytes with every pixel zero.
    std::string bytes(54 + stride * uint32_t(height < 0 ? -height : height), '\0');
    bytes[0] = 'B', bytes[1] = 'M';
    Put32(bytes, 2, uint32_t(bytes.size()));
    Put32(bytes, 10, 54);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, uint32_t(width));
    Put32(bytes, 22, uint32_t(height));
    Put16(bytes, 26, 1);
    Put16(bytes, 28, 24);
    return bytes;
}

std::string Region(const std::vector<TtwRect>& rects) {
    // A 32-byte header holding its size, type 1 and the rectangle count, then 16 bytes per
    // rectangle as left, top, right, bottom.
    std::string bytes(32 + 16 * rects.size(), '\0');
    Put32(bytes, 0, 32);
    Put32(bytes, 4, 1);
    Put32(bytes, 8, uint32_t(rects.size()));
    for (std::size_t i = 0; i < rects.size(); ++i) {
        Put32(bytes, 32 + 16 * i, uint32_t(rects[i].Left));
        Put32(bytes, 36 + 16 * i, uint32_t(rects[i].Top));
        Put32(bytes, 40 + 16 * i, uint32_t(rects[i].Right));
        Put32(bytes, 44 + 16 * i, uint32_t(rects[i].Bottom));
    }
    return bytes;
}

TEST(Pictures, BitmapsThatHoldTogetherAndThoseThatDoNot) {
    // Returns a copy with one field overwritten, 32 bits wide unless wide is false.
    auto with = [](std::string bytes, std::size_t at, uint32_t value, bool wide = true) {
        wide ? Put32(bytes, at, value) : Put16(bytes, at, uint16_t(value));
        return bytes;
    };
    // Of the 78 bytes of Bitmap(3, 2), keeping 60 leaves 6 of the 24 pixel bytes, and a pixel
    // offset of 4000 points past the end.
    const struct {
        const char* name;
        std::string bytes;
        bool sound;
    } cases[] = {
        {"a bitmap", Bitmap(3, 2), true},
        {"top-down rows", Bitmap(3, -2), true},
        {"with a trailer", Bitmap(3, 2) + "12345678", true},
        {"no signature", "XX" + Bitmap(3, 2).substr(2), false},
        {"truncated pixels", Bitmap(3, 2).substr(0, 60), false},
        {"truncated header", Bitmap(3, 2).substr(0, 20), false},
        {"zero width", with(Bitmap(3, 2), 18, 0), false},
        {"huge height", with(Bitmap(3, 2), 22, 0x7FFFFFFF), false},
        {"two planes", with(Bitmap(3, 2), 26, 2, false), false},
        {"7 bits a pixel", with(Bitmap(3, 2), 28, 7, false), false},
        {"pixels beyond the end", with(Bitmap(3, 2), 10, 4000), false},
        {"unknown compression", with(Bitmap(3, 2), 30, 9), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = ReadBitmap(c.bytes);
        // ASSERT ends the test at the first wrong verdict; the top-down case must still report a
        // height of 2.
        ASSERT_EQ(info.has_value(), c.sound);
        if (c.sound) {
            EXPECT_EQ(std::to_string(info->Width) + "x" + std::to_string(info->Height), "3x2");
        }
    }
}

TEST(Pictures, RegionsThatHoldTogetherAndThoseThatDoNot) {
    const std::string two = Region({{0, 0, 10, 5}, {2, 5, 8, 9}});
    EXPECT_EQ(ReadRegion(two)->Rects.size(), 2u);
    EXPECT_EQ(ReadRegion(Region({}))->Rects.size(), 0u);
    // Each damaged copy breaks one rule: 1000 rectangles claimed where two follow, a left edge
    // past the right, type 2, and a header cut to 20 bytes.
    std::string lying = two;
    Put32(lying, 8, 1000);
    std::string reversed = Region({{10, 0, 0, 5}});
    std::string otherType = two;
    Put32(otherType, 4, 2);
    for (const std::string& bytes : {lying, reversed, otherType, two.substr(0, 20)})
        EXPECT_FALSE(ReadRegion(bytes).has_value());
}

class Screens : public ::testing::Test {
protected:
    void Put(const std::string& name, const std::string& bytes) {
        test::WriteHostFile(machine.HostPath("Pkg/" + name), bytes);
    }
    std::vector<std::string> Shown() { return platform::ReadWindowTranscript(); }
    test::TempMachine machine;
};

TEST_F(Screens, TheBuiltInDialogWithoutAPictureAndThePictureWithItsRegion) {
    // With no pictures yet the built-in dialog shows, and the 40 set on it is reported when it
    // closes.
    std::filesystem::create_directories(machine.HostPath("Pkg"));
    ShowPreparationWindow("C:\\Pkg\\", PreparationTitle("setup"));
    SetPreparationProgress(40);
    ClosePreparationWindow();
    Put("presetup.bmp", Bitmap(320, 200));
    Put("presetup.rgn", Region({{0, 0, 320, 200}}));
    ShowPreparationWindow("C:\\Pkg\\", PreparationTitle("setup"));
    ClosePreparationWindow();
    // A bitmap cut to 100 bytes is refused though its region file remains, so the dialog returns.
    Put("presetup.bmp", Bitmap(320, 200).substr(0, 100));
    ShowPreparationWindow("C:\\Pkg\\", PreparationTitle("data"));
    ClosePreparationWindow();
    // The positions fit centring on a 1024x768 screen: 362 * 2 + 300 = 1024 and 327 * 2 + 114 =
    // 768.
    EXPECT_EQ(Shown(), (std::vector<std::string>{
                           "preparation: dialog \"Preparing \"setup\" package...\" 300x114 at 362,327",
                           "preparation: closed at 40%",
                           "preparation: picture 320x200 at 352,284, region of 1 rectangles",
                           "preparation: closed at 0%",
                           "preparation: dialog \"Preparing \"data\" package...\" 300x114 at 362,327",
                           "preparation: closed at 0%"}));
}

TEST_F(Screens, TheSplashWithItsTrailerAndThePreparationWindowInTheCorner) {
    std::filesystem::create_directories(machine.HostPath("Pkg"));
    // Two 32-bit values follow the pixel rows; 50% opacity is given as alpha 128, from 50 * 255 /
    // 100 = 127.5.
    std::string trailer(8, '\0');
    Put32(trailer, 0, 0);  // no minimum display time
    Put32(trailer, 4, 50); // half transparent
    Put("splash.bmp", Bitmap(100, 50) + trailer);
    Put("splash.rgn", "damaged");
    ShowSplash("C:\\Pkg\\splash.bmp");
    // Beside the splash the dialog sits at 704 + 300 = 1004 and 634 + 114 = 748, 20 pixels from
    // the right and bottom edges.
    ShowPreparationWindow("C:\\Pkg\\", PreparationTitle("setup"));
    ClosePreparationWindow();
    // A damaged splash is reported, not shown, and leaves no splash visible.
    Put("splash.bmp", "BM damaged");
    ShowSplash("C:\\Pkg\\splash.bmp");
    EXPECT_FALSE(SplashVisible());
    EXPECT_EQ(Shown(),
              (std::vector<std::string>{
                  "splash: 100x50 at 462,359, minimum 0 ms, opacity 50% (alpha 128), damaged region ignored",
                  "preparation: dialog \"Preparing \"setup\" package...\" 300x114 at 704,634",
                  "preparation: closed at 0%", "splash: closed", "splash: damaged picture, not shown"}));
}

} // namespace
} // namespace tw::engine
