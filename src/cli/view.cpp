// view INPUT...: the pictures named looked through one at a time, each whole
// at its own size in the game's colours, read only when it is shown. With one
// picture, any key but the viewer's own ends it, as ever.
#include "cli/commands.h"
#include "cli/view_viewer.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "platform/lifetime.h"

namespace cli {

namespace {

namespace keys = platform::keys;
using viewing::viewer;

using platform::display::key_of;

bool is_arrow(int key) {
    return key == key_of(keys::left) || key == key_of(keys::right) || key == key_of(keys::up) ||
           key == key_of(keys::down);
}

// Picture target up, else the next that can be shown in direction dir (and
// with fallback the other way); shown unless it is the one already up.
void step_to(viewer& v, std::size_t target, int dir, bool fallback) {
    const std::size_t was = v.at;
    if (target == was) return;
    if (v.go(target, dir) || (fallback && v.go(target, -dir))) {
        if (v.at != was) v.present(true);
    }
}

// The keys that step through the pictures; false for any other.
bool step_key(viewer& v, int key) {
    const std::size_t last = v.pictures.size() - 1;
    if (key == ' ' || key == key_of(keys::right) || key == key_of(keys::down) ||
        key == key_of(keys::page_down)) {
        if (v.at < last) step_to(v, v.at + 1, 1, false);
    } else if (key == key_of(keys::left) || key == key_of(keys::up) ||
               key == key_of(keys::page_up)) {
        if (v.at > 0) step_to(v, v.at - 1, -1, false);
    } else if (key == key_of(keys::home)) {
        step_to(v, 0, 1, false);
    } else if (key == key_of(keys::end)) {
        step_to(v, last, -1, false);
    } else if (key >= '1' && key <= '9') {
        // That tenth of the way: 5 of 20 pictures is the 11th.
        const std::size_t target = static_cast<std::size_t>(key - '0') * v.pictures.size() / 10;
        step_to(v, target, 1, true);
    } else {
        return false;
    }
    return true;
}

} // namespace

int view(const options& o) {
    game g;
    std::string error;
    if (!load_palette(o, g, error)) return usage_error(error);
    viewer v(g, o.keep_indices ? own_colours::indices : own_colours::kept,
             viewing::pictures_named(o.names));
    if (v.pictures.empty() || !v.go(0, 1)) return 1;
    platform::start_up();
    platform::display::enter();
    v.present(true);
    for (;;) {
        const int key = platform::read_key();
        if (key == 'q' || key == 27) platform::quit(0);
        if (v.in_grid) {
            v.grid_key(key);
            continue;
        }
        if (v.mode_key(key)) continue;
        if (is_arrow(key) && v.pans()) {
            v.pan(key);
            continue;
        }
        // Any other key ends a look at one picture; among many it does nothing.
        if (!v.many()) platform::quit(0);
        step_key(v, key);
    }
}

} // namespace cli
