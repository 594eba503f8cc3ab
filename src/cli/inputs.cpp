#include "cli/inputs.h"

#include "platform/system.h"

namespace cli {

std::vector<input> inputs_of(const std::vector<const char*>& arguments) {
    std::vector<input> all;
    all.reserve(arguments.size());
    for (const char* a : arguments) all.push_back({a});
    return all;
}

bool open_input(const input& in, formats::in_stream& s, std::string& reason) {
    if (formats::open(s, in.name.c_str())) return true;
    reason = platform::system::why_not_readable(in.name.c_str());
    return false;
}

} // namespace cli
