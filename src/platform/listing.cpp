#include "platform/listing.h"

#include "platform/terminal.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>
#include <wchar.h>

namespace platform::listing {

namespace {

struct entry {
    std::string name;
    long long size;
};

bool matches(const char* name, const char* ext) {
    std::size_t n = std::strlen(name), e = std::strlen(ext);
    return e > 0 && n > e && strcasecmp(name + n - e, ext) == 0;
}

// The code point of the shortest UTF-8 sequence at s and its length, or a
// length of 0 for bytes that aren't one: overlong forms, surrogates and code
// points past U+10FFFF are not UTF-8.
int decode_utf8(const unsigned char* s, char32_t& c) {
    int len = s[0] >= 0xF0 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC0 ? 2 : 0;
    if (len == 0) return 0;
    c = s[0] & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = c << 6 | (s[i] & 0x3F);
    }
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return len;
}

// Characters that show nothing or turn the text around them: C1 controls,
// format characters (bidirectional controls, zero-width ones, the byte order
// mark, tags), line and paragraph separators and noncharacters.
bool invisible(char32_t c) {
    static const struct {
        char32_t from, to;
    } ranges[] = {
        {0x80, 0x9F},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},
        {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},
        {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},
        {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    if ((c & 0xFFFE) == 0xFFFE) return true; // U+FFFE, U+FFFF and their kin in every plane
    for (const auto& r : ranges)
        if (c >= r.from && c <= r.to) return true;
    return false;
}

// Columns a character takes on a terminal (-1: it isn't printable), from the C
// library's tables in a UTF-8 locale, whatever the user's locale is.
int columns(char32_t c) {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!utf8) return 1;
    locale_t old = uselocale(utf8);
    int n = wcwidth(static_cast<wchar_t>(c));
    uselocale(old);
    return n;
}

std::string with_commas(long long n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

} // namespace

std::string escaped(const char* name, int* columns_taken) {
    std::string s;
    int width = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    while (*p) {
        char32_t c = *p;
        int len = *p < 0x80 ? 1 : decode_utf8(p, c);
        bool plain = len == 1 && c >= 0x20 && c < 0x7F;
        int cols = plain ? 1 : len == 0 || invisible(c) ? -1 : columns(c);
        // A combining mark first would join the blanks before the name.
        if (cols < 0 || (cols == 0 && width == 0)) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", *p++);
            s += hex;
            width += 4;
        } else {
            s.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
            p += len;
            width += cols;
        }
    }
    if (columns_taken) *columns_taken = width;
    return s;
}

void print_matching(const char* ext) {
    std::vector<entry> found;
    if (DIR* dir = opendir(".")) {
        while (dirent* d = readdir(dir)) {
            if (!matches(d->d_name, ext)) continue;
            struct stat st;
            if (fstatat(dirfd(dir), d->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
            found.push_back({d->d_name, static_cast<long long>(st.st_size)});
        }
        closedir(dir);
    }
    std::sort(found.begin(), found.end(),
              [](const entry& a, const entry& b) { return a.name < b.name; });
    // Put together by hand rather than formatted: the menu's start then
    // touches none of the C library's formatting code.
    std::string text;
    for (const entry& e : found) {
        // The names' column is 24 terminal columns wide, whatever their bytes.
        int width = 0;
        const std::string size = with_commas(e.size);
        text += "  " + escaped(e.name.c_str(), &width);
        text.append(static_cast<std::size_t>(std::max(24 - width, 0)) + 1, ' ');
        text.append(size.size() < 12 ? 12 - size.size() : 0, ' ');
        text += size + "\n";
    }
    text += "  " + std::to_string(found.size()) + (found.size() == 1 ? " file\n" : " files\n");
    print(text.c_str());
}

} // namespace platform::listing
