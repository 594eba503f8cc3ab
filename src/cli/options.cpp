/*
 * Turns a command's arguments into an options struct by way of one table, option_rules, whose rows
 * pair an option's spellings with the commands that take it and a setter. The parser walks argv,
 * looks each option up, checks the command's bit and runs the setter; other words are collected as
 * file names. Then check_names judges what a row can't, such as how many names there are and which
 * options go together. The first error ends the parse and leaves one line in the caller's string.
 * Text values are kept as pointers into argv, which must outlive the options.
 */
#include "cli/options.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace cli {

namespace {

// Sets of commands are masks with one bit per enumerator: convert is 1, fix 2, view 4, up to sheet
// at 1 << 9 = 512.
constexpr unsigned bit(command c) { return 1u << static_cast<unsigned>(c); }
constexpr unsigned wads = bit(command::wad) | bit(command::remip);
// Despite the name, list, palette and init are left out; a row that wants them adds them, as help
// does.
constexpr unsigned every = bit(command::convert) | bit(command::fix) | bit(command::view) |
                           bit(command::info) | wads | bit(command::sheet);
constexpr unsigned writers = bit(command::convert) | bit(command::fix);
constexpr unsigned batches = writers | bit(command::info) | bit(command::wad) | bit(command::sheet);
constexpr unsigned palettes = bit(command::palette) | bit(command::init);

// Indexed by the enum's value, and command_named casts an index back to a command, so the order
// here must stay that of enum command.
const char* const command_names[] = {"convert", "fix",  "view", "info",  "list",
                                     "palette", "init", "wad",  "remip", "sheet"};

constexpr int max_jobs = 1024;
// A sheet is at most 8192 pixels a side, a cell's label at least 8 wide.
constexpr int max_cell = 8192;

// A whole number from 1 to limit, nothing else: digits only, as strtol
// alone would also take a leading space or sign (-j ' 4', -j +4).
bool number(const char* text, int limit, int& out) {
    // An empty value (--jobs=) is refused here too, since its '\0' is below '0'.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // "4x" leaves end at the x. A number too big for long comes back as LONG_MAX, which is over
    // the limit, so overflow needs no test of errno. out keeps its old value on a refusal.
    if (*end != '\0' || v < 1 || v > limit) return false;
    out = static_cast<int>(v);
    return true;
}

struct option_rule {
    char short_name; // 0: none
    const char* long_name;
    bool takes_value;
    // The mask of commands that take the option; apply refuses it for the others.
    unsigned commands;
    // Takes the value (null for a flag); false when the value is not one it takes.
    bool (*set)(options&, const char*);
};

// The setters end in an assignment or a comma expression that yields true, so a flag's setter
// can't fail. Giving an option twice is no error: the later value overwrites the earlier.
const option_rule option_rules[] = {
    {'p', "palette", true, every | bit(command::init),
     [](options& o, const char* v) { return o.palette = v, true; }},
    {0, "levels", true, every | palettes,
     [](options& o, const char* v) {
         // The exact comparison comes first because number alone would let "06" through as 6; here
         // number just converts.
         return (std::strcmp(v, "6") == 0 || std::strcmp(v, "8") == 0) && number(v, 8, o.levels);
     }},
    {0, "header", true, writers, [](options& o, const char* v) { return o.header = v, true; }},
    {'t', "to", true, bit(command::convert) | bit(command::palette),
     [](options& o, const char* v) { return o.to = v, true; }},
    {'d', "dir", true, bit(command::convert),
     [](options& o, const char* v) { return o.dir = v, true; }},
    {'o', "output", true, bit(command::fix) | bit(command::remip) | bit(command::sheet),
     [](options& o, const char* v) { return o.out = v, true; }},
    {0, "fix", false, bit(command::convert), [](options& o, const char*) { return o.fix = true; }},
    {0, "keep-indices", false, bit(command::convert) | bit(command::view),
     [](options& o, const char*) { return o.keep_indices = true; }},
    {'b', "no-fullbrights", false, writers,
     [](options& o, const char*) { return o.no_fullbrights = true; }},
    {0, "transparent", false, writers | bit(command::sheet),
     [](options& o, const char*) { return o.transparent = true; }},
    {0, "dither", false, writers | wads, [](options& o, const char*) { return o.dither = true; }},
    {'f', "force", false, writers | palettes | wads | bit(command::sheet),
     [](options& o, const char*) { return o.force = true; }},
    {'r', "recursive", false, bit(command::wad),
     [](options& o, const char*) { return o.recursive = true; }},
    {0, "star-prefix", false, bit(command::wad),
     [](options& o, const char*) { return o.star_prefix = true; }},
    {0, "fullbrights", false, bit(command::wad),
     [](options& o, const char*) { return o.fullbrights = true; }},
    {0, "pictures", false, bit(command::wad),
     [](options& o, const char*) { return o.pictures = true; }},
    {0, "palette-lump", false, bit(command::wad),
     [](options& o, const char*) { return o.palette_lump = true; }},
    {0, "remip", false, bit(command::wad), [](options& o, const char*) { return o.remip = true; }},
    {0, "mips", false, bit(command::convert),
     [](options& o, const char*) { return o.mips = true; }},
    {0, "masks", false, bit(command::convert),
     [](options& o, const char*) { return o.masks = true; }},
    {0, "no-backup", false, bit(command::fix),
     [](options& o, const char*) { return o.no_backup = true; }},
    {0, "cell", true, bit(command::sheet),
     [](options& o, const char* v) { return number(v, max_cell, o.cell); }},
    {0, "columns", true, bit(command::sheet),
     [](options& o, const char* v) { return number(v, max_cell, o.columns); }},
    {0, "by", true, bit(command::sheet),
     [](options& o, const char* v) {
         // Assigned before the value is known to be good, so that --by name after --by size turns
         // it off again.
         o.by_size = std::strcmp(v, "size") == 0;
         return o.by_size || std::strcmp(v, "name") == 0;
     }},
    {0, "mark-fullbrights", false, bit(command::sheet),
     [](options& o, const char*) { return o.mark_fullbrights = true; }},
    {0, "names", false, bit(command::list),
     [](options& o, const char*) { return o.member_names = true; }},
    {'j', "jobs", true, batches,
     [](options& o, const char* v) { return number(v, max_jobs, o.jobs); }},
    {'q', "quiet", false, batches, [](options& o, const char*) { return o.quiet = true; }},
    {'h', "help", false, every | bit(command::list) | palettes,
     [](options& o, const char*) { return o.help = true; }},
};

// What an option with a value of few forms takes, for the line that refuses another.
std::string values_of(const option_rule& s) {
    // A setter that can refuse a value needs its line here, or the message won't say what is
    // accepted. The limits come from the constants the setters use, so text and test agree.
    if (std::strcmp(s.long_name, "jobs") == 0)
        return ": a whole number from 1 to " + std::to_string(max_jobs);
    if (std::strcmp(s.long_name, "levels") == 0) return ": 6 or 8";
    if (std::strcmp(s.long_name, "by") == 0) return ": name or size";
    if (std::strcmp(s.long_name, "cell") == 0 || std::strcmp(s.long_name, "columns") == 0)
        return ": a whole number from 1 to " + std::to_string(max_cell);
    return "";
}

// The length is passed because name may run on into "=value". Comparing lengths first also keeps a
// prefix from matching: "pal" is not "palette".
const option_rule* find_long(const char* name, std::size_t length) {
    for (const option_rule& s : option_rules)
        if (std::strlen(s.long_name) == length && std::strncmp(s.long_name, name, length) == 0)
            return &s;
    return nullptr;
}

// Rows without a letter hold 0, which is never looked up, as short_options stops at the end of its
// string.
const option_rule* find_short(char name) {
    for (const option_rule& s : option_rules)
        if (s.short_name == name) return &s;
    return nullptr;
}

// One pass over argv. The cursor i is shared: run steps it from argument to argument, and apply
// moves it once more when a value stands in an argument of its own. It starts at 1, so argv[0] is
// not read.
struct parser {
    command what;
    int argc;
    char** argv;
    options& o;
    std::string& error;
    int i = 1;

