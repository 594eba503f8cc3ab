// The command line's rules about outputs as tables of cases, on a disk kept
// in memory (memory_disk.h): every spelling of a file, links, hard links and
// folders not made yet, with no file touched and no process started.
#include "cli/outputs.h"
#include "memory_disk.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// The run's working folder, /game: two pictures, a second hard name of the
// first, a folder, a link back to the folder itself and an archive.
memory_disk game_folder() {
    memory_disk d;
    d.file("/game/a.pcx").file("/game/b.pcx").hard_link("/game/a.pcx", "/game/second.pcx");
    d.folder("/game/sub").link("/game/here", ".").link("/game/deep", "/game/sub");
    d.file("/game/pak0.pak").folder("/game/out").link("/game/out/elsewhere", "/tmp");
    return d;
}

// An archive in memory whose members are named as given, each a picture;
// "bad" a member that can't be read.
struct archive_of {
    std::shared_ptr<cli::archive_file> a = std::make_shared<cli::archive_file>();
    archive_of(const std::string& path, const strings& names) {
        a->path = a->file = path;
        for (const std::string& name : names) {
            formats::member m;
            m.name = name;
            m.kind = formats::member_kind::picture;
            m.format = &formats::lmp_format;
            if (name == "bad") m.problem = "its bytes lie outside the file";
            a->directory.members.push_back(m);
        }
    }
    // The inputs: files by name, "ARCHIVE:MEMBER" for a member of this one.
    std::vector<cli::input> inputs(const strings& names) const {
        std::vector<cli::input> all;
        for (const std::string& name : names) {
            cli::input in{name, nullptr, nullptr, "", {}};
            for (const formats::member& m : a->directory.members)
                if (name == a->path + ":" + m.name) {
                    in.archive = a;
                    in.member = &m;
                }
            all.push_back(in);
        }
        return all;
    }
};

const archive_of pak("pak0.pak", {"gfx/a.lmp", "a.pcx", "bad", "*water0.lmp", "gfx.pcx",
                                  "gfx.pcx/in.lmp", "gfx/in.lmp"});

const std::string made_from = "would replace the picture it is made from: not written";
const std::string also_read = "is also a picture this run reads: not written";
const std::string archive =
    "is an archive this run reads, which lumpix never writes into: not written";
const std::string twice_a = "is also the output of a.pcx in this run: not written twice";

} // namespace

// An output is known by what it is, never by its spelling: the working
// folder's whole path, a ".." back out of a folder, a link to ".", a hard
// link, folders not made yet and ".." below them.
TEST(cli_rules, an_output_is_refused_by_what_it_is_not_by_its_spelling) {
    struct case_ {
        strings inputs, outputs, refused;
    };
    const std::vector<case_> cases = {
        {{"a.pcx"}, {"/game/a.pcx"}, {made_from}},
        {{"a.pcx"}, {"sub/../a.pcx"}, {made_from}},
        {{"a.pcx"}, {"here/a.pcx"}, {made_from}},
        {{"a.pcx"}, {"deep/../here/./a.pcx"}, {made_from}},
        {{"a.pcx"}, {"second.pcx"}, {made_from}},
        {{"here/second.pcx"}, {"/game/a.pcx"}, {made_from}},
        {{"a.pcx", "b.pcx"}, {"here/b.pcx", "c.lmp"}, {also_read, ""}},
        {{"a.pcx", "b.pcx"}, {"second.pcx", "a.pcx"}, {made_from, also_read}},
        {{"a.pcx", "b.pcx"}, {"a.lmp", "b.lmp"}, {"", ""}},
        {{"a.pcx", "b.pcx"}, {"c.lmp", "./c.lmp"}, {"", twice_a}},
        {{"a.pcx", "b.pcx"}, {"sub/c.lmp", "deep/c.lmp"}, {"", twice_a}},
        {{"a.pcx", "b.pcx"}, {"new/c.lmp", "here/new/../new/c.lmp"}, {"", twice_a}},
        {{"a.pcx", "b.pcx"}, {"new/x/c.lmp", "new/y/../x/./c.lmp"}, {"", twice_a}},
        {{"a.pcx", "b.pcx"}, {"new/../c.lmp", "c.lmp"}, {"", twice_a}},
        {{"a.pcx", "b.pcx"}, {"new/x/c.lmp", "new/y/c.lmp"}, {"", ""}},
        {{"a.pcx", "b.pcx"}, {"sub/new/c.lmp", "here/sub/new/c.lmp"}, {"", twice_a}},
        {{"a.pcx", "b.pcx"}, {"sub/new/c.lmp", "new/c.lmp"}, {"", ""}},
        // The archive is never written, by any name; a member's output
        // that is a loose input is that input's, not its own.
        {{"pak0.pak:gfx/a.lmp"}, {"here/pak0.pak"}, {archive}},
        {{"a.pcx", "pak0.pak:gfx/a.lmp"}, {"c.lmp", "/game/pak0.pak"}, {"", archive}},
        {{"pak0.pak:a.pcx", "a.pcx"}, {"./a.pcx", "a.lmp"}, {also_read, ""}},
        // A member that can't be read has no output, in no other's way.
        {{"pak0.pak:bad", "pak0.pak:bad"}, {"", ""}, {"", ""}},
    };
    const memory_disk d = game_folder();
    for (const case_& c : cases)
        EXPECT_EQ(cli::refused_outputs(pak.inputs(c.inputs), c.outputs, d), c.refused)
            << c.inputs[0] << " to " << c.outputs[0];
}

