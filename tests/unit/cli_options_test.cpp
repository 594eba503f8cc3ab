// The command line's grammar, case by case, without starting the program:
// every spelling of an option and its value, options anywhere among the
// names, `--`, values out of range, and what each command takes.
#include "cli/options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A command line as the shell hands it over: the command's name first.
using words = std::vector<const char*>;

struct parsed {
    bool ok = false;
    std::string error;
    cli::options o;
    std::vector<std::string> names;
};

parsed parse(const words& line) {
    cli::command c{};
    EXPECT_TRUE(cli::command_named(line.at(0), c)) << line.at(0);
    parsed p;
    // The parser only reads the words; they are string literals that outlive it.
    words argv = line;
    p.ok =
        cli::parse(c, static_cast<int>(argv.size()), const_cast<char**>(argv.data()), p.o, p.error);
    for (const char* n : p.o.names) p.names.emplace_back(n);
    return p;
}

std::string shown(const words& line) {
    std::string s;
    for (const char* w : line) s += std::string(s.empty() ? "" : " ") + w;
    return s;
}

// Lines the parser must refuse, each with the one line that says why.
using refusals = std::vector<std::pair<words, std::string>>;

void expect_refused(const refusals& rows) {
    for (const auto& [line, error] : rows) {
        const parsed p = parse(line);
        EXPECT_FALSE(p.ok) << shown(line);
        EXPECT_EQ(p.error, error) << shown(line);
    }
}

std::string not_jobs(const std::string& value, const char* as = "-j") {
    return "'" + value + "' is not a value of " + as + ": a whole number from 1 to 1024";
}

} // namespace

// -j4, -j 4, --jobs=4 and --jobs 4 are one option; flags may share a dash
// with it, and it may come anywhere among the names.
TEST(cli_options, every_spelling_of_a_value_is_the_same) {
    const std::vector<words> same = {
        {"info", "-j4", "a.lmp"},           {"info", "-j", "4", "a.lmp"},
        {"info", "--jobs=4", "a.lmp"},      {"info", "--jobs", "4", "a.lmp"},
        {"info", "a.lmp", "-j4"},           {"info", "a.lmp", "--jobs=4"},
        {"info", "-qj4", "a.lmp"},          {"info", "-qj", "4", "a.lmp"},
        {"info", "a.lmp", "-q", "-j", "4"},
    };
    for (const words& line : same) {
        const parsed p = parse(line);
        ASSERT_TRUE(p.ok) << shown(line) << ": " << p.error;
        EXPECT_EQ(p.o.jobs, 4) << shown(line);
        EXPECT_EQ(p.names, std::vector<std::string>{"a.lmp"}) << shown(line);
    }
}

// Options come anywhere after the command; the names keep their order around
// them; after `--` every word is a name, and a lone `-` is always one.
TEST(cli_options, names_keep_their_order_whatever_stands_between) {
    struct row {
        words line;
        std::vector<std::string> names;
        const char* to; // -t's value, or null
    };
    const std::vector<row> rows = {
        {{"convert", "a.lmp", "-t", "pcx", "b.lmp"}, {"a.lmp", "b.lmp"}, "pcx"},
        {{"convert", "-t", "pcx", "a.lmp", "b.lmp"}, {"a.lmp", "b.lmp"}, "pcx"},
        {{"convert", "a.lmp", "b.lmp", "--to=png"}, {"a.lmp", "b.lmp"}, "png"},
        {{"convert", "-tpcx", "--", "-j4", "--to=png"}, {"-j4", "--to=png"}, "pcx"},
        {{"convert", "-t", "pcx", "--", "--"}, {"--"}, "pcx"},
        {{"convert", "-", "-t", "lmp", "-"}, {"-", "-"}, "lmp"},
        {{"convert", "a.pcx", "b.lmp"}, {"a.pcx", "b.lmp"}, nullptr},
        {{"convert", "-t", "-d", "x.lmp"}, {"x.lmp"}, "-d"}, // a value is taken as it is
    };
    for (const row& r : rows) {
        const parsed p = parse(r.line);
        ASSERT_TRUE(p.ok) << shown(r.line) << ": " << p.error;
        EXPECT_EQ(p.names, r.names) << shown(r.line);
        EXPECT_EQ(std::string(p.o.to ? p.o.to : "(none)"), std::string(r.to ? r.to : "(none)"))
            << shown(r.line);
        EXPECT_EQ(p.o.dir, nullptr) << shown(r.line);
    }
}

