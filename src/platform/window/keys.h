// What a key pressed in the window means to lumpix: a key for the program
// (its character code, or LUMPIX_WINDOW_EXTENDED | its PC scan code), one of
// the window's own, or nothing yet (a character key's code comes as text,
// which knows the keyboard's layout and Shift). F11 and F12 are the window's
// own; the terminal's scan codes for them are in platform/keys.h too.
#pragma once
#include "platform/keys.h"
#include "platform/window/window_module.h"

#include <SDL2/SDL_keycode.h>

namespace platform::window {

constexpr int no_key = -2;
constexpr int full_screen_key = -3; // F11 or Alt+Enter
constexpr int shape_key = -4;       // F12: square pixels or the 4:3 of a VGA monitor

inline int scan_code(SDL_Keycode sym) {
    static const struct {
        SDL_Keycode sym;
        int scan;
    } table[] = {
        {SDLK_UP, keys::up},          {SDLK_DOWN, keys::down},
        {SDLK_LEFT, keys::left},      {SDLK_RIGHT, keys::right},
        {SDLK_HOME, keys::home},      {SDLK_END, keys::end},
        {SDLK_PAGEUP, keys::page_up}, {SDLK_PAGEDOWN, keys::page_down},
        {SDLK_INSERT, keys::insert},  {SDLK_DELETE, keys::del},
        {SDLK_F1, keys::f1},          {SDLK_F2, keys::f2},
        {SDLK_F3, keys::f3},          {SDLK_F4, keys::f4},
        {SDLK_F5, keys::f5},          {SDLK_F6, keys::f6},
        {SDLK_F7, keys::f7},          {SDLK_F8, keys::f8},
        {SDLK_F9, keys::f9},          {SDLK_F10, keys::f10},
    };
    for (const auto& k : table)
        if (k.sym == sym) return k.scan;
    return 0;
}

inline int key_of(SDL_Keycode sym, Uint16 mod) {
    if (sym == SDLK_F11 || (sym == SDLK_RETURN && (mod & KMOD_ALT))) return full_screen_key;
    if (sym == SDLK_F12) return shape_key;
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    default:
        break;
    }
    if (int scan = scan_code(sym)) return LUMPIX_WINDOW_EXTENDED | scan;
    // Control letters bring no text.
    if ((mod & KMOD_CTRL) && sym >= SDLK_a && sym <= SDLK_z) return sym - SDLK_a + 1;
    return no_key;
}

// The first character of a text event, when it is one of the 256 the program knows.
inline int text_key(const char* text) {
    auto b = reinterpret_cast<const unsigned char*>(text);
    if (b[0] < 0x80) return b[0] ? b[0] : no_key;
    if ((b[0] & 0xE0) == 0xC0 && (b[1] & 0xC0) == 0x80) {
        int c = ((b[0] & 0x1F) << 6) | (b[1] & 0x3F);
        if (c < 256) return c;
    }
    return no_key;
}

} // namespace platform::window
