#include "menu/menu.h"

#include "menu/operations.h"
#include "menu/screen.h"
#include "menu/texts.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/report.h"

#include <cstring>

namespace menu {

namespace {

char load_name[platform::word_size];
char save_name[platform::word_size];

bool is(char key, char letter) { return key == letter || key == letter - 'A' + 'a'; }

// Asks for a name; the word is at most 75 characters, so the extension fits.
// False when input ended before a name came.
bool ask(const char* prompt, char* name, const char* extension, bool* cut = nullptr) {
    platform::print(prompt);
    bool whole = platform::read_word(name);
    if (cut) *cut = !whole;
    bool named = name[0] != '\0';
    std::strcat(name, extension);
    return named;
}

// The name typed as it is, else the one file whose name differs from it only
// in case (LOGO.PCX for logo): the name shown in the window's title.
void settle_load_name() {
    platform::files::find_ignoring_case(load_name, load_name, sizeof load_name);
    platform::display::set_title(load_name);
}

// A name typed that can't be read is said; input that ended before a name
// came names nothing to say.
void not_read(bool named) {
    if (named) say_unreadable(load_name);
}

// A save name cut short could name another file: nothing is written for it.
bool may_save(bool cut) {
    if (cut)
        platform::report("the name typed is longer than %d characters: nothing is written",
                         platform::word_limit);
    return !cut;
}

void options(char key) {
    if (is(key, 'E')) {
        platform::print(texts::auto_fix_on);
        auto_fix = true;
        platform::wait_key();
    }
    if (is(key, 'B')) {
        platform::print(texts::no_full_brights);
        match_limit = 224;
        platform::wait_key();
    }
}

void lmp_route(char key) {
    platform::list_files(texts::list_lmp);
    platform::print(texts::load_lmp);
    platform::read_word(load_name);
    const bool named = load_name[0] != '\0';
    // Input that ends at the save prompt names no file: none is written.
    bool cut = false;
    bool save = is(key, 'L') && ask(texts::save_pcx, save_name, ".pcx", &cut);
    enter_graphics();
    std::strcat(load_name, ".lmp");
    settle_load_name();
    if (!open_lmp(load_name)) return not_read(named);
    if (save && may_save(cut)) save_as_pcx(save_name, load_name);
    platform::wait_key();
}

void fix_in_place() {
    // Fixing the backup itself would leave no copy of the old picture.
    if (platform::files::same_file(load_name, texts::backup)) {
        platform::report("not fixing %s in place: it is the only backup; copy it first", load_name);
        return;
    }
    save_as_pcx(load_name, load_name, texts::backup);
}

void pcx_route(char key) {
    platform::list_files(texts::list_pcx);
    const bool named = ask(texts::load_pcx, load_name, ".pcx");
    settle_load_name();
    // Input that ends at the save prompt names no file: none is written.
    bool cut = false;
    bool save = is(key, 'P') && ask(texts::save_lmp, save_name, ".lmp", &cut);
    enter_graphics();
    if (!open_pcx(load_name)) return not_read(named);
    if (auto_fix || is(key, 'F')) fix_palette();
    platform::wait_key();
    if (save && may_save(cut)) save_as_lmp(save_name, load_name);
    if (is(key, 'F')) fix_in_place();
}

} // namespace

void run_menu() {
    for (;;) {
        platform::print(texts::menu);
        const char key = static_cast<char>(platform::wait_key());
        options(key);
        if (is(key, 'L') || is(key, 'V'))
            lmp_route(key);
        else
            pcx_route(key);
        leave_graphics();
        platform::print(texts::exit_question);
        const char answer = static_cast<char>(platform::wait_key());
        clear_frame_buffer();
        if (!is(answer, 'N')) return;
        picture_width = 0;
        picture_height = 0;
    }
}

} // namespace menu
