// The vector decoder's promise to the reader around it: it reads only the code
// bytes it is given, writes only inside the room it is given and never reaches
// its end (the row's end is the reader's), stops at a code's start, and what it
// wrote before its new column is what the codes say.
#include "fixtures.h"
#include "formats/pcx.h"
#include "formats/pcx_vector.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

using fixtures::bytes;

namespace {

// Codes as plainly as they can be read: every code, every pixel.
bytes expand(const std::uint8_t* code, std::size_t len) {
    bytes out;
    for (std::size_t i = 0; i < len;) {
        std::uint8_t b = code[i++];
        if (b < 192) {
            out.push_back(b);
            continue;
        }
        // A count without its value (the codes cut after it) still counts its pixels.
        out.insert(out.end(), b - 192u, i < len ? code[i] : 0);
        ++i;
    }
    return out;
}

// Where each code starts, and len when a code ends there.
std::vector<bool> code_starts(const std::uint8_t* code, std::size_t len) {
    std::vector<bool> starts(len + 2, false);
    for (std::size_t i = 0; i <= len; i += i < len && code[i] >= 192 ? 2 : 1) starts[i] = true;
    return starts;
}

} // namespace

TEST(pcx_vector_decode, stays_inside_its_codes_and_its_room) {
    if (!formats::pcx_vector::available()) GTEST_SKIP() << "this processor has no AVX2";
    std::mt19937 rng(31);
    constexpr std::uint8_t guard = 0xA5;
    for (int round = 0; round < 3000; ++round) {
        const std::size_t len = rng() % 400;
        // Exactly len bytes of codes, so that a read past them is a fault under ASan.
        std::unique_ptr<std::uint8_t[]> code(new std::uint8_t[len ? len : 1]);
        // Every third round literals alone, in a room of whole blocks: the
        // blocks could end right at its end.
        const bool blocks = round % 3 == 0;
        const auto high = blocks ? 0 : rng() % 100;
        for (std::size_t k = 0; k < len; ++k)
            code[k] =
                static_cast<std::uint8_t>(rng() % 100 < high ? 192 + rng() % 64 : rng() % 192);
        std::uint32_t room = static_cast<std::uint32_t>(rng() % 3000);
        const std::uint32_t start = room ? static_cast<std::uint32_t>(rng() % room) : 0;
        if (blocks) room = start + 64 * static_cast<std::uint32_t>(1 + rng() % 4);
        bytes out(room + 128, guard);
        std::uint32_t col = start;
        const std::size_t used =
            formats::pcx_vector::decode(code.get(), len, out.data(), col, room);
        ASSERT_LE(used, len);
        ASSERT_TRUE(code_starts(code.get(), len)[used]) << "round " << round;
        const bytes want = expand(code.get(), used);
        ASSERT_EQ(col - start, want.size()) << "round " << round;
        ASSERT_TRUE(col < room || col == start) << "round " << round << ": it reached the end";
        ASSERT_EQ(bytes(out.begin() + start, out.begin() + col), want) << "round " << round;
        for (std::size_t k = 0; k < start; ++k) ASSERT_EQ(out[k], guard) << "before the column";
        for (std::size_t k = room; k < out.size(); ++k) ASSERT_EQ(out[k], guard) << "past the room";
        // With room to spare it goes on until fewer than 65 code bytes are left.
        if (room - start >= expand(code.get(), len).size() + 65) {
            ASSERT_LT(len - used, 65u) << "round " << round;
        }
    }
}
