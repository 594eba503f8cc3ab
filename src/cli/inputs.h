// The pictures a command's arguments name, each with the name it is called
// by in what lumpix says, and opened as a stream.
#pragma once
#include "formats/stream.h"

#include <string>
#include <vector>

namespace cli {

struct input {
    std::string name; // as the user gave it: the name in every line about it
};

// The inputs the arguments name, in their order: for now a file each.
std::vector<input> inputs_of(const std::vector<const char*>& arguments);

// Opens the input; false with the reason when it can't be read.
bool open_input(const input& in, formats::in_stream& s, std::string& reason);

} // namespace cli
