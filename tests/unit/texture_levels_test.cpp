// The smaller levels of a texture, as the viewer steps through them: each
// from its own offset at its own size, whatever the other levels hold.
#include "fixtures.h"
#include "formats/miptex.h"
#include "formats/wal.h"
#include "game_files.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using fixtures::bytes;

// 16 x 8, every pixel its own index, so a level read from the wrong place shows.
fixtures::image counted() {
    fixtures::image im{16, 8, {}};
    for (int k = 0; k < 16 * 8; ++k) im.pixels.push_back(static_cast<std::uint8_t>(k));
    return im;
}

using reader = std::function<bool(formats::in_stream&, int, picture::any_image&, std::string&)>;

struct kind {
    const char* what;
    bytes file;
    std::size_t offsets; // where the four levels' offsets are in its header
    reader read;
};

std::vector<kind> kinds() {
    return {{"miptex", fixtures::miptex_lump("t", counted()), 24, formats::read_miptex_level},
            {"wal", fixtures::wal_file("t", counted()), 40, formats::read_wal_level}};
}

TEST(texture_levels, each_from_its_own_offset_at_its_own_size) {
    for (const kind& k : kinds()) {
        for (int level = 0; level < 4; ++level) {
            bytes b = k.file;
            // The other levels spoiled: only this level's bytes may be read.
            const auto at = static_cast<std::size_t>(
                fixtures::long_at(b, k.offsets + 4 * static_cast<std::size_t>(level)));
            for (int other = 0; other < 4; ++other) {
                if (other == level) continue;
                const auto o = static_cast<std::size_t>(
                    fixtures::long_at(b, k.offsets + 4 * static_cast<std::size_t>(other)));
                const std::size_t n = static_cast<std::size_t>((16 >> other) * (8 >> other));
                for (std::size_t i = 0; i < n; ++i) b[o + i] = 200;
            }
            formats::in_stream s;
            formats::open_memory(s, b.data(), b.size());
            picture::any_image im;
            std::string reason;
            ASSERT_TRUE(k.read(s, level, im, reason)) << k.what << level << reason;
            EXPECT_EQ(im.indexed.width, 16 >> level) << k.what << level;
            EXPECT_EQ(im.indexed.height, 8 >> level) << k.what << level;
            const bytes want(b.begin() + static_cast<std::ptrdiff_t>(at),
                             b.begin() +
                                 static_cast<std::ptrdiff_t>(at + im.indexed.pixels.size()));
            EXPECT_EQ(im.indexed.pixels, want) << k.what << level;
            // Level k of this texture is every (2^k)th pixel of every (2^k)th row.
            for (int y = 0; y < 8 >> level; ++y)
                for (int x = 0; x < 16 >> level; ++x)
                    EXPECT_EQ(im.indexed.pixels[static_cast<std::size_t>(y * (16 >> level) + x)],
                              ((y << level) * 16 + (x << level)))
                        << k.what << level << " " << x << "," << y;
        }
    }
}

TEST(texture_levels, what_the_file_does_not_hold) {
    for (const kind& k : kinds()) {
        // A level whose offset is past the end: its pixels are 0, as level 0's are.
        bytes b = k.file;
        fixtures::put_long(b, k.offsets + 8, 1 << 20);
        formats::in_stream s;
        formats::open_memory(s, b.data(), b.size());
        picture::any_image im;
        std::string reason;
        ASSERT_TRUE(k.read(s, 2, im, reason)) << k.what;
        EXPECT_EQ(im.indexed.pixels, bytes(8, 0)) << k.what;
        // A header cut short is no texture at all.
        const bytes short_header(b.begin(), b.begin() + 30);
        formats::open_memory(s, short_header.data(), short_header.size());
        EXPECT_FALSE(k.read(s, 1, im, reason)) << k.what;
        EXPECT_NE(reason, "") << k.what;
    }
}

} // namespace
