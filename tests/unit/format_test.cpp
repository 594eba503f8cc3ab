#include "formats/format.h"
#include "in_memory.h"
#include "png_maker.h"

#include <gtest/gtest.h>

using fixtures::bytes;

namespace {

bytes png_file() { return png_maker::one_colour(7, 5, 90); }

formats::recognition recognised(const bytes& b, const char* name,
                                formats::table t = formats::all_formats()) {
    const std::size_t n = std::min(b.size(), formats::head_size);
    return formats::recognise(formats::head(b.data(), n), static_cast<std::int64_t>(b.size()), name,
                              t);
}

} // namespace

// Content first, the extension breaking ties and speaking for a file whose
// content tells nothing; a size header alone, which any bytes may be by
// chance, counts only under a picture's name (b.pak stays the archive its
// name says); a name of no format is none.
TEST(format_table, files_are_known_by_their_content_first) {
    const bytes png = png_file();
    const bytes lmp = fixtures::lmp_file(fixtures::sprite());
    const bytes pcx = fixtures::pcx_file(fixtures::logo(), fixtures::game_palette_8bit());
    const bytes pak = fixtures::pak_file({});
    const bytes junk = bytes(300, 7);
    const formats::format *png_f = &formats::png_format, *lmp_f = &formats::lmp_format,
                          *pcx_f = &formats::pcx_format, *pak_f = &formats::pak_format;
    struct row {
        const bytes& data;
        const char* name;
        const formats::format* want;
        bool by_content;
    } rows[] = {
        {png, "a.png", png_f, true},   {png, "a.LMP", png_f, true},
        {png, "a.pcx", png_f, true},   {lmp, "b.lmp", lmp_f, true},
        {lmp, "b.pcx", lmp_f, true},   {lmp, "b.pak", pak_f, false},
        {pcx, "c.pcx", pcx_f, true},   {pcx, "c.png", pcx_f, true},
        {pak, "d.png", pak_f, true},   {junk, "e.pcx", pcx_f, false},
        {junk, "e.lmp", lmp_f, false}, {png, "f.dat", nullptr, false},
        {png, "png", nullptr, false},  {png, "dir.png/f", nullptr, false},
    };
    for (const row& r : rows) {
        const formats::recognition got = recognised(r.data, r.name);
        EXPECT_EQ(got.format, r.want) << r.name;
        EXPECT_EQ(got.by_content, r.by_content) << r.name;
    }
    EXPECT_EQ(formats::disagreement(recognised(png, "a.pcx")),
              "a PNG by its content, read as one (its name says a PCX)");
    EXPECT_EQ(formats::disagreement(recognised(png, "a.png")), "");
    EXPECT_EQ(formats::disagreement(recognised(junk, "e.pcx")), "");
}

// The names -t takes, and the rows that only read or only write: each list
// of extensions names only the rows that can do what it says.
TEST(format_table, rows_that_only_read_or_only_write_are_listed_for_what_they_do) {
    EXPECT_EQ(formats::format_named("PNG"), &formats::png_format);
    EXPECT_EQ(formats::format_named(".pcx"), &formats::pcx_format);
    EXPECT_EQ(formats::format_named("font"), &formats::font_format);
    EXPECT_EQ(formats::format_named("bmp"), nullptr);
    EXPECT_EQ(formats::font_format.write, nullptr);
    EXPECT_EQ(formats::extensions_written(), ".lmp, .pcx, .png");
    EXPECT_EQ(formats::extensions_read(), ".lmp, .pcx, .png, .wal");

    const auto write = [](formats::out_stream&, const picture::image&, const formats::writing&) {
        return true;
    };
    const auto read = [](formats::in_stream&, picture::any_image&, formats::source&) {};
    const auto starts_with_w = [](formats::head h, std::int64_t) {
        return !h.empty() && h[0] == 'W';
    };
    const formats::format written = {.name = "wo",
                                     .what = "a written one",
                                     .extensions = {"wo"},
                                     .sniff = starts_with_w,
                                     .write = write};
    const formats::format read_only = {
        .name = "ro", .what = "a read one", .extensions = {"ro", "r"}, .read = read};
    const formats::format* rows[] = {&formats::lmp_format, &written, &read_only};
    EXPECT_EQ(formats::extensions_written(rows), ".lmp, .wo");
    EXPECT_EQ(formats::extensions_read(rows), ".lmp, .ro, .r");
    EXPECT_EQ(formats::format_by_name("x.R", rows), &read_only);
    // What only writes is known by its content all the same, to be refused by name.
    EXPECT_EQ(recognised(bytes{'W', 1, 2}, "x.ro", rows).format, &written);
}