// The edges of the values that have a range, and what lies past them: each
// refused by one line naming the option as it was typed.
TEST(cli_options, values_are_taken_only_within_their_range) {
    struct row {
        words line;
        int jobs;
        int levels;
    };
    const std::vector<row> taken = {
        {{"info", "-j1", "a"}, 1, 0},         {{"info", "-j1024", "a"}, 1024, 0},
        {{"info", "-j", "0010", "a"}, 10, 0}, {{"info", "--levels", "6", "a"}, 0, 6},
        {{"info", "--levels=8", "a"}, 0, 8},
    };
    for (const row& r : taken) {
        const parsed p = parse(r.line);
        ASSERT_TRUE(p.ok) << shown(r.line) << ": " << p.error;
        EXPECT_EQ(p.o.jobs, r.jobs) << shown(r.line);
        EXPECT_EQ(p.o.levels, r.levels) << shown(r.line);
    }
    expect_refused({
        {{"info", "-j", "0", "a"}, not_jobs("0")},
        {{"info", "-j1025", "a"}, not_jobs("1025")},
        {{"info", "-j", "-1", "a"}, not_jobs("-1")},
        {{"info", "-j4x", "a"}, not_jobs("4x")},
        {{"info", "-j", "", "a"}, not_jobs("")},
        {{"info", "-j", "99999999999999999999", "a"}, not_jobs("99999999999999999999")},
        {{"info", "-j", " 4", "a"}, not_jobs(" 4")},
        {{"info", "-j", "+4", "a"}, not_jobs("+4")},
        {{"info", "-j", "4 ", "a"}, not_jobs("4 ")},
        {{"info", "--jobs=0", "a"}, not_jobs("0", "--jobs")},
        {{"info", "--levels", "7", "a"}, "'7' is not a value of --levels: 6 or 8"},
        {{"info", "--levels=06", "a"}, "'06' is not a value of --levels: 6 or 8"},
        {{"info", "--levels=", "a"}, "'' is not a value of --levels: 6 or 8"},
    });
}

// Options that are no option, a value given to a flag, a value missing: the
// line says which, as it was typed.
TEST(cli_options, what_is_no_option_is_said_as_it_was_typed) {
    expect_refused({
        {{"info", "a", "--nope"}, "unknown option '--nope' (try --help)"},
        {{"info", "a", "--nope=3"}, "unknown option '--nope' (try --help)"},
        {{"info", "a", "--jobs4"}, "unknown option '--jobs4' (try --help)"},
        {{"info", "a", "--JOBS=4"}, "unknown option '--JOBS' (try --help)"},
        {{"info", "a", "-x"}, "unknown option '-x' (try --help)"},
        {{"info", "a", "-qx"}, "unknown option '-x' (try --help)"},
        {{"info", "a", "--quiet=yes"}, "--quiet takes no value"},
        {{"info", "a", "--quiet="}, "--quiet takes no value"},
        {{"info", "a", "-j"}, "-j needs a value (try --help)"},
        {{"info", "a", "-qj"}, "-j needs a value (try --help)"},
        {{"info", "a", "--jobs"}, "--jobs needs a value (try --help)"},
        {{"convert", "a", "-t"}, "-t needs a value (try --help)"},
    });
}

