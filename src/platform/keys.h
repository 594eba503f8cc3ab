// Keys without a character code, as a PC keyboard numbered them (its scan
// codes), and what a terminal sends for each: the program gets 0, then the
// scan code, from the terminal and from the window alike.
#pragma once
#include <string_view>

namespace platform::keys {

enum scan : int {
    f1 = 59,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    home = 71,
    up,
    page_up,
    left = 75,
    right = 77,
    end = 79,
    down,
    page_down,
    insert,
    del,
    f11 = 133,
    f12,
};

// Escape sequences, the Esc left off: xterm's, the VT220's and the Linux console's.
inline constexpr struct {
    std::string_view seq;
    int scan;
} escape_keys[] = {
    {"[A", up},         {"[B", down},  {"[C", right},   {"[D", left},  {"[H", home},
    {"[F", end},        {"OH", home},  {"OF", end},     {"[1~", home}, {"[7~", home},
    {"[4~", end},       {"[8~", end},  {"[2~", insert}, {"[3~", del},  {"[5~", page_up},
    {"[6~", page_down}, {"OP", f1},    {"OQ", f2},      {"OR", f3},    {"OS", f4},
    {"[11~", f1},       {"[12~", f2},  {"[13~", f3},    {"[14~", f4},  {"[15~", f5},
    {"[17~", f6},       {"[18~", f7},  {"[19~", f8},    {"[20~", f9},  {"[21~", f10},
    {"[[A", f1},        {"[[B", f2},   {"[[C", f3},     {"[[D", f4},   {"[[E", f5},
    {"[23~", f11},      {"[24~", f12}, {"OA", up},      {"OB", down},  {"OC", right},
    {"OD", left},
};

// The scan code of an escape sequence's key (Esc left off), 0 for one we don't
// know. Modified keys (Esc [1;5A, Esc [3;5~) count as the plain key.
inline int of_escape(std::string_view seq) {
    char plain[24];
    std::string_view key = seq;
    std::size_t semi = seq.find(';');
    if (semi != std::string_view::npos && seq.size() < sizeof plain) {
        bool tilde = seq.back() == '~';
        std::size_t n = tilde ? semi : 1;
        plain[0] = '[';
        if (tilde) seq.copy(plain, semi);
        plain[n] = tilde ? '~' : seq.back();
        key = std::string_view(plain, n + 1);
    }
    for (const auto& k : escape_keys)
        if (key == k.seq) return k.scan;
    return 0;
}

} // namespace platform::keys
