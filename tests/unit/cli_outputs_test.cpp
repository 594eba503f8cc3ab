#include "cli/outputs.h"
#include "platform/system.h"
#include "scratch.h"

#include <filesystem>

using outputs = in_scratch_folder;

namespace {

platform::system::place place_of(const std::string& name) {
    platform::system::places where;
    return where.of(name);
}

} // namespace

// Spellings of one place, there or not yet: a ".." below a folder not made yet
// takes back the part before it, as it will once that folder is made.
TEST_F(outputs, every_spelling_of_a_place_is_the_same_place) {
    put("a.pcx", fixtures::bytes(4, 1));
    std::filesystem::create_directory("sub");
    std::filesystem::create_directory_symlink(".", "here");
    const std::string cwd = std::filesystem::current_path();
    const std::vector<std::pair<std::string, std::string>> same = {
        {"a.pcx", cwd + "/a.pcx"},       {"a.pcx", "sub/../a.pcx"},
        {"a.pcx", "here/a.pcx"},         {"b.pcx", "./b.pcx"},
        {"b.pcx", "here//sub/../b.pcx"}, {"new/x/b.pcx", "new/y/../x/./b.pcx"},
        {"b.pcx", "new/../b.pcx"},       {"sub/new/b.pcx", "here/sub/new/b.pcx"},
    };
    for (const auto& [a, b] : same) EXPECT_EQ(place_of(a), place_of(b)) << a << " and " << b;
    const std::vector<std::pair<std::string, std::string>> apart = {
        {"a.pcx", "b.pcx"}, {"sub/b.pcx", "b.pcx"}, {"new/b.pcx", "b.pcx"}, {"a.pcx", "sub"}};
    for (const auto& [a, b] : apart) EXPECT_NE(place_of(a), place_of(b)) << a << " and " << b;
}

TEST_F(outputs, an_output_is_refused_by_what_it_is_not_by_its_spelling) {
    put("a.pcx", fixtures::bytes(4, 1));
    put("b.pcx", fixtures::bytes(4, 2));
    std::filesystem::create_hard_link("a.pcx", "second.pcx");
    std::filesystem::create_directory_symlink(".", "here");
    const std::string made_from = "would replace the picture it is made from: not written";
    const std::string read = "is also a picture this run reads: not written";
    struct case_ {
        std::vector<const char*> inputs;
        std::vector<std::string> outputs, refused;
    };
    const std::vector<case_> cases = {
        {{"a.pcx"}, {"here/a.pcx"}, {made_from}},
        {{"a.pcx"}, {"second.pcx"}, {made_from}},
        {{"a.pcx", "b.pcx"}, {"here/b.pcx", "c.lmp"}, {read, ""}},
        {{"a.pcx", "b.pcx"},
         {"new/c.lmp", "here/new/../new/c.lmp"},
         {"", "is also the output of a.pcx in this run: not written twice"}},
        {{"a.pcx", "b.pcx"}, {"a.lmp", "b.lmp"}, {"", ""}},
    };
    for (const case_& c : cases)
        EXPECT_EQ(cli::refused_outputs(cli::inputs_of(c.inputs), c.outputs), c.refused)
            << c.inputs[0] << " to " << c.outputs[0];
}

// fix replaces each name by a file of its own: a second hard name is a
// picture of its own to fix, one name under two spellings is one picture.
TEST_F(outputs, fix_in_place_does_each_folder_entry_once) {
    put("a.pcx", fixtures::bytes(4, 1));
    std::filesystem::create_hard_link("a.pcx", "second.pcx");
    std::filesystem::create_directory_symlink(".", "here");
    const std::string twice = "named more than once in this run: done once";
    const std::string second = std::filesystem::current_path() / "second.pcx";
    EXPECT_EQ(cli::refused_repeats(cli::inputs_of({"a.pcx", "second.pcx", "here/a.pcx"})),
              (std::vector<std::string>{"", "", twice}));
    EXPECT_EQ(cli::refused_repeats(cli::inputs_of({"here/second.pcx", second.c_str()})),
              (std::vector<std::string>{"", twice}));
}

// A format of the table that is only read (the console font, a texture; a
// fix in place writes its input's own format) is refused as an output with
// its line, nothing written, never a call through a writer it hasn't.
TEST_F(outputs, a_format_without_a_writer_is_refused_and_nothing_written) {
    const cli::game g;
    picture::image im;
    picture::resize(im, 2, 2);
    for (const formats::format* f : formats::all_formats()) {
        cli::said s;
        const bool written = cli::write_picture(*f, im, g, "out.x", {}, s);
        EXPECT_EQ(written, f->write != nullptr) << f->name;
        if (f->write) {
            EXPECT_TRUE(platform::system::exists("out.x")) << f->name;
            std::filesystem::remove("out.x");
            continue;
        }
        EXPECT_EQ(s.failures, std::vector<std::string>{"out.x: " + std::string(f->what) +
                                                       " is read, never written"});
        EXPECT_FALSE(platform::system::exists("out.x")) << f->name;
    }
}