// Which command takes which option, as the usage promises: every other pair
// is refused by name, in either spelling, before any value is looked at.
TEST(cli_options, each_command_takes_its_own_options_and_no_other) {
    struct option {
        const char* short_form; // null: none
        const char* long_form;
        const char* value; // null: a flag
        std::vector<const char*> commands;
    };
    const std::vector<option> table = {
        {"-p", "--palette", "x.pal", {"convert", "fix", "view", "info", "init"}},
        {nullptr, "--levels", "6", {"convert", "fix", "view", "info", "palette", "init"}},
        {nullptr, "--header", "h.dat", {"convert", "fix"}},
        {"-t", "--to", "pcx", {"convert", "palette"}},
        {"-d", "--dir", "out", {"convert"}},
        {"-o", "--output", "o.pcx", {"fix"}},
        {nullptr, "--fix", nullptr, {"convert"}},
        {nullptr, "--keep-indices", nullptr, {"convert", "view"}},
        {"-b", "--no-fullbrights", nullptr, {"convert", "fix"}},
        {nullptr, "--transparent", nullptr, {"convert", "fix"}},
        {nullptr, "--dither", nullptr, {"convert", "fix"}},
        {"-f", "--force", nullptr, {"convert", "fix", "palette", "init"}},
        {nullptr, "--no-backup", nullptr, {"fix"}},
        {"-j", "--jobs", "2", {"convert", "fix", "info"}},
        {"-q", "--quiet", nullptr, {"convert", "fix", "info"}},
        {"-h", "--help", nullptr, {"convert", "fix", "view", "info", "list", "palette", "init"}},
    };
    const char* const commands[] = {"convert", "fix", "view", "info", "list", "palette", "init"};
    for (const option& opt : table) {
        for (const char* command : commands) {
            bool takes = false;
            for (const char* c : opt.commands) takes = takes || std::string(c) == command;
            cli::command c{};
            ASSERT_TRUE(cli::command_named(command, c));
            EXPECT_EQ(cli::takes_option(c, opt.long_form + 2), takes)
                << command << " " << opt.long_form;
            for (const char* form : {opt.short_form, opt.long_form}) {
                if (!form) continue;
                // A value that is no value of the option: refused for what it
                // is only where the option is the command's.
                const parsed p = parse({command, form, opt.value ? "0" : "--", "a", "b"});
                const std::string refused =
                    std::string(form) + " is not an option of " + command + " (try --help)";
                if (takes)
                    EXPECT_NE(p.error, refused) << command << " " << form;
                else
                    EXPECT_EQ(p.error, refused) << command << " " << form;
            }
        }
    }
}

// What each command needs besides its options; --help needs nothing.
TEST(cli_options, each_command_needs_its_names) {
    const std::vector<std::pair<words, const char*>> rows = {
        {{"convert", "a.lmp", "b.pcx"}, nullptr},
        {{"convert", "a.lmp"}, "convert needs IN OUT, or -t FMT IN..."},
        {{"convert", "a", "b", "c"}, "convert needs IN OUT, or -t FMT IN..."},
        {{"convert", "-t", "pcx"}, "convert -t FMT needs at least one picture"},
        {{"convert", "-d", "out", "a", "b"}, "convert -d DIR goes with -t FMT"},
        {{"convert", "-t", "pcx", "-d", "out", "a", "b", "c"}, nullptr},
        {{"fix"}, "fix needs at least one PCX"},
        {{"fix", "a.pcx", "b.pcx"}, nullptr},
        {{"fix", "-o", "c.pcx", "a.pcx", "b.pcx"}, "fix -o OUT takes one picture"},
        {{"view"}, "view needs at least one picture"},
        {{"view", "a", "b"}, nullptr},
        {{"info"}, "info needs at least one picture"},
        {{"list"}, "list needs at least one archive"},
        {{"palette", "a.pal"}, "palette needs IN OUT"},
        {{"palette", "a.pal", "b.gpl"}, nullptr},
        {{"init"}, nullptr},
        {{"init", "a", "b"}, "init takes one folder at most"},
        {{"convert", "--help"}, nullptr},
        {{"view", "-h", "a", "b"}, nullptr},
        {{"palette", "--", "--help"}, "palette needs IN OUT"},
    };
    for (const auto& [line, problem] : rows) {
        const parsed p = parse(line);
        if (!problem) {
            EXPECT_TRUE(p.ok) << shown(line) << ": " << p.error;
        } else {
            EXPECT_FALSE(p.ok) << shown(line);
            EXPECT_EQ(p.error, problem + std::string(" (try --help)")) << shown(line);
        }
    }
}
