#include "cli/inputs.h"
#include "scratch.h"

#include <filesystem>

using inputs = in_scratch_folder;

// An archive replaced between the reading of its directory and of a member
// (another build of the mod's pak renamed over it) must not be read by the
// old directory's offsets.
TEST_F(inputs, a_member_is_read_only_from_the_archive_its_directory_came_from) {
    put("a.pak", fixtures::pak_file({{"a.lmp", fixtures::lmp_file(fixtures::sprite())}}));
    const std::vector<cli::input> named = cli::inputs_of({"a.pak:a.lmp"});
    ASSERT_EQ(named.size(), 1u);
    formats::in_stream s;
    std::string reason;
    ASSERT_TRUE(cli::open_input(named[0], s, reason)) << reason;
    EXPECT_EQ(s.size, static_cast<std::int64_t>(fixtures::lmp_file(fixtures::sprite()).size()));
    formats::close(s);
    put("b.pak", fixtures::pak_file({{"b.dat", fixtures::bytes(5000, 7)}}));
    std::filesystem::rename("b.pak", "a.pak");
    EXPECT_FALSE(cli::open_input(named[0], s, reason));
    EXPECT_EQ(reason, "the archive changed after its directory was read: not read");
}

// The files of a long list are looked for by several threads at once; each
// name must come out as one thread alone finds it, in its place: a file, a
// folder, a name not there, a member of an archive among them.
TEST_F(inputs, many_files_looked_for_at_once_are_found_as_by_one_thread) {
    put("a.pak", fixtures::pak_file({{"a.lmp", fixtures::lmp_file(fixtures::sprite())}}));
    std::filesystem::create_directory("sub");
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) {
        names.push_back("p" + std::to_string(i) + ".lmp");
        if (i % 3 != 0) put(names.back(), fixtures::lmp_file(fixtures::sprite()));
        if (i == 700) names.push_back("sub");
        if (i == 1500) names.push_back("a.pak:a.lmp");
    }
    std::vector<const char*> arguments;
    for (const std::string& n : names) arguments.push_back(n.c_str());
    const std::vector<cli::input> one = cli::inputs_of(arguments, 1);
    const std::vector<cli::input> many = cli::inputs_of(arguments, 8);
    ASSERT_EQ(many.size(), names.size());
    ASSERT_EQ(one.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(many[i].name, names[i]);
        EXPECT_EQ(many[i].problem, one[i].problem) << names[i];
        EXPECT_EQ(many[i].found, one[i].found) << names[i];
    }
    EXPECT_EQ(many[701].problem, "is a folder (name its pictures, or use sub/*)");
    EXPECT_FALSE(many[0].found.has_value());
    EXPECT_TRUE(many[1].found.has_value());
    EXPECT_NE(many[1502].member, nullptr);
}
