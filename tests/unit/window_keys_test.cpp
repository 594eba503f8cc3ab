// Keys pressed in the window, as the program gets them: the same codes a PC
// keyboard gave, and the window's own keys kept from the program.
#if __has_include(<SDL2/SDL_keycode.h>)
#include "platform/window/keys.h"

#include <gtest/gtest.h>

using namespace platform::window;

// Shift makes no difference to these keys. The function keys count up from F1: 59 for F1, 63 for
// F5, 68 for F10.
TEST(window_keys, keys_without_a_character_give_their_pc_scan_code) {
    const struct {
        SDL_Keycode sym;
        int scan;
    } cases[] = {
        {SDLK_UP, 72},     {SDLK_DOWN, 80},   {SDLK_LEFT, 75},   {SDLK_RIGHT, 77},
        {SDLK_HOME, 71},   {SDLK_END, 79},    {SDLK_PAGEUP, 73}, {SDLK_PAGEDOWN, 81},
        {SDLK_INSERT, 82}, {SDLK_DELETE, 83}, {SDLK_F1, 59},     {SDLK_F5, 63},
        {SDLK_F10, 68},
    };
    for (const auto& c : cases) {
        // The flag keeps scan codes apart from characters: 72 alone is the letter H, with the flag
        // it is the up arrow.
        EXPECT_EQ(key_of(c.sym, KMOD_NONE), LUMPIX_WINDOW_EXTENDED | c.scan) << c.sym;
        EXPECT_EQ(key_of(c.sym, KMOD_LSHIFT), LUMPIX_WINDOW_EXTENDED | c.scan) << c.sym;
    }
}

// Ctrl with a letter gives the letter's place in the alphabet, from 1 for a to 26 for z, with
// either Ctrl key.
TEST(window_keys, control_keys_give_their_ascii_code) {
    EXPECT_EQ(key_of(SDLK_RETURN, KMOD_NONE), 13);
    EXPECT_EQ(key_of(SDLK_KP_ENTER, KMOD_NONE), 13);
    EXPECT_EQ(key_of(SDLK_ESCAPE, KMOD_NONE), 27);
    EXPECT_EQ(key_of(SDLK_BACKSPACE, KMOD_NONE), 8);
    EXPECT_EQ(key_of(SDLK_TAB, KMOD_NONE), 9);
    EXPECT_EQ(key_of(SDLK_a, KMOD_LCTRL), 1);
    EXPECT_EQ(key_of(SDLK_z, KMOD_RCTRL), 26);
}

// Enter is the window's only while Alt is held; without it the key gives 13 as above.
TEST(window_keys, the_windows_own_keys_are_not_the_programs) {
    EXPECT_EQ(key_of(SDLK_F11, KMOD_NONE), full_screen_key);
    EXPECT_EQ(key_of(SDLK_RETURN, KMOD_LALT), full_screen_key);
    EXPECT_EQ(key_of(SDLK_RETURN, KMOD_RALT), full_screen_key);
    EXPECT_EQ(key_of(SDLK_F12, KMOD_NONE), shape_key);
}

// A character comes from text_key alone; if key_of gave it too, one press would count twice.
TEST(window_keys, character_keys_wait_for_their_text) {
    EXPECT_EQ(key_of(SDLK_a, KMOD_NONE), no_key);
    EXPECT_EQ(key_of(SDLK_a, KMOD_LSHIFT), no_key);
    EXPECT_EQ(key_of(SDLK_SPACE, KMOD_NONE), no_key);
    EXPECT_EQ(text_key("a"), 'a');
    EXPECT_EQ(text_key("N"), 'N');
    EXPECT_EQ(text_key(" "), ' ');
    // The two UTF-8 bytes join to one code: 3 from C3, shifted left six, and 0x29 from A9 make
    // 0xE9.
    EXPECT_EQ(text_key("\xc3\xa9"), 0xE9);       // e acute, one of the 256
    EXPECT_EQ(text_key("\xe2\x82\xac"), no_key); // the euro sign is not
    EXPECT_EQ(text_key(""), no_key);
}
#endif
