// The benchmarks' data, made here in code: a picture painted the way a modder
// paints one (flat areas, gradients and noisy texture) in a foreign palette,
// and folders of many files for the listing.
#pragma once
#include "fixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// A width x height picture in the game's colours: sky bands (long runs), a
// dithered gradient (short runs) and noisy ground (hardly any runs).
fixtures::image picture(int width = 320, int height = 200);

// quakepal.pal, header.dat, pic.pcx (the picture in the foreign palette),
// pic.lmp (the same picture in the game's colours), pal.ppm (the game's
// palette as a 256 x 1 picture, for the other tools' remapping).
void make_picture_folder(const std::string& dir, int width = 320, int height = 200);

// What a batch command works on: dir/pics/pic00000.pcx ... (count pictures
// in the foreign palette, each its rows turned a little further, so no two
// files are the same), beside quakepal.pal, header.dat and pal.ppm.
void make_batch_folder(const std::string& dir, int count, int width = 320, int height = 200);

// A true-colour scene as an editor saves one, 8-bit RGB row after row: a sky
// graded from deep blue to pale at the horizon, a sun with a soft halo, two
// hills shaded from the left and a lake below: smooth areas, a few thousand
// colours. With grain, each channel of each pixel moves by up to that much
// either way, as in a photograph or a painted texture: nearly every pixel a
// colour of its own.
std::vector<std::uint8_t> scene(int width, int height, int grain);

// quakepal.pal, palette.lmp (the game's palette in 8-bit levels, as a mod
// has it), pal.ppm, and the scene as painted.png (no grain) and noisy.png (a
// grain of 24).
void make_true_colour_folder(const std::string& dir, int width = 320, int height = 200);

// What a texture WAD is built from: dir/tex/tex0000.pcx ... (count wall
// textures in the game's colours, sides multiples of 16 from 64 to 256, the
// even ones PCX in the game's palette, the odd ones .lmp) and, with
// true_colour, dir/rgb/rgb0000.png ... (true-colour scenes of the same sizes,
// a little grain each); quakepal.pal beside them.
void make_texture_folder(const std::string& dir, int count, bool true_colour);

// The side of texture i of such a folder: multiples of 16 from 64 to 256,
// the widths and heights mixed so that most textures aren't square.
int texture_width(int i);
int texture_height(int i);

// A game's archive of about megabytes MB and the same files loose:
// dir/pak0.pak holds gfx/pic0000.lmp ... (320 x 200 pictures in the game's
// colours, each its rows turned a little further), gfx/palette.lmp and a few
// sounds of a megabyte (members of no picture kind); dir/loose/ the same
// members as files. quakepal.pal and header.dat beside them.
void make_archive_folder(const std::string& dir, int megabytes);

// files files in dir, of which matching end in .pcx (each a few hundred bytes);
// the rest are .lmp, .wav, .txt and .bsp files of no size.
void make_listing_folder(const std::string& dir, int files, int matching);

// Makes a folder by make(dir, a, b) the first time key is asked for, and
// keeps it for the whole run (all of them under one folder in
// LUMPIX_BENCH_DIR, or /tmp, removed at exit); enters it and answers its path.
const std::string& enter_folder(const std::string& key, void (*make)(const std::string&, int, int),
                                int a, int b);

} // namespace bench
