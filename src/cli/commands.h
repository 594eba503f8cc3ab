// The commands, each given its parsed command line; each answers the exit
// status: 0 every picture done, 1 any failed, 2 the command line can't be done.
#pragma once
#include "cli/batch.h"
#include "cli/options.h"
#include "formats/format.h"
#include "picture/picture.h"

#include <string>

namespace cli {

int convert(const options& o);
int fix(const options& o);
int view(const options& o);
int info(const options& o);
int list(const options& o);
int palette(const options& o);
int init(const options& o);
int wad(const options& o);
int remip(const options& o);
int sheet(const options& o);

// The line for a command line that can't be done, and its status (2).
int usage_error(const std::string& line);
// The threads and the bar the options ask for.
batch_settings settings_of(const options& o);
// "NAME: not a format lumpix writes (.lmp, .pcx)".
std::string not_a_format(const std::string& name);
// "-t font: the console font is read, never written (lumpix writes .lmp, .pcx, .png)".
std::string read_only(const std::string& name, const formats::format& f);
// "convert IN OUT takes one picture, not a pattern of 3 (try --help)".
std::string more_than_one(const char* what, std::size_t count);
// "B Full Bright pixels, T pixels of colour 255": the picture's pixels of
// 224-254 and of 255, in info's words (the viewer's status line says them too).
std::string marks_text(const picture::image& im);
// The status of a run whose pictures all succeeded or not, once what it
// printed is out; a standard output that can't be written is a failure.
int status_of(bool all_ok);

} // namespace cli
