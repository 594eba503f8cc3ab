#include "menu/menu.h"

#include "menu/operations.h"
#include "menu/texts.h"
#include "picture/picture.h"
#include "platform/console.h"
#include "platform/files.h"

#include <cstring>

namespace menu {

bool auto_fix = false;
std::int16_t match_limit = 256;

namespace {

char load_name[platform::word_size];
char save_name[platform::word_size];

bool is(char key, char letter) { return key == letter || key == letter - 'A' + 'a'; }

// Asks for a name; the word is at most 75 characters, so the extension fits.
// False when input ended before a name came.
bool ask(const char* prompt, char* name, const char* extension) {
    platform::print(prompt);
    platform::read_word(name);
    bool named = name[0] != '\0';
    std::strcat(name, extension);
    return named;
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
    // Input that ends at the save prompt names no file: none is written.
    bool save = is(key, 'L') && ask(texts::save_pcx, save_name, ".pcx");
    enter_graphics();
    std::strcat(load_name, ".lmp");
    if (!read_lmp(load_name)) return;
    if (save) write_pcx(save_name, load_name);
    platform::wait_key();
}

void fix_in_place() {
    // Fixing the backup itself would leave no copy of the old picture.
    if (platform::files::same_file(load_name, texts::backup)) {
        platform::files::warn("not fixing %s in place: it is the only backup; copy it first",
                              load_name);
        return;
    }
    write_pcx(load_name, load_name, texts::backup);
}

void pcx_route(char key) {
    platform::list_files(texts::list_pcx);
    ask(texts::load_pcx, load_name, ".pcx");
    if (is(key, 'P')) ask(texts::save_lmp, save_name, ".lmp");
    enter_graphics();
    if (!read_pcx(load_name)) return;
    if (auto_fix || is(key, 'F')) fix_palette();
    platform::wait_key();
    if (is(key, 'P')) write_lmp(save_name, load_name);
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
        picture::leave_graphics();
        platform::print(texts::exit_question);
        const char answer = static_cast<char>(platform::wait_key());
        picture::clear_frame_buffer();
        if (!is(answer, 'N')) return;
        picture::picture_width = 0;
        picture::picture_height = 0;
    }
}

} // namespace menu
