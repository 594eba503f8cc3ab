// view FILE: one picture shown whole, in the game's colours, until a key.
#include "cli/commands.h"

namespace cli {

int view(const options&) { return usage_error("view: not built yet"); }

} // namespace cli
