/*
 * Checks how graphics mode is entered and how the frame buffer and the emulated VGA palette
 * behave. enter_graphics reads quakepal.pal from the scratch folder, fills the three colour tables
 * and sends the levels through the ports, so the tests put the file there first and call
 * leave_graphics afterwards. The frame buffer, the tables, the palette registers and the port log
 * are shared between tests, so each test sets what it depends on.
 */
#include "menu/operations.h"
#include "menu/screen.h"
#include "picture/window.h"
#include "platform/vga.h"
#include "scratch.h"

#include <cstring>

using namespace menu;
using namespace picture;
using fixtures::bytes;
using picture_store = in_scratch_folder;

namespace {
// The log outlives a test, so it has to be cleared before a recording starts.
std::vector<std::pair<int, int>> port_writes;
void record(std::uint16_t port, std::uint8_t value) { port_writes.emplace_back(port, value); }
} // namespace

TEST_F(picture_store, enter_graphics_clears_the_window_and_loads_the_last_768_bytes) {
    struct {
        std::size_t size;
        int skipped;
    } cases[] = {{768, 0}, {800, 32}};
    // In the 800-byte file the palette starts at byte 32, so colour 0 is 97, 100, 103.
    // Neighbouring bytes differ by 3, so a start that is off by one shows.
    for (auto c : cases) {
        bytes pal(c.size);
        for (std::size_t i = 0; i < c.size; ++i) pal[i] = static_cast<std::uint8_t>(i * 3 + 1);
        put("quakepal.pal", pal);
        std::memset(frame_buffer, 9, sizeof frame_buffer);
        menu::enter_graphics();
        for (int o = 0; o < 65536; ++o) ASSERT_EQ(frame_buffer[o], 0);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(red_table[i], pal[c.skipped + 3 * i]);
            ASSERT_EQ(green_table[i], pal[c.skipped + 3 * i + 1]);
            ASSERT_EQ(blue_table[i], pal[c.skipped + 3 * i + 2]);
            // The registers keep six bits.
            ASSERT_EQ(platform::vga::dac_level(i, 0), pal[c.skipped + 3 * i] & 63);
        }
        leave_graphics();
    }
}

TEST_F(picture_store, a_short_or_missing_palette_reads_as_255) {
    for (bool present : {true, false}) {
        if (present)
            put("quakepal.pal", bytes(767, 1));
        else
            std::filesystem::remove("quakepal.pal");
        menu::enter_graphics();
        // The AND is 255 only when all three levels are.
        for (int i = 0; i < 256; ++i) ASSERT_EQ(red_table[i] & green_table[i] & blue_table[i], 255);
        EXPECT_EQ(platform::vga::dac_level(17, 2), 63);
        leave_graphics();
    }
}

TEST_F(picture_store, the_palette_goes_through_the_ports_mask_index_then_three_levels) {
    bytes pal(768);
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<std::uint8_t>(i % 64);
    put("quakepal.pal", pal);
    port_writes.clear();
    // The hook is set around enter_graphics alone, so port writes made by leave_graphics stay out
    // of the count.
    platform::vga::port_trace = record;
    menu::enter_graphics();
    platform::vga::port_trace = nullptr;
    leave_graphics();
    // Five writes for each colour: mask, index, red, green, blue. The levels stay below 64, so the
    // registers' six bits lose nothing; colour 21 sends 63, 0, 1.
    ASSERT_EQ(port_writes.size(), 256u * 5);
    for (int i = 0; i < 256; ++i) {
        std::vector<std::pair<int, int>> want = {{0x3C6, 0xFF},
                                                 {0x3C8, i},
                                                 {0x3C9, pal[3 * i]},
                                                 {0x3C9, pal[3 * i + 1]},
                                                 {0x3C9, pal[3 * i + 2]}};
        ASSERT_EQ(std::vector(port_writes.begin() + 5 * i, port_writes.begin() + 5 * i + 5), want)
            << i;
    }
}

TEST(vga, the_dac_steps_through_entries_and_the_mask_picks_the_colour_shown) {
    using namespace platform::vga;
    out(0x3C8, 254);
    // Three levels fill an entry and the index then steps on: 1, 2, 3 go to 254, 4, 5, 6 to 255,
    // and 70 to the red of entry 0.
    for (int v : {1, 2, 3, 4, 5, 6, 70}) out(0x3C9, static_cast<std::uint8_t>(v));
    EXPECT_EQ(dac_level(254, 2), 3);
    EXPECT_EQ(dac_level(255, 0), 4);
    EXPECT_EQ(dac_level(0, 0), 70 & 63); // the index wraps after 255
    // The lone 70 left entry 0 waiting for its green; writing the index starts again at red.
    out(0x3C8, 0);
    out(0x3C9, 63), out(0x3C9, 0), out(0x3C9, 32);
    out(0x3C6, 0x00);
    frame_buffer[0] = 200;
    std::uint8_t rgb[320 * 200 * 3];
    screen_rgb(rgb);
    EXPECT_EQ(rgb[0], 255); // 63 widened; every index shows colour 0 under mask 0
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 130); // 32 widened: (32 << 2) | (32 >> 4)
    // The mask is shared state: left at 0, it would show every pixel as colour 0 in later tests.
    out(0x3C6, 0xFF);
}

TEST(picture, clearing_leaves_what_is_past_the_visible_screen) {
    std::memset(frame_buffer, 5, sizeof frame_buffer);
    clear_frame_buffer();
    for (int o = 0; o < visible_size; ++o) ASSERT_EQ(frame_buffer[o], 0);
    for (int o = visible_size; o < 65536; ++o) ASSERT_EQ(frame_buffer[o], 5);
}

TEST(picture, offsets_wrap_at_16_bits) {
    EXPECT_EQ(offset_of(0, 325), 325);
    // 204 * 320 + 256 is 65536, one past the last offset, so it wraps to 0; 1024 * 320 is five
    // times 65536 and leaves just the column.
    EXPECT_EQ(offset_of(204, 256), 0);
    EXPECT_EQ(offset_of(1024, 7), 7);
    std::uint8_t src[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Six bytes fit at 65530 to 65535; the other four wrap to offsets 0 to 3.
    store_bytes(frame_buffer, 65530, src, 10);
    EXPECT_EQ(frame_buffer[65535], 6);
    EXPECT_EQ(frame_buffer[3], 10);
}
