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