// fix replaces each name by a file of its own: a second hard name is a
// picture of its own to fix, one name under two spellings is one picture.
TEST(cli_rules, fix_in_place_does_each_folder_entry_once) {
    const std::string again = "named more than once in this run: done once";
    struct case_ {
        strings inputs, refused;
    };
    const std::vector<case_> cases = {
        {{"a.pcx", "second.pcx", "here/a.pcx"}, {"", "", again}},
        {{"here/second.pcx", "/game/second.pcx"}, {"", again}},
        {{"sub/../a.pcx", "a.pcx"}, {"", again}},
        {{"deep/x.pcx", "sub/x.pcx", "x.pcx"}, {"", again, ""}},
        {{"pak0.pak:gfx/a.lmp", "pak0.pak:gfx/a.lmp"}, {"", again}},
        {{"pak0.pak:gfx/a.lmp", "gfx/a.lmp"}, {"", ""}},
    };
    const memory_disk d = game_folder();
    for (const case_& c : cases)
        EXPECT_EQ(cli::refused_repeats(pak.inputs(c.inputs), d), c.refused) << c.inputs[0];
}

// A file's output beside it or in -d; a member's with its folders kept,
// under -d or the archive's own folder, '*' written as '#'.
TEST(cli_rules, outputs_are_named_beside_their_input_or_below_the_folder) {
    const archive_of wad("id1/gfx.wad", {"*water0", "conback.lmp", "gfx/.hidden", "bad"});
    struct case_ {
        std::string input;
        const char* dir;
        std::string output;
    };
    const std::vector<case_> cases = {
        {"a.lmp", nullptr, "a.pcx"},
        {"sub/a.lmp", nullptr, "sub/a.pcx"},
        {"sub/a.b.lmp", nullptr, "sub/a.b.pcx"},
        {"sub.d/noext", nullptr, "sub.d/noext.pcx"},
        {"/abs/a.lmp", nullptr, "/abs/a.pcx"},
        {"sub/a.lmp", "out", "out/a.pcx"},
        {"sub/a.lmp", "out/", "out/a.pcx"},
        {"a.lmp", "", "a.pcx"},
        {"pak0.pak:gfx/a.lmp", nullptr, "gfx/a.pcx"},
        {"pak0.pak:gfx/a.lmp", "out", "out/gfx/a.pcx"},
        {"pak0.pak:*water0.lmp", "out/", "out/#water0.pcx"},
        {"pak0.pak:bad", "out", ""},
        {"id1/gfx.wad:*water0", nullptr, "id1/#water0.pcx"},
        {"id1/gfx.wad:conback.lmp", "/tmp/x", "/tmp/x/conback.pcx"},
        {"id1/gfx.wad:gfx/.hidden", nullptr, "id1/gfx/.hidden.pcx"},
        {"id1/gfx.wad:bad", nullptr, ""},
    };
    for (const case_& c : cases) {
        const archive_of& from = c.input.starts_with("id1/") ? wad : pak;
        EXPECT_EQ(cli::output_of(from.inputs({c.input})[0], c.dir, formats::pcx_format), c.output)
            << c.input << " in " << (c.dir ? c.dir : "no -d");
    }
}

