// Keys without a character code, as the program gets them: the same PC scan
// code from the terminal's escape sequences and from the window's keys; and
// the window's own keys kept from the program.
#include "platform/keys.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

#if __has_include(<SDL2/SDL_keycode.h>)
#include "platform/window/keys.h"
#define WINDOW(key) key // the window's key for the same scan code
#else
#define WINDOW(key) 0 // built without the window: its column isn't checked
#endif

namespace {

struct key_row {
    int scan;
    std::vector<std::string_view> sequences; // what terminals send, Esc left off
    int window_key;                          // 0: none for the program
};

const key_row key_table[] = {
    {72, {"[A", "OA", "[1;5A", "[1;2A"}, WINDOW(SDLK_UP)},
    {80, {"[B", "OB"}, WINDOW(SDLK_DOWN)},
    {75, {"[D", "OD"}, WINDOW(SDLK_LEFT)},
    {77, {"[C", "OC", "[1;5C"}, WINDOW(SDLK_RIGHT)},
    {71, {"[H", "OH", "[1~", "[7~"}, WINDOW(SDLK_HOME)},
    {79, {"[F", "OF", "[4~", "[8~"}, WINDOW(SDLK_END)},
    {73, {"[5~", "[5;2~"}, WINDOW(SDLK_PAGEUP)},
    {81, {"[6~"}, WINDOW(SDLK_PAGEDOWN)},
    {82, {"[2~"}, WINDOW(SDLK_INSERT)},
    {83, {"[3~", "[3;5~"}, WINDOW(SDLK_DELETE)},
    {59, {"OP", "[11~", "[[A"}, WINDOW(SDLK_F1)},
    {60, {"OQ", "[12~", "[[B"}, WINDOW(SDLK_F2)},
    {61, {"OR", "[13~", "[[C"}, WINDOW(SDLK_F3)},
    {62, {"OS", "[14~", "[[D"}, WINDOW(SDLK_F4)},
    {63, {"[15~", "[[E"}, WINDOW(SDLK_F5)},
    {64, {"[17~"}, WINDOW(SDLK_F6)},
    {65, {"[18~"}, WINDOW(SDLK_F7)},
    {66, {"[19~"}, WINDOW(SDLK_F8)},
    {67, {"[20~"}, WINDOW(SDLK_F9)},
    {68, {"[21~"}, WINDOW(SDLK_F10)},
    {133, {"[23~"}, 0}, // F11 and F12: the window keeps them for itself
    {134, {"[24~"}, 0},
    {0, {"[99~", "[Z", "O", "[1;5"}, 0}, // sequences we don't know
};

} // namespace

TEST(keys, the_terminal_and_the_window_give_a_key_the_same_pc_scan_code) {
    for (const key_row& row : key_table) {
        for (std::string_view seq : row.sequences)
            EXPECT_EQ(platform::keys::of_escape(seq), row.scan) << "Esc " << seq;
#if __has_include(<SDL2/SDL_keycode.h>)
        if (row.window_key == 0) continue;
        using namespace platform::window;
        EXPECT_EQ(key_of(row.window_key, KMOD_NONE), LUMPIX_WINDOW_EXTENDED | row.scan);
        EXPECT_EQ(key_of(row.window_key, KMOD_LSHIFT), LUMPIX_WINDOW_EXTENDED | row.scan);
#endif
    }
}

#if __has_include(<SDL2/SDL_keycode.h>)
using namespace platform::window;

TEST(window_keys, control_keys_give_their_ascii_code) {
    EXPECT_EQ(key_of(SDLK_RETURN, KMOD_NONE), 13);
    EXPECT_EQ(key_of(SDLK_KP_ENTER, KMOD_NONE), 13);
    EXPECT_EQ(key_of(SDLK_ESCAPE, KMOD_NONE), 27);
    EXPECT_EQ(key_of(SDLK_BACKSPACE, KMOD_NONE), 8);
    EXPECT_EQ(key_of(SDLK_TAB, KMOD_NONE), 9);
    EXPECT_EQ(key_of(SDLK_a, KMOD_LCTRL), 1);
    EXPECT_EQ(key_of(SDLK_z, KMOD_RCTRL), 26);
}

TEST(window_keys, the_windows_own_keys_are_not_the_programs) {
    EXPECT_EQ(key_of(SDLK_F11, KMOD_NONE), full_screen_key);
    EXPECT_EQ(key_of(SDLK_RETURN, KMOD_LALT), full_screen_key);
    EXPECT_EQ(key_of(SDLK_RETURN, KMOD_RALT), full_screen_key);
    EXPECT_EQ(key_of(SDLK_F12, KMOD_NONE), shape_key);
}

TEST(window_keys, character_keys_wait_for_their_text) {
    EXPECT_EQ(key_of(SDLK_a, KMOD_NONE), no_key);
    EXPECT_EQ(key_of(SDLK_a, KMOD_LSHIFT), no_key);
    EXPECT_EQ(key_of(SDLK_SPACE, KMOD_NONE), no_key);
    EXPECT_EQ(text_key("a"), 'a');
    EXPECT_EQ(text_key("N"), 'N');
    EXPECT_EQ(text_key(" "), ' ');
    EXPECT_EQ(text_key("\xc3\xa9"), 0xE9);       // e acute, one of the 256
    EXPECT_EQ(text_key("\xe2\x82\xac"), no_key); // the euro sign is not
    EXPECT_EQ(text_key(""), no_key);
}
#endif
