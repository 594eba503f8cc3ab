// What --version says after its first line: what this build has in it.
#pragma once
#include <string>

namespace cli {

// Lines of "what: which": the window module (found, not loaded), the PNG
// library, the vector code this processor runs.
std::string built_in();

} // namespace cli
