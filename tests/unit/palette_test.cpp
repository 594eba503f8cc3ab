// The palette forms on bytes in memory: text as other programs write it
// (comments, names after a colour, CR LF), and the levels each form keeps.
#include "formats/palette.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

formats::any_palette read(const std::string& bytes, const std::string& name = "p", int levels = 0) {
    formats::in_stream s;
    formats::open_memory(s, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    formats::any_palette p;
    formats::read_any_palette(s, name, levels, p);
    return p;
}

std::string first_colours(const formats::any_palette& p, int n) {
    std::string out;
    for (int k = 0; k < 3 * n; ++k) out += std::to_string(p.levels[k]) + " ";
    return out;
}

TEST(PaletteText, GimpAsSavedElsewhere) {
    const auto p = read("GIMP Palette\r\nName: Mod colours\r\nColumns: 4\r\nNew-Field: x\r\n"
                        "# made by hand\r\n"
                        "  1\t2   3 Dark red, almost\r\n\r\n255 128 0\r\n");
    ASSERT_EQ(p.refusal, "");
    EXPECT_EQ(p.form, formats::palette_form::gpl);
    EXPECT_EQ(p.colours, 2);
    EXPECT_EQ(first_colours(p, 3), "1 2 3 255 128 0 0 0 0 ");
}

TEST(PaletteText, JascTakesTheColoursItCounts) {
    const auto p = read("JASC-PAL\n0100\n2\n10 20 30\n40 50 60\n");
    ASSERT_EQ(p.refusal, "");
    EXPECT_EQ(p.colours, 2);
    EXPECT_EQ(first_colours(p, 2), "10 20 30 40 50 60 ");
    // a colour with a name after it isn't JASC's; nor is a level past 255
    EXPECT_NE(read("JASC-PAL\n0100\n1\n10 20 30 red\n").refusal, "");
    EXPECT_NE(read("JASC-PAL\n0100\n1\n10 20 256\n").refusal, "");
}

TEST(PaletteRaw, LevelsGuessedOrTold) {
    std::string six(768, '\0'), eight(768, '\0');
    six[5] = 63;
    eight[5] = 64;
    EXPECT_FALSE(read(six).eight_bit);
    EXPECT_TRUE(read(six, "p", 8).eight_bit);
    EXPECT_TRUE(read(eight).eight_bit);
    EXPECT_NE(read(eight, "p", 6).refusal, "");
    // 768 bytes named .act are an Adobe table: 8-bit whatever their levels
    EXPECT_EQ(read(six, "x.ACT").form, formats::palette_form::act);
    EXPECT_TRUE(read(six, "x.act").eight_bit);
}

TEST(PaletteLevels, MultiplesOfFourSettleAsSixBit) {
    formats::any_palette p;
    for (int k = 0; k < 768; ++k) p.levels[k] = static_cast<std::uint8_t>((k % 64) * 4);
    formats::settle_levels(p);
    EXPECT_FALSE(p.eight_bit);
    EXPECT_EQ(p.levels[63], 63);
    p.eight_bit = true;
    p.levels[0] = 1;
    formats::settle_levels(p);
    EXPECT_TRUE(p.eight_bit);
}

TEST(PaletteWrite, SixBitWidenedAndEightNarrowed) {
    std::uint8_t levels[768] = {};
    levels[0] = 63;
    levels[1] = 1;
    std::vector<std::uint8_t> out;
    formats::out_stream s;
    formats::create_memory(s, out);
    ASSERT_TRUE(formats::write_any_palette(s, formats::palette_output::raw8, levels, false, "x"));
    ASSERT_TRUE(formats::commit(s));
    ASSERT_EQ(out.size(), 768u);
    EXPECT_EQ(out[0], 252);
    EXPECT_EQ(out[1], 4);
    const std::vector<std::uint8_t> eight = out;
    formats::create_memory(s, out);
    ASSERT_TRUE(
        formats::write_any_palette(s, formats::palette_output::raw6, eight.data(), true, "x"));
    ASSERT_TRUE(formats::commit(s));
    EXPECT_EQ(out[0], 63);
    EXPECT_EQ(out[1], 1);
}

} // namespace

namespace {

// Bytes of every kind behind each form's first bytes: whatever they are, the
// reader answers a refusal or a palette of at most 256 colours, black past
// them, and reads nothing outside the stream (the sanitizer tree sees to that).
TEST(PaletteAnyBytes, APaletteOrARefusal) {
    const std::string starts[] = {"",
                                  "GIMP Palette\n",
                                  "JASC-PAL\r\n0100\r\n",
                                  "JASC-PAL\n0100\n300\n",
                                  std::string("\x89PNG\r\n\x1a\n", 8),
                                  std::string("\x0a\x05\x01\x08", 4),
                                  "PACK"};
    std::uint32_t seed = 1;
    for (const std::string& start : starts)
        for (std::size_t size : {0u, 5u, 767u, 768u, 772u, 900u, 1700u}) {
            std::string bytes = start;
            while (bytes.size() < size) {
                seed = seed * 1103515245u + 12345u;
                const char text[] = "0123456789 \n\r\t#";
                bytes += (seed >> 16) % 3 ? text[(seed >> 8) % 16]
                                          : static_cast<char>((seed >> 8) & 0xFF);
            }
            const auto p = read(bytes, "x.act");
            EXPECT_LE(p.colours, 256);
            if (!p.refusal.empty()) continue;
            // taken: black past the colours it has
            for (int k = 3 * p.colours; k < 768; ++k) ASSERT_EQ(p.levels[k], 0) << start << size;
        }
}

} // namespace
