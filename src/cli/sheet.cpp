// sheet INPUT... -o SHEET.png: every picture given on one indexed PNG in the
// game's palette, in a grid of cells with each picture's name and size under
// it. The sheet is written a row of cells at a time, so memory is one row of
// cells and the pictures being drawn, whatever the number of pictures.
#include "cli/commands.h"
#include "cli/steps.h"
#include "colour/shrink.h"
#include "formats/format.h"
#include "formats/png_rows.h"
#include "picture/checker.h"
#include "picture/font.h"
#include "platform/system.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace cli {

namespace {

constexpr int max_sheet_side = 8192;
constexpr int gap = 4;       // around the sheet and between cells
constexpr int label_gap = 2; // between a cell's picture and its name
constexpr int line_height = picture::glyph_height + 1;
constexpr int label_height = label_gap + 2 * line_height;
// Fixed indices, the same whatever the palette: the game's own black and near white.
constexpr std::uint8_t background = 0, text_colour = 15;

struct entry {
    std::size_t input = 0;
    int width = 0, height = 0;
};

struct layout {
    int cell = 128, columns = 1, rows_a_sheet = 1;
    int pitch_x() const { return cell + gap; }
    int pitch_y() const { return cell + label_height + gap; }
    int width() const { return columns * pitch_x() + gap; }
};

int most_columns(int cell) { return (max_sheet_side - gap) / (cell + gap); }

// The fewest columns that keep the whole grid no taller than it is wide.
int fewest_columns(std::size_t count, const layout& l) {
    const int most = static_cast<int>(
        std::min(count, static_cast<std::size_t>(std::max(most_columns(l.cell), 1))));
    for (int c = 1; c < most; ++c) {
        const std::size_t rows =
            (count + static_cast<std::size_t>(c) - 1) / static_cast<std::size_t>(c);
        if (rows * static_cast<std::size_t>(l.pitch_y()) + gap <=
            static_cast<std::size_t>(c * l.pitch_x() + gap))
            return c;
    }
    return std::max(most, 1);
}

struct drawing {
    const options& o;
    const game& g;
    layout l;
    std::uint8_t bright_mark = 0, hole_mark = 0;
    std::vector<std::uint8_t> row; // one row of cells, l.width() x l.pitch_y()

    std::uint8_t& at(int x, int y) {
        return row[static_cast<std::size_t>(y) * static_cast<std::size_t>(l.width()) +
                   static_cast<std::size_t>(x)];
    }

    std::uint8_t pixel_shown(std::uint8_t v, int x, int y) const {
        if (o.mark_fullbrights && v == 255) return hole_mark;
        if (o.mark_fullbrights && v >= 224) return bright_mark;
        if (o.transparent && v == 255) return picture::square_at(x, y);
        return v;
    }

    // The picture at the bottom of its cell's square, across its middle.
    void draw_picture(const picture::image& im, int left, int top) {
        const int w = picture::kept_width(im), h = picture::kept_height(im);
        const int x0 = left + (l.cell - w) / 2, y0 = top + l.cell - h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x0 + x, y0 + y) = pixel_shown(
                    im.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                              static_cast<std::size_t>(x)],
                    x, y);
    }

    void draw_label(const input& in, const entry& e, int left, int top) {
        const int y = top + l.cell + label_gap;
        const std::string size = std::to_string(e.width) + " x " + std::to_string(e.height);
        picture::draw_text(row.data(), l.width(), l.pitch_y(), left, y,
                           picture::label_text(shown(name_of(in)), l.cell), text_colour);
        picture::draw_text(row.data(), l.width(), l.pitch_y(), left, y + line_height,
                           picture::label_text(size, l.cell), text_colour);
    }

    // Reads the picture again, now for its pixels, and draws it in cell `column`;
    // its notes were said when it was measured.
    bool draw_cell(const input& in, const entry& e, int column, said& s) {
        const int left = gap + column * l.pitch_x(), top = gap;
        draw_label(in, e, left, top);
        loaded p;
        if (!load_again(in, p, s) || !showable(in, p, s) ||
            !in_game_colours(in, p, g, own_colours::kept, s))
            return false;
        const picture::image& im = p.pic.indexed;
        const int f =
            colour::factor_to_fit(picture::kept_width(im), picture::kept_height(im), l.cell);
        if (f == 1) {
            draw_picture(im, left, top);
            return true;
        }
        picture::image small;
        colour::shrink(im, f, {g.levels, g.limit, compare_of(g), g.transparent}, small);
        draw_picture(small, left, top);
        return true;
    }
};