    bool fail(const std::string& line) {
        error = line;
        return false;
    }

    // The option as it was typed, for the line that refuses it.
    static std::string typed(const option_rule& s, bool as_short) {
        return as_short ? std::string("-") + s.short_name : std::string("--") + s.long_name;
    }

    // Both spellings end here. The command is checked before a value is fetched, so a misplaced
    // option is reported as such and not as lacking a value.
    bool apply(const option_rule& s, bool as_short, const char* value) {
        const std::string name = typed(s, as_short);
        if (!(s.commands & bit(what)))
            return fail(name + " is not an option of " + command_names[static_cast<int>(what)] +
                        " (try --help)");
        // A null value means none was attached. The next argument is then taken whatever it looks
        // like: in "-o -f" the output is named "-f". Moving i past it keeps run from reading it
        // again.
        if (s.takes_value && !value) {
            if (i + 1 >= argc) return fail(name + " needs a value (try --help)");
            value = argv[++i];
        }
        // The message may use value because flags, whose value is null, have setters that don't
        // fail.
        if (!s.set(o, value))
            return fail(std::string("'") + value + "' is not a value of " + name + values_of(s));
        return true;
    }

    // arg starts after the two dashes. For "jobs=4" the '=' is at 4, so the name is the first 4
    // characters and the value is "4".
    bool long_option(const char* arg) {
        const char* equals = std::strchr(arg, '=');
        const std::size_t length =
            equals ? static_cast<std::size_t>(equals - arg) : std::strlen(arg);
        const option_rule* s = find_long(arg, length);
        if (!s) return fail("unknown option '--" + std::string(arg, length) + "' (try --help)");
        if (equals && !s->takes_value)
            return fail("--" + std::string(s->long_name) + " takes no value");
        // "--output=" hands over an empty string, not null, so apply doesn't take the next
        // argument in its place.
        return apply(*s, false, equals ? equals + 1 : nullptr);
    }

