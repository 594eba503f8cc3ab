// The fix's pixel loops: every byte through the table, whatever the length
// (the vector loops take 32 bytes at a time and leave a tail), and for two
// buffers that are mostly alike, each byte through the table whether or not
// its twin matches.
#include "colour/fix.h"
#include "menu/operations.h"
#include "menu/screen.h"
#include "picture/picture.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using bytes = std::vector<std::uint8_t>;

bytes random_bytes(std::mt19937& rng, std::size_t n) {
    bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

bytes through(const std::uint8_t* table, bytes b) {
    for (auto& v : b) v = table[v];
    return b;
}

const std::size_t lengths[] = {0, 1, 7, 31, 32, 33, 63, 255, 256, 1023, 1024, 1025, 64007};

} // namespace

TEST(remap, every_byte_value_at_every_length_in_either_loop) {
    std::mt19937 rng(3);
    std::uint8_t table[256];
    for (auto& v : table) v = static_cast<std::uint8_t>(rng());
    for (std::size_t n : lengths)
        for (auto loop : {colour::remap_pixels, colour::remap_plain}) {
            bytes pixels = random_bytes(rng, n);
            for (std::size_t k = 0; k < n && k < 256; ++k) pixels[k] = static_cast<std::uint8_t>(k);
            const bytes want = through(table, pixels);
            loop(table, pixels.data(), n);
            ASSERT_EQ(pixels, want)
                << n << " bytes, " << (loop == colour::remap_plain ? "plain" : "");
        }
}

TEST(remap, both_buffers_whether_alike_or_not) {
    std::mt19937 rng(4);
    std::uint8_t table[256];
    for (auto& v : table) v = static_cast<std::uint8_t>(rng());
    // How the copy differs: not at all, one byte here and there (in a block
    // otherwise alike, and in the tail), or everywhere.
    enum { alike, few, all };
    for (std::size_t n : lengths)
        for (int kind : {alike, few, all}) {
            bytes pixels = random_bytes(rng, n), copy = pixels;
            if (kind == all) copy = random_bytes(rng, n);
            if (kind == few)
                for (std::size_t k = 5; k < n; k += 97) copy[k] ^= 0x40;
            if (kind == few && n) copy[n - 1] ^= 1;
            const bytes want = through(table, pixels), want_copy = through(table, copy);
            colour::remap_both(table, pixels.data(), copy.data(), n);
            ASSERT_EQ(pixels, want) << n << " bytes, kind " << kind;
            ASSERT_EQ(copy, want_copy) << n << " bytes, kind " << kind;
        }
}

// The case F meets: a 320 x 200 picture shown whole on the screen, with a
// few bytes of the screen drawn over.
TEST(remap, the_menu_fixes_a_screen_showing_the_picture) {
    std::mt19937 rng(8);
    for (auto* t : {menu::red_table, menu::green_table, menu::blue_table})
        for (int k = 0; k < 512; ++k) t[k] = static_cast<std::uint8_t>(rng() % 64);
    picture::resize(menu::current, 320, 200);
    for (auto& b : menu::current.pixels) b = static_cast<std::uint8_t>(rng());
    std::copy(menu::current.pixels.begin(), menu::current.pixels.end(),
              menu::frame_buffer);
    for (int o = 100; o < menu::visible_size; o += 3001) menu::frame_buffer[o] ^= 0x81;
    const bytes pixels = menu::current.pixels;
    const bytes screen(menu::frame_buffer, menu::frame_buffer + 65536);
    menu::fix_palette();
    for (int o = 0; o < menu::visible_size; ++o) {
        ASSERT_EQ(menu::current.pixels[static_cast<std::size_t>(o)],
                  menu::remap_table[pixels[static_cast<std::size_t>(o)]])
            << o;
        ASSERT_EQ(menu::frame_buffer[o],
                  menu::remap_table[screen[static_cast<std::size_t>(o)]])
            << o;
    }
    for (int o = menu::visible_size; o < 65536; ++o)
        ASSERT_EQ(menu::frame_buffer[o], screen[static_cast<std::size_t>(o)]) << o;
    picture::resize(menu::current, 0, 0);
}
