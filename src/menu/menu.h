// The one-key menu: each turn one command on one picture, then the exit question.
#pragma once

namespace menu {

void run_menu();

} // namespace menu