// The folders an output is written in: the whole of them without -d; below
// -d only the member's own, with no link followed and a link the reason.
TEST(cli_rules, an_outputs_folders_are_made_below_the_folder_it_names) {
    const std::string no_link = "cannot write: out/elsewhere is a symbolic link, which lumpix "
                                "doesn't follow below -d";
    struct case_ {
        std::string output;
        const char* dir;
        bool made;
        strings asked;
        std::string reason;
    };
    const std::vector<case_> cases = {
        {"a.pcx", nullptr, true, {}, ""},
        {"/a.pcx", nullptr, true, {}, ""},
        {"gfx/a.pcx", nullptr, true, {"folders gfx"}, ""},
        {"id1/gfx/a.pcx", nullptr, true, {"folders id1/gfx"}, ""},
        {"out/a.pcx", "out", true, {}, ""},
        {"out/gfx/a.pcx", "out", true, {"below out: gfx"}, ""},
        {"out/gfx/wad/a.pcx", "out/", true, {"below out/: gfx/wad"}, ""},
        {"here/out/gfx/a.pcx", "here/out", true, {"below here/out: gfx"}, ""},
        {"out/elsewhere/a.pcx", "out", false, {"below out: elsewhere"}, no_link},
        {"out/elsewhere/gfx/a.pcx", "out", false, {"below out: elsewhere/gfx"}, no_link},
    };
    for (const case_& c : cases) {
        const memory_disk d = game_folder();
        std::string reason;
        EXPECT_EQ(cli::make_output_folders(c.output, c.dir, reason, d), c.made) << c.output;
        EXPECT_EQ(d.asked, c.asked) << c.output;
        EXPECT_EQ(reason, c.reason) << c.output;
    }
}

// Where members keep their folders, an output that another needs as a
// folder: the later of the two is refused, whichever it is.
TEST(cli_rules, an_output_another_needs_as_a_folder_refuses_the_later) {
    const std::string inside =
        "would be written inside out/gfx.pcx, the output of pak0.pak:gfx.pcx: not written";
    const std::string folder = "is a folder of out/gfx.pcx/in.pcx, the output of "
                               "pak0.pak:gfx.pcx/in.lmp: not written";
    struct case_ {
        strings inputs, outputs, refused_before, refused;
    };
    const std::vector<case_> cases = {
        {{"pak0.pak:gfx.pcx", "pak0.pak:gfx.pcx/in.lmp"},
         {"out/gfx.pcx", "out/gfx.pcx/in.pcx"},
         {"", ""},
         {"", inside}},
        {{"pak0.pak:gfx.pcx/in.lmp", "pak0.pak:gfx.pcx"},
         {"out/gfx.pcx/in.pcx", "out/gfx.pcx"},
         {"", ""},
         {"", folder}},
        // One refused already stands in no other's way, nor does a member
        // with no output.
        {{"pak0.pak:gfx.pcx", "pak0.pak:gfx.pcx/in.lmp"},
         {"out/gfx.pcx", "out/gfx.pcx/in.pcx"},
         {"refused", ""},
         {"refused", ""}},
        {{"pak0.pak:bad", "pak0.pak:gfx/in.lmp"}, {"", "out/gfx/in.pcx"}, {"", ""}, {"", ""}},
        {{"pak0.pak:gfx/a.lmp", "pak0.pak:gfx/in.lmp"},
         {"out/gfx/a.pcx", "out/gfx/in.pcx"},
         {"", ""},
         {"", ""}},
        // Without members no output is another's folder.
        {{"a.pcx", "b.pcx"}, {"gfx", "gfx/b.lmp"}, {"", ""}, {"", ""}},
    };
    for (const case_& c : cases) {
        strings refused = c.refused_before;
        cli::refuse_folder_clashes(pak.inputs(c.inputs), c.outputs, refused);
        EXPECT_EQ(refused, c.refused) << c.inputs[0];
    }
}

// convert -t with -d: the names, the outputs refused and the folder clashes
// together, as the command puts them.
TEST(cli_rules, a_run_below_a_folder_keeps_the_members_folders_apart) {
    const strings inputs = {"pak0.pak:gfx/a.lmp", "pak0.pak:gfx.pcx", "pak0.pak:gfx.pcx/in.lmp",
                            "pak0.pak:gfx/in.lmp", "pak0.pak:a.pcx"};
    const std::vector<cli::input> in = pak.inputs(inputs);
    strings outputs;
    for (const cli::input& i : in)
        outputs.push_back(cli::output_of(i, "here/", formats::pcx_format));
    EXPECT_EQ(outputs, (strings{"here/gfx/a.pcx", "here/gfx.pcx", "here/gfx.pcx/in.pcx",
                                "here/gfx/in.pcx", "here/a.pcx"}));
    const memory_disk d = game_folder();
    strings refused = cli::refused_outputs(in, outputs, d);
    cli::refuse_folder_clashes(in, outputs, refused);
    EXPECT_EQ(refused, (strings{"", "",
                                "would be written inside here/gfx.pcx, the output of "
                                "pak0.pak:gfx.pcx: not written",
                                "", ""}));
}
