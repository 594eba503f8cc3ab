// What the model, sprite and single-texture readers share: counts checked
// against the bytes a file holds without overflowing, and a run of pixels
// read into an indexed picture.
#pragma once
#include "formats/archive.h"
#include "picture/rgba.h"

#include <cstdint>
#include <string>

namespace formats {

// Adds count * each to total when it stays within limit; false (total left
// as it was) when it doesn't or count is negative. No product overflows.
bool add_bytes(std::int64_t& total, std::int64_t count, std::int64_t each, std::int64_t limit);

// Why pictures of w x h can't be members ("a skin of 0 x 4"), empty when they can.
std::string bad_size(const char* what, std::int64_t w, std::int64_t h);

// The note (or problem) of a picture of w x h whose pixels begin at `at` in
// a member of `held` bytes, `where` naming its end ("the file's end"): pixels
// past it are 0, a note; but a picture is made only as far as its bytes can
// fill it, so one holding less than half its pixels is refused, a problem.
void look_at_pixels(member& m, std::int64_t at, std::int64_t w, std::int64_t h, std::int64_t held,
                    const char* where);

// w x h indices from `at` in s into im, without a palette; those s doesn't hold are 0.
void read_indices(in_stream& s, std::int64_t at, std::int64_t w, std::int64_t h,
                  picture::any_image& im);

} // namespace formats
