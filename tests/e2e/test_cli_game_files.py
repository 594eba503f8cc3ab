"""The pictures inside maps (of every version), WAD3s, models, sprites and
.wal files, read in place: listed with their kinds and sides, converted to
the same bytes as the same pictures given as loose files, and every member
that is no picture, or can't be read whole, said once."""

import os
import struct
import subprocess
import unittest
import zlib

from command_line import CommandTest, dumped, lines
from running import MAKE_GAME, peak_kib
from test_cli_archives import sanitized


def indexed_png(data):
    """An 8-bit indexed PNG's (palette, indices), every filter undone."""
    chunks, at = {}, 8
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        chunks[kind] = chunks.get(kind, b"") + data[at + 8:at + 8 + size]
        at += 12 + size
    width, _, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    assert (depth, colour) == (8, 3), (depth, colour)
    raw, rows, prior = zlib.decompress(chunks[b"IDAT"]), [], bytes(width)
    for at in range(0, len(raw), width + 1):
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + width])
        for x in range(width):
            a, b = row[x - 1] if x else 0, prior[x]
            c = prior[x - 1] if x else 0
            p = a + b - c
            paeth = a if abs(p - a) <= min(abs(p - b), abs(p - c)) else (
                b if abs(p - b) <= abs(p - c) else c)
            row[x] = (row[x] + [0, a, b, (a + b) // 2, paeth][kind]) & 255
        rows.append(bytes(row))
        prior = bytes(row)
    return chunks[b"PLTE"].ljust(768, b"\0"), b"".join(rows)


def indexed_pcx(data):
    """An 8-bit one-plane PCX's (palette, indices)."""
    x0, y0, x1, y1 = struct.unpack("<4H", data[4:12])
    width, height, line = x1 - x0 + 1, y1 - y0 + 1, struct.unpack("<H", data[66:68])[0]
    out, at = bytearray(), 128
    while len(out) < line * height:
        b = data[at]
        at += 1
        if b >= 0xC0:
            out += bytes([data[at]]) * (b & 0x3F)
            at += 1
        else:
            out.append(b)
    rows = b"".join(bytes(out[r * line:r * line + width]) for r in range(height))
    return data[-768:], rows


def pak_bytes(members):
    """A PAK of the (name, bytes) members, its directory at the end."""
    data, entries = b"", []
    for name, body in members:
        entries.append(name.encode().ljust(56, b"\0") + struct.pack("<ii", 12 + len(data), len(body)))
        data += body
    directory = b"".join(entries)
    return b"PACK" + struct.pack("<ii", 12 + len(data), len(directory)) + data + directory


class GameFilesTest(CommandTest):
    def game_folder(self):
        """A folder of the game's files and, beside them, their pictures as
        loose .lmp and .pcx files (made by the same builders)."""
        if not os.path.exists(MAKE_GAME):
            self.skipTest("make_game_files is not built")
        f = self.folder(with_demo_files=False)
        subprocess.run([MAKE_GAME, f.path], check=True)
        return f

    def test_each_file_lists_its_members_kinds_sizes_and_sides(self):
        f = self.game_folder()
        map_members = ["wall: texture, 380 bytes, 16 x 16", "(missing 1): missing, 0 bytes",
                       "clip: no pixels, 40 bytes, 64 x 32", "*water: texture, 380 bytes, 16 x 16"]
        cases = [
            ("e1m1.bsp", map_members),
            ("bsp2.bsp", map_members),
            ("bsp2swap.bsp", map_members),
            ("hl.bsp", ["wall: texture, 1150 bytes, 16 x 16", "sky: texture, 772 bytes, 32 x 16"]),
            ("hl.wad", ["wall: texture, 1152 bytes, 16 x 16", "font: other, 40 bytes"]),
            ("player.mdl", ["skin0: skin, 72 bytes, 12 x 6", "skin1_0: skin, 72 bytes, 12 x 6",
                            "skin1_1: skin, 72 bytes, 12 x 6"]),
            ("s.spr", ["frame0: frame, 40 bytes, 4 x 6", "frame1_0: frame, 31 bytes, 5 x 3",
                       "frame1_1: frame, 30 bytes, 7 x 2"]),
            ("floor.wal", ["e1u1/floor1_2: texture, 440 bytes, 16 x 16"]),
        ]
        for name, members in cases:
            with self.subTest(name):
                p = self.lumpix(["list", name], f.path)
                self.assertEqual(lines(p.stdout),
                                 [name + ":" + m for m in members])

    def test_members_convert_to_the_bytes_of_the_same_pictures_as_loose_files(self):
        f = self.game_folder()
        self.lumpix(["convert", "-t", "lmp", "-d", "out", "e1m1.bsp:wall", "bsp2.bsp:#water",
                     "player.mdl:*", "s.spr:*"], f.path)
        self.lumpix(["convert", "-t", "lmp", "-d", "wal", "floor.wal:**"], f.path)
        for out, loose in [("out/wall.lmp", "wall.lmp"), ("out/#water.lmp", "water.lmp"),
                           ("out/skin0.lmp", "skin0.lmp"), ("out/skin1_0.lmp", "skin1_0.lmp"),
                           ("out/skin1_1.lmp", "skin1_1.lmp"), ("out/frame0.lmp", "frame0.lmp"),
                           ("out/frame1_0.lmp", "frame1_0.lmp"),
                           ("out/frame1_1.lmp", "frame1_1.lmp"),
                           ("wal/e1u1/floor1_2.lmp", "wall.lmp")]:
            with self.subTest(out):
                self.assertEqual(f.get(out), f.get(loose))

    def test_a_texture_with_its_own_palette_converts_as_the_same_picture_in_a_pcx(self):
        f = self.game_folder()
        for fmt in ["pcx", "lmp"]:
            with self.subTest(fmt):
                self.lumpix(["convert", "-t", fmt, "-d", "in_" + fmt, "hl.bsp:*", "hl.wad:wall"],
                            f.path, status=1)  # hl.wad:wall and hl.bsp:wall write one file
                self.lumpix(["convert", "-t", fmt, "-d", "loose_" + fmt, "wall_own.pcx",
                             "sky_own.pcx"], f.path)
                self.lumpix(["convert", "-t", fmt, "-d", "wad_" + fmt, "hl.wad:wall"], f.path)
                for name in ["wall", "sky"]:
                    self.assertEqual(f.get("in_%s/%s.%s" % (fmt, name, fmt)),
                                     f.get("loose_%s/%s_own.%s" % (fmt, name, fmt)))
                self.assertEqual(f.get("wad_%s/wall.%s" % (fmt, fmt)),
                                 f.get("loose_%s/wall_own.%s" % (fmt, fmt)))

    def test_a_png_of_a_texture_with_its_own_palette_carries_it_and_its_indices(self):
        f = self.game_folder()
        self.lumpix(["convert", "-t", "png", "-d", "out", "hl.bsp:*"], f.path)
        self.lumpix(["convert", "hl.wad:wall", "wad_wall.png"], f.path)
        for png, loose in [("out/wall.png", "wall_own.pcx"), ("out/sky.png", "sky_own.pcx"),
                           ("wad_wall.png", "wall_own.pcx")]:
            with self.subTest(png):
                self.assertEqual(indexed_png(f.get(png)), indexed_pcx(f.get(loose)))

    def test_what_no_member_holds_whole_is_said_once_and_the_rest_still_work(self):
        f = self.game_folder()
        p = self.lumpix(["convert", "-t", "lmp", "-d", "out", "e1m1.bsp:*", "cut.bsp:*",
                         "v2.spr:*", "hl.bsp:sky"], f.path, status=1)
        err = lines(p.stderr)
        for line in [
            "lumpix: e1m1.bsp:(missing 1): a slot with no texture in it, not a picture: passed over",
            "lumpix: e1m1.bsp:clip: a texture whose pixels are kept elsewhere, not a picture:"
            " passed over",
            "lumpix: cut.bsp:b: 192 of its 256 pixels are there, before the texture lump's end;"
            " the rest are 0",
            "lumpix: hl.bsp:sky: a palette of 16 colours: the colours past 16 are black",
            "lumpix: v2.spr:*: a sprite of version 2, whose frames carry a palette of their own,"
            " which lumpix doesn't read",
        ]:
            with self.subTest(line):
                self.assertEqual(err.count(line), 1, err)
        self.assertEqual(sorted(os.listdir(os.path.join(f.path, "out"))),
                         ["#water.lmp", "a.lmp", "b.lmp", "sky.lmp", "wall.lmp"])
        self.assertEqual(f.get("out/b.lmp")[8:8 + 192], f.get("wall.lmp")[8:8 + 192])
        self.assertEqual(f.get("out/b.lmp")[8 + 192:], bytes(64))

    def test_a_maps_textures_make_a_wad_that_gives_them_back(self):
        f = self.game_folder()
        self.lumpix(["wad", "e1m1.wad", "e1m1.bsp:*"], f.path)
        self.assertEqual(lines(self.lumpix(["list", "e1m1.wad"], f.path).stdout),
                         ["e1m1.wad:*water: texture, 380 bytes, 16 x 16",
                          "e1m1.wad:wall: texture, 380 bytes, 16 x 16"])
        self.lumpix(["convert", "-t", "lmp", "-d", "out", "e1m1.wad:#water"], f.path)
        self.assertEqual(f.get("out/#water.lmp"), f.get("water.lmp"))

    def test_a_map_or_model_inside_a_pak_is_named_through_it(self):
        f = self.game_folder()
        f.put("pak0.pak", pak_bytes([("maps/e1m1.bsp:x", b"not this one"),
                                     ("maps/e1m1.bsp", f.get("e1m1.bsp")),
                                     ("progs/player.mdl", f.get("player.mdl"))]))
        self.lumpix(["convert", "-t", "lmp", "-d", "out", "pak0.pak:maps/e1m1.bsp:wall",
                     "pak0.pak:maps/e1m1.bsp:#water", "pak0.pak:progs/player.mdl:skin1_*"],
                    f.path)
        for out, loose in [("wall", "wall"), ("#water", "water"), ("skin1_0", "skin1_0"),
                           ("skin1_1", "skin1_1")]:
            with self.subTest(out):
                self.assertEqual(f.get("out/%s.lmp" % out), f.get(loose + ".lmp"))
        # Without -d, beside the PAK, the file they are in.
        self.lumpix(["convert", "-t", "pcx", "pak0.pak:maps/e1m1.bsp:wall"], f.path)
        self.assertTrue(f.exists("wall.pcx"))

    def nested_pak(self, f):
        """pak0.pak holding each of the game's containers, one of them inside
        a PAK of its own, beside a picture and a map cut short."""
        inner = pak_bytes([("maps/e1m1.bsp", f.get("e1m1.bsp"))])
        f.put("pak0.pak", pak_bytes([("maps/e1m1.bsp", f.get("e1m1.bsp")),
                                     ("maps/hl.bsp", f.get("hl.bsp")),
                                     ("progs/player.mdl", f.get("player.mdl")),
                                     ("progs/s.spr", f.get("s.spr")),
                                     ("gfx/hl.wad", f.get("hl.wad")),
                                     ("inner.pak", inner),
                                     ("gfx/wall.lmp", f.get("wall.lmp")),
                                     ("maps/cut.bsp", f.get("e1m1.bsp")[:60])]))

    def test_a_container_inside_a_pak_lists_as_the_loose_file_does(self):
        f = self.game_folder()
        self.nested_pak(f)
        for nested, loose in [("pak0.pak:maps/e1m1.bsp", "e1m1.bsp"),
                              ("pak0.pak:maps/hl.bsp", "hl.bsp"),
                              ("pak0.pak:progs/player.mdl", "player.mdl"),
                              ("pak0.pak:progs/s.spr", "s.spr"),
                              ("pak0.pak:gfx/hl.wad", "hl.wad"),
                              ("pak0.pak:inner.pak:maps/e1m1.bsp", "e1m1.bsp"),
                              ("./pak0.pak:gfx/hl.wad", "hl.wad")]:
            with self.subTest(nested):
                want = self.lumpix(["list", loose], f.path).stdout
                self.assertTrue(want)
                p = self.lumpix(["list", nested], f.path)
                self.assertEqual(p.stdout, want.replace(loose.encode() + b":",
                                                        nested.encode() + b":"))
                self.assertEqual(p.stderr, b"")
                names = self.lumpix(["list", "--names", nested], f.path).stdout
                self.assertEqual(names, self.lumpix(["list", "--names", loose], f.path).stdout)

    def test_a_member_that_is_no_container_is_one_line_and_the_others_still_list(self):
        f = self.game_folder()
        self.nested_pak(f)
        p = self.lumpix(["list", "pak0.pak:maps/nothere.bsp", "pak0.pak:gfx/wall.lmp",
                         "pak0.pak:maps/e1m1.bsp:wall", "pak0.pak:maps/cut.bsp",
                         "pak0.pak:maps/*.bsp", "nothere.pak:maps/e1m1.bsp",
                         "pak0.pak:progs/player.mdl"], f.path, status=1)
        no_archive = "not an archive lumpix reads (a PAK, WAD, map, model or sprite)"
        self.assertEqual(lines(p.stderr), [
            "lumpix: pak0.pak:maps/nothere.bsp: no member of that name in the archive",
            "lumpix: pak0.pak:gfx/wall.lmp: " + no_archive,
            "lumpix: pak0.pak:maps/e1m1.bsp:wall: " + no_archive,
            "lumpix: pak0.pak:maps/cut.bsp: cut short in its 124-byte header",
            "lumpix: pak0.pak:maps/*.bsp: a pattern, where one member is wanted",
            "lumpix: nothere.pak:maps/e1m1.bsp: No such file or directory"])
        self.assertEqual(lines(p.stdout)[0], "pak0.pak:progs/player.mdl:skin0: skin, 72 bytes, 12 x 6")
        # The same as a loose file that is no archive says.
        p = self.lumpix(["list", "wall.lmp"], f.path, status=1)
        self.assertEqual(lines(p.stderr), ["lumpix: wall.lmp: " + no_archive])

    WAL_PALETTE = ["-p", "pics/colormap.pcx"]

    def test_a_loose_wal_is_a_picture_in_the_palette_given(self):
        f = self.game_folder()
        pal = self.WAL_PALETTE
        self.lumpix(["convert", "-t", "pcx"] + pal + ["floor.wal"], f.path)
        self.lumpix(["convert", "-t", "pcx", "-d", "twin"] + pal + ["wall.lmp"], f.path)
        self.assertEqual(f.get("floor.pcx"), f.get("twin/wall.pcx"))
        for fmt in ["png", "lmp", "pcx"]:
            with self.subTest(fmt):
                p = self.lumpix(["convert"] + pal + ["floor.wal", "out." + fmt], f.path)
                self.assertEqual(p.stderr, b"")
                self.lumpix(["convert"] + pal + ["wall.lmp", "twin." + fmt], f.path)
                self.assertEqual(f.get("out." + fmt), f.get("twin." + fmt))
        colormap = f.get("pics/colormap.pcx")[-768:]
        self.assertEqual(indexed_png(f.get("out.png")), (colormap, f.get("wall.lmp")[8:]))
        info = self.lumpix(["info"] + pal + ["floor.wal"], f.path).stdout
        twin = self.lumpix(["info"] + pal + ["wall.lmp"], f.path).stdout
        self.assertEqual(info, twin.replace(b"wall.lmp: LMP", b"floor.wal: WAL"))
        p, shots = dumped(f.path, pal + ["floor.wal"])
        self.assertEqual((p.returncode, p.stderr), (0, b""))
        self.assertEqual(shots, dumped(f.path, pal + ["wall.lmp"])[1])
        self.assertEqual(len(shots), 1)

    def test_a_loose_wal_without_a_palette_fails_as_its_member_does(self):
        f = self.game_folder()
        os.remove(os.path.join(f.path, "quakepal.pal"))
        as_file = self.lumpix(["convert", "floor.wal", "out.png"], f.path, status=2)
        as_member = self.lumpix(["convert", "floor.wal:e1u1/floor1_2", "out.png"], f.path,
                                status=2)
        self.assertEqual(as_file.stderr, as_member.stderr)
        self.assertIn(b"no palette", as_file.stderr)
        self.assertFalse(f.exists("out.png"))

    def test_a_wal_s_one_texture_is_what_its_patterns_find(self):
        f = self.game_folder()
        for pattern in ["*", "**", "e1u1/*", "*floor*", "e1u1/floor1_2", "E1U1/FLOOR1_2"]:
            with self.subTest(pattern):
                out = "out" + str(len(os.listdir(f.path)))
                p = self.lumpix(["convert", "-t", "lmp", "-d", out, "floor.wal:" + pattern],
                                f.path, status=1 if pattern.isupper() else 0)
                if pattern.isupper():  # a .wal's name is kept as it is, case and all
                    self.assertEqual(lines(p.stderr), ["lumpix: floor.wal:E1U1/FLOOR1_2: no"
                                                       " member of that name in the archive"])
                    continue
                self.assertEqual(f.get(out + "/e1u1/floor1_2.lmp"), f.get("wall.lmp"))
        for pattern, why in [("#floor", "no member of that name in the archive"),
                             ("*.pcx", "no member of the archive matches")]:
            with self.subTest(pattern):
                p = self.lumpix(["convert", "-t", "lmp", "-d", "none", "floor.wal:" + pattern],
                                f.path, status=1)
                self.assertEqual(lines(p.stderr), ["lumpix: floor.wal:%s: %s" % (pattern, why)])

    def test_a_wal_cut_short_or_inside_a_pak_reads_as_its_member_does(self):
        f = self.game_folder()
        wal = f.get("floor.wal")
        f.put("cut.wal", wal[:300])  # 200 of the 256 pixels
        f.put("half.wal", wal[:150])
        f.put("wal.png", wal)  # a .wal by its content, whatever its name
        # Its smallest level elsewhere: a .wal by its name alone, and no picture by another.
        odd = wal[:52] + struct.pack("<i", len(wal)) + wal[56:]
        f.put("odd.wal", odd)
        f.put("stray.dat", odd)
        f.put("pak0.pak", pak_bytes([("textures/e1u1/floor1_2.wal", wal)]))
        p = self.lumpix(["convert", "-t", "lmp", "-d", "out", "cut.wal", "half.wal", "wal.png",
                         "odd.wal", "stray.dat", "pak0.pak:textures/e1u1/floor1_2.wal"], f.path,
                        status=1)
        self.assertEqual(lines(p.stderr), [
            "lumpix: cut.wal: 200 of its 256 pixels are there, before the file's end;"
            " the rest are 0",
            "lumpix: half.wal: only 50 of its 256 pixels are there, before the file's end",
            "lumpix: wal.png: a .wal texture by its content, read as one (its name says a PNG)",
            "lumpix: stray.dat: not a picture lumpix knows (.lmp, .pcx, .png, .wal)"])
        self.assertEqual(f.get("out/odd.lmp"), f.get("wall.lmp"))
        self.assertEqual(f.get("out/cut.lmp"), f.get("wall.lmp")[:8 + 200] + bytes(56))
        self.assertFalse(f.exists("out/half.lmp"))
        self.assertEqual(f.get("out/wal.lmp"), f.get("wall.lmp"))
        self.assertEqual(f.get("out/textures/e1u1/floor1_2.lmp"), f.get("wall.lmp"))
        # Said once through its own directory too, not again by its reader.
        p = self.lumpix(["convert", "-t", "lmp", "-d", "member", "cut.wal:*"], f.path)
        self.assertEqual(lines(p.stderr), [
            "lumpix: cut.wal:e1u1/floor1_2: 200 of its 256 pixels are there, before the"
            " file's end; the rest are 0"])
        self.assertEqual(f.get("member/e1u1/floor1_2.lmp"), f.get("out/cut.lmp"))
        self.assertEqual(lines(self.lumpix(["list", "pak0.pak", "cut.wal"], f.path).stdout), [
            "pak0.pak:textures/e1u1/floor1_2.wal: picture, 440 bytes, 16 x 16",
            "cut.wal:e1u1/floor1_2: texture, 300 bytes, 16 x 16"])
        self.assertEqual(lines(self.lumpix(["list", "pak0.pak:textures/e1u1/floor1_2.wal"],
                                           f.path).stdout),
                         ["pak0.pak:textures/e1u1/floor1_2.wal:e1u1/floor1_2: texture, 440 bytes,"
                          " 16 x 16"])


MIB = 1024  # peak_kib's unit


class LargeGameFilesTest(CommandTest):
    """A map and a model of a real one's size: 130 textures of 64 to 256 a side
    in a 16 MB map laid out as a compiler writes one, seven skins of 296 x 194,
    each listed and converted four at a time to the bytes of the same picture
    as a loose file, in memory of a picture at a time, not of the file."""

    SKINS = ["skin0", "skin1", "skin2", "skin3_0", "skin3_1", "skin3_2", "skin3_3"]

    def large_folder(self):
        if not os.path.exists(MAKE_GAME):
            self.skipTest("make_game_files is not built")
        f = self.folder(with_demo_files=False)
        subprocess.run([MAKE_GAME, f.path], check=True)
        subprocess.run([MAKE_GAME, "--large", f.path], check=True)
        f.put("pak0.pak", pak_bytes([("maps/large.bsp", f.get("large.bsp")),
                                     ("progs/large.mdl", f.get("large.mdl"))]))
        return f

    def texture_names(self, f):
        return f.get("large.names").decode().split("\n")[:-1]

    def loose_twins(self, f):
        """The loose pictures, by the name convert gives the member's output."""
        names = ["large/%s.lmp" % n.replace("*", "#") for n in self.texture_names(f) if n]
        return names + ["large_skins/%s.lmp" % n for n in self.SKINS]

    def test_every_member_is_listed_with_its_size_and_sides(self):
        f = self.large_folder()
        want = []
        for k, name in enumerate(self.texture_names(f)):
            if not name:
                want.append("large.bsp:(missing %d): missing, 0 bytes" % k)
                continue
            w, h = struct.unpack("<ii", f.get("large/%s.lmp" % name.replace("*", "#"))[:8])
            size = 40 + w * h + w * h // 4 + w * h // 16 + w * h // 64
            want.append("large.bsp:%s: texture, %d bytes, %d x %d" % (name, size, w, h))
        self.assertEqual(len(want), 132)
        self.assertEqual(lines(self.lumpix(["list", "large.bsp"], f.path).stdout), want)
        through_pak = self.lumpix(["list", "pak0.pak:maps/large.bsp"], f.path).stdout
        self.assertEqual(lines(through_pak),
                         [w.replace("large.bsp:", "pak0.pak:maps/large.bsp:", 1) for w in want])
        self.assertEqual(lines(self.lumpix(["list", "large.mdl"], f.path).stdout),
                         ["large.mdl:%s: skin, 57424 bytes, 296 x 194" % n for n in self.SKINS])

    def test_four_at_a_time_each_member_is_the_bytes_of_its_loose_twin(self):
        f = self.large_folder()
        twins = self.loose_twins(f)
        passed_over = ["lumpix: large.bsp:(missing %d): a slot with no texture in it, not a picture:"
                       " passed over" % k for k in (40, 91)]
        for fmt in ["lmp", "pcx", "png"]:
            with self.subTest(fmt):
                p = self.lumpix(["convert", "-j", "4", "-t", fmt, "-d", "in_" + fmt,
                                 "large.bsp:*", "large.mdl:*"], f.path)
                self.assertEqual(lines(p.stderr), passed_over)
                self.lumpix(["convert", "-j", "4", "-t", fmt, "-d", "loose_" + fmt] + twins,
                            f.path)
                written = sorted(os.listdir(os.path.join(f.path, "in_" + fmt)))
                self.assertEqual(written, sorted(os.listdir(os.path.join(f.path,
                                                                         "loose_" + fmt))))
                self.assertEqual(len(written), 130 + 7)
                for name in written:
                    self.assertEqual(f.get("in_%s/%s" % (fmt, name)),
                                     f.get("loose_%s/%s" % (fmt, name)), name)
        self.lumpix(["convert", "-j", "4", "-t", "lmp", "-d", "pak_lmp",
                     "pak0.pak:maps/large.bsp:*", "pak0.pak:progs/large.mdl:*"], f.path)
        for name in os.listdir(os.path.join(f.path, "in_lmp")):
            self.assertEqual(f.get("pak_lmp/" + name), f.get("in_lmp/" + name), name)

    def test_memory_is_of_the_pictures_at_hand_not_of_the_files(self):
        if sanitized():
            self.skipTest("a sanitizer's shadow memory and quarantine swamp what is measured")
        f = self.large_folder()
        half_the_map = len(f.get("large.bsp")) // 2 // 1024
        self.assertGreater(half_the_map, 6 * MIB)
        status, err, one = peak_kib(["convert", "-t", "png", "-d", "one", "large.bsp:wall0"],
                                    f.path)
        self.assertEqual((status, err), (0, b""))
        for args in [["convert", "-j", "4", "-t", "png", "-d", "all", "large.bsp:*",
                      "large.mdl:*"],
                     ["convert", "-j", "4", "-t", "pcx", "-d", "pak",
                      "pak0.pak:maps/large.bsp:*", "pak0.pak:progs/large.mdl:*"],
                     ["list", "large.bsp", "pak0.pak:maps/large.bsp", "large.mdl"],
                     ["info", "-j", "4", "large.bsp:*", "large.mdl:*"]]:
            with self.subTest(args[:2]):
                status, err, peak = peak_kib(args, f.path)
                self.assertEqual(status, 0, err)
                self.assertLess(peak, one + half_the_map, "peak memory, KiB")


if __name__ == "__main__":
    unittest.main()
