// The file layer as the command line will use it: many files written at once
// from several threads, and the options that keep a write from replacing what
// it must not. Nothing is printed; a failure's reason is in the out_file.
#include "platform/files.h"
#include "scratch.h"

#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace platform::files;
using files_layer = in_scratch_folder;

namespace {

fixtures::bytes pattern(int seed, std::size_t n) {
    fixtures::bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

std::string line_of(const out_file& f) {
    char line[16384];
    describe_failure(f, line, sizeof line);
    return line;
}

identity identity_of(const char* name) {
    in_file in;
    EXPECT_TRUE(open_in(name, in));
    close_in(in);
    return in.id;
}

} // namespace

TEST_F(files_layer, many_files_written_at_once_from_several_threads) {
    // More files than the table of live temporaries has slots, eight at a time.
    constexpr int threads = 8, each = 20;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < each; ++i) {
                std::string name = "f" + std::to_string(t * each + i);
                fixtures::bytes data = pattern(t * each + i, 100000);
                out_file f;
                ASSERT_TRUE(create_out(name.c_str(), f)) << f.reason;
                for (std::size_t at = 0; at < data.size(); at += 4096)
                    write_out(f, data.data() + at, std::min<std::size_t>(4096, data.size() - at));
                ASSERT_TRUE(commit_out(f)) << f.reason;
            }
        });
    for (auto& w : writers) w.join();
    EXPECT_EQ(names().size(), static_cast<std::size_t>(threads * each)); // no temporary left
    for (int k = 0; k < threads * each; ++k)
        EXPECT_EQ(get("f" + std::to_string(k)), pattern(k, 100000)) << k;
}

TEST_F(files_layer, what_may_not_be_replaced_is_not_and_the_reason_says_why) {
    struct row {
        const char* what;
        write_options options;
        bool exists_before;      // the target is there when writing starts
        void (*meanwhile)();     // happens between create_out and commit_out
        bool created, committed; // what create_out and commit_out answer
        const char* line;        // the failure as the user reads it
    };
    static identity read_from;
    const row rows[] = {
        // Learnt from the link that names the new file, not asked beforehand.
        {"no replacing, a target there",
         {nullptr, nullptr, false},
         true,
         nullptr,
         true,
         false,
         "cannot write t: File exists"},
        {"no replacing, a target appears",
         {nullptr, nullptr, false},
         false,
         [] { fixtures::write_file("t", {9}); },
         true,
         false,
         "cannot write t: File exists"},
        {"replacing, a target appears",
         {nullptr, nullptr, true},
         false,
         [] { fixtures::write_file("t", {9}); },
         true,
         true,
         ""},
        {"the file read, written again meanwhile",
         {nullptr, &read_from, true},
         true,
         [] {
             fixtures::write_file("t", {9, 9, 9});
         },
         true,
         false,
         "cannot write t: it changed since it was read"},
        {"the file read, still the same",
         {nullptr, &read_from, true},
         true,
         nullptr,
         true,
         true,
         ""},
        {"a backup", {"b", nullptr, true}, true, nullptr, true, true, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove("t");
        std::filesystem::remove("b");
        if (r.exists_before) put("t", {1, 2, 3});
        if (r.exists_before) read_from = identity_of("t");
        fixtures::bytes before = r.exists_before ? get("t") : fixtures::bytes{};
        out_file f;
        bool created = create_out("t", f, r.options);
        EXPECT_EQ(created, r.created);
        if (!created) {
            EXPECT_EQ(line_of(f), r.line);
            continue;
        }
        if (r.meanwhile) r.meanwhile();
        fixtures::bytes now = std::filesystem::exists("t") ? get("t") : fixtures::bytes{};
        write_out(f, "new", 3);
        EXPECT_EQ(commit_out(f), r.committed);
        if (r.committed) {
            EXPECT_EQ(get("t"), (fixtures::bytes{'n', 'e', 'w'}));
            if (r.options.backup) {
                EXPECT_EQ(get("b"), before);
            }
        } else {
            EXPECT_EQ(line_of(f), r.line);
            EXPECT_EQ(get("t"), now); // what was there stays
        }
        for (const std::string& n : names()) EXPECT_NE(n.rfind(".lumpix-", 0), 0u) << n;
    }
}

TEST_F(files_layer, a_write_given_up_leaves_nothing) {
    put("t", {1, 2, 3});
    out_file f;
    ASSERT_TRUE(create_out("t", f));
    write_out(f, "half", 4);
    abandon_out(f);
    EXPECT_EQ(get("t"), (fixtures::bytes{1, 2, 3}));
    EXPECT_EQ(names(), std::vector<std::string>{"t"});
}

TEST_F(files_layer, a_new_file_has_no_name_until_it_is_whole) {
    out_file f;
    ASSERT_TRUE(create_out("t", f));
    if (!f.temp.empty()) {
        abandon_out(f);
        GTEST_SKIP() << "no unnamed files on this file system";
    }
    write_out(f, "new", 3);
    EXPECT_EQ(names(), std::vector<std::string>{});
    ASSERT_TRUE(commit_out(f)) << f.reason;
    EXPECT_EQ(names(), std::vector<std::string>{"t"});
    EXPECT_EQ(get("t"), (fixtures::bytes{'n', 'e', 'w'}));
}

TEST_F(files_layer, a_name_too_long_is_refused_never_cut) {
    const std::string longest(255, 'n'); // the longest name of a folder's entry
    struct row {
        const char* what;
        std::string target, backup;
        const char* reason; // in the line, with what follows it
    } rows[] = {
        {"the target", longest + "x", "", ": File name too long"},
        {"the backup", longest, longest + ".bak", ": File name too long; "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const std::string& n : names()) std::filesystem::remove(n);
        if (!r.backup.empty()) put(r.target, {1, 2, 3});
        const auto before = names();
        out_file f;
        write_options options;
        options.backup = r.backup.empty() ? nullptr : r.backup.c_str();
        // Refused as it is made, or at the latest as it is named.
        const bool made = create_out(r.target.c_str(), f, options);
        if (made) write_out(f, "new", 3);
        EXPECT_FALSE(made && commit_out(f));
        EXPECT_NE(line_of(f).find(r.reason), std::string::npos) << line_of(f);
        EXPECT_EQ(names(), before);
    }
}
