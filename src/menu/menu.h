// The one-key menu: each turn one command on one picture, then the exit question.
#pragma once

namespace menu {

// On after E: every .pcx read later is fixed.
extern bool auto_fix;

void run_menu();

} // namespace menu
