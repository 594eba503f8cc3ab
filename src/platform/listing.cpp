#include "platform/listing.h"

#include "platform/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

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

// Length of the valid UTF-8 sequence at s that is not a C1 control, or 0.
int printable_utf8(const unsigned char* s) {
    int len = s[0] >= 0xF0 && s[0] <= 0xF4 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC2 ? 2 : 0;
    if (s[0] >= 0xF5) return 0;
    for (int i = 1; i < len; ++i)
        if ((s[i] & 0xC0) != 0x80) return 0;
    if (len == 2 && s[0] == 0xC2 && s[1] < 0xA0) return 0;
    return len;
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

void escape_name(const char* name, char* out, unsigned long size) {
    std::string s;
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    while (*p) {
        int len = *p >= 0x80 ? printable_utf8(p) : (*p >= 0x20 && *p != 0x7F);
        if (len == 0) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", *p++);
            s += hex;
        } else {
            s.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
            p += len;
        }
    }
    std::snprintf(out, size, "%s", s.c_str());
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
    std::string text;
    char shown[4096], row[4200];
    for (const entry& e : found) {
        escape_name(e.name.c_str(), shown, sizeof shown);
        std::snprintf(row, sizeof row, "  %-24s %12s\n", shown, with_commas(e.size).c_str());
        text += row;
    }
    std::snprintf(row, sizeof row, "  %zu %s\n", found.size(),
                  found.size() == 1 ? "file" : "files");
    text += row;
    print(text.c_str());
}

} // namespace platform::listing
