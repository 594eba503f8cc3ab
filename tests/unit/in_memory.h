// The formats on bytes in memory: what a file holds in, what a writer gives out.
#pragma once
#include "fixtures.h"
#include "formats/lmp.h"
#include "formats/pcx.h"
#include "picture/window.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace in_memory {

using fixtures::bytes;

// Tests that run once with each of the PCX coding loops; the vector ones are
// skipped where the processor lacks them.
class each_pcx_code : public ::testing::TestWithParam<formats::pcx_code> {
  protected:
    // GTEST_SKIP returns from SetUp and marks the test skipped, so its body doesn't run.
    void SetUp() override {
        if (GetParam() == formats::pcx_code::vector && !formats::has_vector_pcx_code())
            GTEST_SKIP() << "this processor has no AVX2";
    }
    formats::pcx_code code() const { return GetParam(); }
};

// GoogleTest puts this after the test's name, so the two results must differ and hold nothing but
// letters, digits and underscores.
inline std::string name_of_code(const ::testing::TestParamInfo<formats::pcx_code>& info) {
    return info.param == formats::pcx_code::plain ? "plain" : "vector";
}

// The empty first argument leaves the suite without a prefix. The name function is qualified
// because the macro is expanded outside this namespace.
#define INSTANTIATE_FOR_EACH_PCX_CODE(suite)                                                       \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        , suite, ::testing::Values(formats::pcx_code::plain, formats::pcx_code::vector),           \
        in_memory::name_of_code)

// A 64 KiB display window of its own, for the readers that draw on a screen.
struct window {
    std::uint8_t bytes[65536];
    // A fill other than 0 lets a test tell bytes that were left alone from pixels drawn as 0.
    explicit window(std::uint8_t fill = 0) { std::memset(bytes, fill, sizeof bytes); }
    // The row comes first: at(1, 5) is column 5 of row 1.
    std::uint8_t at(std::int64_t y, std::int64_t x) const {
        return bytes[picture::offset_of(y, x)];
    }
};

// Without a screen the reader gets a null pointer, and just the picture comes back.
inline picture::image read_lmp(const bytes& f, window* screen = nullptr) {
    formats::in_stream s;
    formats::open_memory(s, f.data(), f.size());
    picture::image im;
    formats::read_lmp(s, im, screen ? screen->bytes : nullptr);
    return im;
}

inline picture::image read_pcx(const bytes& f, window* screen = nullptr,
                               formats::pcx_header* header = nullptr,
                               formats::pcx_code code = formats::fastest_pcx_code()) {
    formats::in_stream s;
    formats::open_memory(s, f.data(), f.size());
    picture::image im;
    formats::pcx_header h = formats::read_pcx(s, im, screen ? screen->bytes : nullptr, code);
    if (header) *header = h;
    return im;
}

// The count copied is that of the resized picture, so pixels must hold at least as many bytes; a
// size that leaves the picture without pixels copies nothing.
inline picture::image image_of(int w, int h, const bytes& pixels) {
    picture::image im;
    picture::resize(im, static_cast<std::int16_t>(w), static_cast<std::int16_t>(h));
    if (!im.pixels.empty()) std::memcpy(im.pixels.data(), pixels.data(), im.pixels.size());
    return im;
}

inline bytes write_lmp(const picture::image& im) {
    bytes out;
    formats::out_stream s;
    formats::create_memory(s, out);
    EXPECT_TRUE(formats::write_lmp(s, im));
    // The stream is committed before out is returned. A failed write is reported by the EXPECT
    // above but doesn't stop the helper.
    formats::commit(s);
    return out;
}

using fixtures::game_template;

inline bytes write_pcx(const picture::image& im, const formats::pcx_template& t = game_template(),
                       formats::pcx_code code = formats::fastest_pcx_code()) {
    bytes out;
    formats::out_stream s;
    formats::create_memory(s, out);
    EXPECT_TRUE(formats::write_pcx(s, im, t, code));
    formats::commit(s);
    return out;
}

} // namespace in_memory