// The name of sheet k (1 the first): SHEET.png, then SHEET-2.png, ...
std::string sheet_name(const std::string& out, std::size_t k) {
    if (k == 1) return out;
    const bool png = out.size() > 4 && out.compare(out.size() - 4, 4, ".png") == 0;
    const std::string base = png ? out.substr(0, out.size() - 4) : out;
    return base + "-" + std::to_string(k) + (png ? ".png" : "");
}

bool write_sheet(drawing& d, const std::vector<input>& inputs, const std::vector<entry>& cells,
                 std::size_t first, std::size_t count, const std::string& name, bool& all_ok) {
    const layout& l = d.l;
    const std::size_t rows =
        (count + static_cast<std::size_t>(l.columns) - 1) / static_cast<std::size_t>(l.columns);
    const auto height =
        static_cast<std::uint32_t>(rows * static_cast<std::size_t>(l.pitch_y()) + gap);
    formats::out_stream s;
    if (!formats::create(s, name.c_str(), {nullptr, nullptr, d.o.force})) {
        say_failure(name + ": " + s.file.reason);
        return false;
    }
    formats::png_rows png(s, static_cast<std::uint32_t>(l.width()), height, d.g.pcx.palette);
    const batch_settings quietly{settings_of(d.o).jobs, false};
    for (std::size_t r = 0; r < rows; ++r) {
        d.row.assign(static_cast<std::size_t>(l.width()) * static_cast<std::size_t>(l.pitch_y()),
                     background);
        const std::size_t from = first + r * static_cast<std::size_t>(l.columns);
        const std::size_t to = std::min(from + static_cast<std::size_t>(l.columns), first + count);
        std::vector<input> these;
        for (std::size_t k = from; k < to; ++k) these.push_back(inputs[cells[k].input]);
        // Each cell is its own part of the row: the threads never share a byte.
        all_ok &= run_batch(these, quietly, [&](std::size_t i, said& said_so) {
            return d.draw_cell(these[i], cells[from + i], static_cast<int>(i), said_so);
        });
        for (int y = 0; y < l.pitch_y(); ++y) png.put(&d.at(0, y));
    }
    const std::vector<std::uint8_t> bottom(static_cast<std::size_t>(l.width()), background);
    for (int y = 0; y < gap; ++y) png.put(bottom.data());
    if (!png.finish()) {
        formats::abandon(s);
        say_failure(name + ": can't be written as a .png");
        return false;
    }
    if (formats::commit(s)) return true;
    say_failure(name + ": " + s.file.reason);
    return false;
}

// Every picture read once for its size, the ones that can't be drawn said.
std::vector<entry> measure(const std::vector<input>& inputs, const options& o, bool& all_ok) {
    std::vector<entry> found(inputs.size());
    std::vector<char> good(inputs.size(), 0);
    all_ok &= run_batch(inputs, settings_of(o), [&](std::size_t i, said& s) {
        loaded p;
        if (!load(inputs[i], p, s) || !showable(inputs[i], p, s)) return false;
        found[i] = {i, picture::width_of(p.pic), picture::height_of(p.pic)};
        good[i] = 1;
        return true;
    });
    std::vector<entry> cells;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (good[i]) cells.push_back(found[i]);
    const auto by_name = [&](const entry& a, const entry& b) {
        return inputs[a.input].name < inputs[b.input].name;
    };
    const auto by_size = [&](const entry& a, const entry& b) {
        const long long sa = 1LL * a.width * a.height, sb = 1LL * b.width * b.height;
        return sa != sb ? sa < sb : by_name(a, b);
    };
    if (o.by_size)
        std::stable_sort(cells.begin(), cells.end(), by_size);
    else
        std::stable_sort(cells.begin(), cells.end(), by_name);
    return cells;
}