    // Flags may share one dash (-fq); a value may follow its letter at once (-j4).
    bool short_options(const char* arg) {
        for (const char* c = arg; *c; ++c) {
            const option_rule* s = find_short(*c);
            if (!s) return fail(std::string("unknown option '-") + *c + "' (try --help)");
            // A letter that takes a value ends the group: "-fj4" sets force, then gives j the
            // rest, "4". With nothing after the letter, null sends apply to the next argument. An
            // '=' has no meaning here, so "-j=4" is refused.
            if (s->takes_value) return apply(*s, true, c[1] ? c + 1 : nullptr);
            if (!apply(*s, true, nullptr)) return false;
        }
        return true;
    }

    bool run() {
        bool ended = false;
        for (; i < argc; ++i) {
            const char* a = argv[i];
            bool ok = true;
            // A lone "-" counts as a name, as does an empty argument. The test for "--" must come
            // before the one for a long option, which would otherwise look up an empty name.
            if (ended || a[0] != '-' || a[1] == '\0')
                o.names.push_back(a);
            else if (std::strcmp(a, "--") == 0)
                ended = true;
            else if (a[1] == '-')
                ok = long_option(a + 2);
            else
                ok = short_options(a + 1);
            if (!ok) return false;
        }
        return true;
    }
};

// What each command needs to be given, beyond its options.
bool check_names(const options& o, std::string& error) {
    const std::size_t n = o.names.size();
    // Later tests overwrite earlier ones, so the last that holds is reported: sheet with neither
    // pictures nor -o is told about -o.
    const char* problem = nullptr;
    switch (o.what) {
    case command::convert:
        if (o.to && n == 0) problem = "convert -t FMT needs at least one picture";
        if (!o.to && o.dir) problem = "convert -d DIR goes with -t FMT";
        // Skipped when -d was given, so the line about -d above isn't overwritten.
        if (!o.to && !o.dir && n != 2) problem = "convert needs IN OUT, or -t FMT IN...";
        break;
    case command::fix:
        if (n == 0) problem = "fix needs at least one PCX";
        if (o.out && n > 1) problem = "fix -o OUT takes one picture";
        break;
    case command::view:
        if (n == 0) problem = "view needs at least one picture";
        break;
    case command::info:
        if (n == 0) problem = "info needs at least one picture";
        break;
    case command::list:
        if (n == 0) problem = "list needs at least one archive";
        break;
    case command::palette:
        if (n != 2) problem = "palette needs IN OUT";
        break;
    case command::init:
        if (n > 1) problem = "init takes one folder at most";
        break;
    case command::wad:
        if (n < 2) problem = "wad needs OUT.wad and at least one picture";
        break;
    case command::remip:
        if (n != 1 || !o.out) problem = "remip needs IN.wad -o OUT.wad";
        break;
    case command::sheet:
        if (n == 0) problem = "sheet needs at least one picture";
        if (!o.out) problem = "sheet needs -o SHEET.png";
        break;
    }
    if (!problem) return true;
    error = std::string(problem) + " (try --help)";
    return false;
}

} // namespace

bool command_named(const char* word, command& c) {
    for (int k = 0; k < static_cast<int>(std::size(command_names)); ++k)
        if (std::strcmp(word, command_names[k]) == 0) {
            // c is written on a match alone; for an unknown word the caller's value stays.
            c = static_cast<command>(k);
            return true;
        }
    return false;
}

const char* name_of(command c) { return command_names[static_cast<int>(c)]; }

// long_name comes without its dashes. A name no row has gives false, like one that belongs to
// other commands.
bool takes_option(command c, const char* long_name) {
    const option_rule* s = find_long(long_name, std::strlen(long_name));
    return s && (s->commands & bit(c));
}

bool parse(command c, int argc, char** argv, options& o, std::string& error) {
    // Must be set before the names are checked, as check_names switches on it.
    o.what = c;
    parser p{c, argc, argv, o, error};
    if (!p.run()) return false;
    // Help lifts the demand for names, so "fix --help" passes with none, but a bad option on the
    // same line still fails in run.
    return o.help || check_names(o, error);
}

} // namespace cli