// The colour of the game's palette nearest a mark's by the fix's rule, of the
// colours below the Full Brights, so that a mark is never itself one.
std::uint8_t mark_of(const game& g, bool red, bool green, bool blue) {
    const std::uint8_t top = g.eight_bit ? 255 : 63;
    const std::uint8_t rgb[3] = {red ? top : std::uint8_t{0}, green ? top : std::uint8_t{0},
                                 blue ? top : std::uint8_t{0}};
    return colour::nearest_by_fix_rule(rgb, g.levels, 224, compare_of(g));
}

// The arguments with each folder among them replaced by the pictures in it
// (its files of a picture kind, by name; its folders not looked into). A
// folder that can't be read or holds no picture is said.
std::vector<std::string> with_folders_opened(const options& o, bool& all_ok) {
    std::vector<std::string> out;
    for (const char* a : o.names) {
        if (!platform::system::is_folder(a)) {
            out.emplace_back(a);
            continue;
        }
        all_ok &= folder_pictures(a, out);
    }
    return out;
}

// Why no sheet may be written, said: one that exists (without -f), or that
// is a picture or an archive this run reads, which a sheet would replace
// before a later sheet reads it. Files are compared by what they are.
bool sheets_free(const options& o, const std::vector<input>& inputs, std::size_t sheets) {
    platform::system::places where;
    std::set<platform::system::place> read;
    for (const input& in : inputs) read.insert(where.of(in.archive ? in.archive->file : in.name));
    bool free = true;
    for (std::size_t k = 1; k <= sheets; ++k) {
        const std::string name = sheet_name(o.out, k);
        const char* why = read.count(where.of(name)) ? "is also a file this run reads: not written"
                          : o.force                  ? nullptr
                          : platform::system::exists(name.c_str())
                              ? "already exists (use -f to replace it)"
                              : nullptr;
        if (why) say_failure(name + ": " + why);
        free = free && !why;
    }
    return free;
}

} // namespace

int sheet(const options& o) {
    layout l;
    l.cell = o.cell;
    if (most_columns(l.cell) < 1 || l.pitch_y() + gap > max_sheet_side)
        return usage_error("--cell " + std::to_string(l.cell) +
                           " makes a cell larger than a sheet");
    if (o.columns > most_columns(l.cell))
        return usage_error("--columns " + std::to_string(o.columns) + " with --cell " +
                           std::to_string(l.cell) + " is wider than " +
                           std::to_string(max_sheet_side) + " pixels (at most " +
                           std::to_string(most_columns(l.cell)) + ")");
    if (platform::system::is_folder(o.out)) {
        say_failure(std::string(o.out) + ": is a folder (name a file to write in it)");
        return 1;
    }
    game g;
    std::string error;
    if (!load_palette(o, g, error)) return usage_error(error);
    bool all_ok = true;
    const std::vector<std::string> names = with_folders_opened(o, all_ok);
    std::vector<const char*> arguments;
    for (const std::string& n : names) arguments.push_back(n.c_str());
    const std::vector<input> inputs = inputs_of(arguments, settings_of(o).jobs);
    const std::vector<entry> cells = measure(inputs, o, all_ok);
    if (cells.empty()) {
        say_failure(std::string(o.out) + ": no picture to put on it: not written");
        return 1;
    }
    l.columns = o.columns ? o.columns : fewest_columns(cells.size(), l);
    l.rows_a_sheet = (max_sheet_side - gap) / l.pitch_y();
    drawing d{o, g, l, mark_of(g, true, false, true), mark_of(g, false, true, true), {}};
    const std::size_t a_sheet =
        static_cast<std::size_t>(l.rows_a_sheet) * static_cast<std::size_t>(l.columns);
    const std::size_t sheets = (cells.size() + a_sheet - 1) / a_sheet;
    // Every sheet's name is free (or may be replaced) before any is written.
    if (!sheets_free(o, inputs, sheets)) return 1;
    for (std::size_t k = 1; k <= sheets; ++k) {
        const std::size_t first = (k - 1) * a_sheet;
        if (!write_sheet(d, inputs, cells, first, std::min(a_sheet, cells.size() - first),
                         sheet_name(o.out, k), all_ok))
            return 1;
    }
    return status_of(all_ok);
}

} // namespace cli
