"""wad and remip: pictures made into a WAD2 the game loads, read back here by
a reader of the layout written in this file; WADs taken apart with --mips and
built again come back the same bytes; every failure is one line, nothing
written, status 1."""

import os
import random
import struct
import unittest

from archives import MIPTEX, QPIC, miptex_bytes, wad_bytes
from command_line import CommandTest, lines, pattern, run
from harness import GAME6, WRITTEN8, lmp_bytes
from png_files import INDEXED, RGB, RGBA, Nearest, colourful, indexed_png, png_bytes


def rgb_png(w, h, pixels):
    return png_bytes(w, h, RGB, [c for p in pixels for c in p[:3]])


def rgba_png(w, h, pixels):
    return png_bytes(w, h, RGBA, [c for p in pixels for c in p])


def game_png(w, h, indices):
    """An indexed PNG in the game's own palette."""
    return png_bytes(w, h, INDEXED, indices, plte=WRITTEN8)


def read_wad(data):
    """The lumps of a WAD2 by its layout: [(name, type, bytes)] in directory
    order, checking the header, that the lumps lie back to back from byte 12
    and that the directory follows the last."""
    assert data[:4] == b"WAD2", data[:4]
    count, at = struct.unpack_from("<ii", data, 4)
    assert at + 32 * count == len(data), (at, count, len(data))
    lumps, end = [], 12
    for k in range(count):
        offset, disk, size, kind, compression = struct.unpack_from("<iiiBB", data, at + 32 * k)
        field = data[at + 32 * k + 16:at + 32 * k + 32]
        name = field.split(b"\0")[0]
        assert field == name.ljust(16, b"\0") and len(name) <= 15, field
        assert (offset, disk, compression) == (end, size, 0), (name, offset, end, disk, size)
        lumps.append((name.decode(), kind, data[offset:offset + size]))
        end = offset + size
    assert end == at
    return lumps


def read_miptex(name, body):
    """The four levels of a texture lump, checking its header: its name,
    multiples of 16, the levels one after the other from byte 40."""
    field = body[:16]
    assert field.split(b"\0")[0].decode() == name and field == field.split(b"\0")[0].ljust(16, b"\0")
    w, h, *offsets = struct.unpack_from("<II4I", body, 16)
    assert w % 16 == 0 and h % 16 == 0
    levels, at = [], 40
    for level in range(4):
        assert offsets[level] == at, (name, offsets)
        n = (w >> level) * (h >> level)
        levels.append(body[at:at + n])
        at += n
    assert at == len(body), (name, at, len(body))
    return w, h, levels


class Within(Nearest):
    """The fix's rule among the colours lo..hi only."""

    def __init__(self, lo, hi):
        super().__init__(GAME6, limit=hi + 1)
        self.lo = lo

    def __call__(self, r, g, b, a=255):
        key = (r >> 2, g >> 2, b >> 2)
        return min(range(self.lo, self.limit), key=lambda j: (
            sum(abs(key[c] - self.ref[j][c]) for c in range(3)), j))


TEXTURE = Nearest(GAME6, limit=224)  # Full Brights kept off, never the hole
ROCK = colourful(32, 32)
GRATE = [(200, 40 + x, 30, 0 if (x // 2 + y // 2) % 3 == 0 else 255) for y in range(32) for x in range(32)]
GLOW = colourful(32, 16)
GLOW_MASK = [(255, 255, 0, 255) if x < 12 else (0, 0, 0, 255) if x < 20 else (255, 0, 0, 0)
             for y in range(16) for x in range(32)]
# Indices of every kind: Full Brights, 255 and 0 are the picture's own and kept.
BRICK = pattern(32, 16, 7)
STONE = pattern(64, 32, 200)

PICTURES = {
    "brick.lmp": lmp_bytes(32, 16, BRICK),
    "stone.png": game_png(64, 32, STONE),
    "rock.png": rgb_png(32, 32, ROCK),
    "{grate.png": rgba_png(32, 32, GRATE),
    "glow.png": rgb_png(32, 16, GLOW),
    "glow_luma.png": rgba_png(32, 16, GLOW_MASK),
    "sky4.png": rgb_png(64, 64, colourful(64, 64)),
    "#slime.png": rgb_png(64, 64, colourful(64, 64)),
    "#lava.png": rgb_png(32, 32, colourful(32, 32)),
    "+0flame.png": rgb_png(16, 16, colourful(16, 16)),
    "+1flame.lmp": lmp_bytes(16, 16, pattern(16, 16, 3)),
}
NOTES = ["lumpix: #lava.png: a liquid is best 64 x 64, not 32 x 32: written as it is",
         "lumpix: sky4.png: a sky is 256 x 128 in the game, not 64 x 64: written as it is"]


class WadTest(CommandTest):
    def built(self, files, args, status=0):
        f = self.folder(files)
        p = self.lumpix(["wad", "out.wad", *args], f, status=status)
        return f, p

    def test_every_kind_of_texture_read_back_by_its_layout(self):
        f, p = self.built(PICTURES, sorted(PICTURES))
        self.assertEqual(sorted(lines(p.stderr)), NOTES)
        lumps = read_wad(f.get("out.wad"))
        names = [n for n, _, _ in lumps]
        self.assertEqual(names, sorted(names, key=str.encode))
        self.assertEqual(names, ["*lava", "*slime", "+0flame", "+1flame", "brick", "glow", "rock",
                                 "sky4", "stone", "{grate"])
        tex = {n: read_miptex(n, body) for n, kind, body in lumps if kind == MIPTEX}
        self.assertEqual(len(tex), len(lumps))
        # In the game's palette already: every index as it was.
        self.assertEqual(tex["brick"][2][0], BRICK)
        self.assertEqual(tex["stone"][2][0], STONE)
        # True colour: the nearest of 1-223.
        self.assertEqual(tex["rock"][2][0], TEXTURE.pixels(ROCK))
        # A fence: holes 255 and no opaque pixel 255; a block of holes stays one below.
        grate = tex["{grate"][2]
        self.assertEqual(grate[0], bytes(255 if p[3] < 128 else TEXTURE(*p[:3]) for p in GRATE))
        level1 = grate[1]
        for y in range(16):
            for x in range(16):
                holes = sum(GRATE[(2 * y + dy) * 32 + 2 * x + dx][3] < 128 for dy in (0, 1) for dx in (0, 1))
                self.assertEqual(level1[y * 16 + x] == 255, holes >= 2, (x, y))
        # A mask: its opaque pixels that aren't black Full Bright, the rest not.
        bright, ordinary = Within(224, 254), Within(1, 223)
        self.assertEqual(tex["glow"][2][0], bytes(
            bright(*c[:3]) if m[3] >= 128 and m[:3] != (0, 0, 0) else ordinary(*c[:3])
            for c, m in zip(GLOW, GLOW_MASK)))
        for name, (w, h, levels) in tex.items():
            for level in (1, 2, 3):
                self.assertEqual(len(levels[level]), (w >> level) * (h >> level))
                if not name.startswith("{"):
                    self.assertNotIn(255, levels[level], name)
        # The program's own reader takes it as it is.
        listed = lines(self.lumpix(["list", "out.wad"], f).stdout)
        self.assertEqual(len(listed), len(lumps))
        self.assertIn("out.wad:*lava: texture, %d bytes, 32 x 32" % (40 + 32 * 32 * 85 // 64), listed)

    def test_the_same_bytes_in_any_order_of_arguments_and_from_a_folder(self):
        f, _ = self.built(PICTURES, sorted(PICTURES))
        self.lumpix(["wad", "back.wad", *sorted(PICTURES, reverse=True)], f)
        self.assertEqual(f.get("back.wad"), f.get("out.wad"))
        g = self.folder()
        os.mkdir(os.path.join(g.path, "tex"))
        for name, data in PICTURES.items():
            g.put("tex/" + name, data)
        self.lumpix(["wad", "all.wad", "tex"], g)
        self.assertEqual(g.get("all.wad"), f.get("out.wad"))

    def test_full_brights_only_when_allowed(self):
        files = {"rock.png": PICTURES["rock.png"]}
        f, _ = self.built(files, ["--fullbrights", "rock.png"])
        level0 = read_miptex("rock", read_wad(f.get("out.wad"))[0][2])[2][0]
        self.assertEqual(level0, Nearest(GAME6, limit=255).pixels(ROCK))
        self.assertTrue(any(v >= 224 for v in level0))

    def test_names_as_the_shell_can_give_them(self):
        files = {"#water.png": game_png(64, 64, pattern(64, 64)), "star_field.lmp": lmp_bytes(16, 16, BRICK[:256]),
                 "star_lava.lmp": lmp_bytes(16, 16, BRICK[:256])}
        f, _ = self.built(files, sorted(files))
        self.assertEqual([n for n, _, _ in read_wad(f.get("out.wad"))], ["*water", "star_field", "star_lava"])
        self.lumpix(["wad", "star.wad", "--star-prefix", "star_lava.lmp"], f)
        self.assertEqual([n for n, _, _ in read_wad(f.get("star.wad"))], ["*lava"])

    def test_pictures_the_font_and_the_palette(self):
        font = [(0, 0, 0, 0) if (x + y) % 5 == 0 else (0, 0, 0, 255) if x % 7 == 0 else (200, 30 + y, 40, 255)
                for y in range(128) for x in range(128)]
        face = [(0, 0, 0, 0) if x < 3 else (90, 80, 70, 255) for y in range(23) for x in range(37)]
        files = {"CONCHARS.png": rgba_png(128, 128, font), "face.png": rgba_png(37, 23, face),
                 "num_0.lmp": lmp_bytes(5, 3, bytes([0, 255, 7] * 5))}
        f, _ = self.built(files, ["--pictures", "--palette-lump", *files])
        lumps = {n: (kind, body) for n, kind, body in read_wad(f.get("out.wad"))}
        self.assertEqual(sorted(lumps, key=str.encode), ["CONCHARS", "face", "num_0", "palette"])
        self.assertEqual(lumps["palette"], (0x40, WRITTEN8))
        kind, body = lumps["CONCHARS"]
        self.assertEqual(kind, MIPTEX)
        nearest = Nearest(GAME6, limit=255)
        self.assertEqual(body, bytes(0 if p[3] < 128 else nearest(*p[:3]) for p in font))
        self.assertEqual(lumps["face"], (QPIC, struct.pack("<ii", 37, 23) + bytes(
            255 if p[3] < 128 else nearest(*p[:3]) for p in face)))
        self.assertEqual(lumps["num_0"], (QPIC, struct.pack("<ii", 5, 3) + bytes([0, 255, 7] * 5)))

    def test_taken_apart_with_mips_and_built_again_the_same_bytes(self):
        f, _ = self.built(PICTURES, sorted(PICTURES))
        self.lumpix(["convert", "-t", "png", "out.wad:*", "-d", "parts", "--mips", "--masks"], f)
        parts = sorted(os.listdir(os.path.join(f.path, "parts")))
        self.assertIn("#lava.png", parts)
        self.assertIn("#lava.mip3.png", parts)
        self.assertIn("glow_glow.png", parts)
        self.assertNotIn("rock_glow.png", parts)  # no Full Bright in it, no mask
        # The mask: the Full Brights in their colours, the rest the transparent 255.
        glow = read_miptex("glow", dict((n, b) for n, _, b in read_wad(f.get("out.wad")))["glow"])[2][0]
        w, h, _, trns, mask = indexed_png(f.get("parts/glow_glow.png"))
        self.assertEqual(mask, bytes(v if 224 <= v <= 254 else 255 for v in glow))
        self.assertEqual(trns[255], 0)
        p = self.lumpix(["wad", "again.wad", "parts"], f)
        self.assertEqual(f.get("again.wad"), f.get("out.wad"))
        self.assertIn("lumpix: parts/glow_glow.png: ignored: parts/glow.png is in the game's palette "
                      "already, its Full Brights as they are", lines(p.stderr))
        # Its textures as members keep their four stored levels.
        self.lumpix(["wad", "members.wad", "out.wad:*"], f)
        self.assertEqual(f.get("members.wad"), f.get("out.wad"))
        # '#' names the liquid's member.
        self.lumpix(["convert", "out.wad:#lava", "lava.png"], f)
        self.assertEqual(f.get("lava.png"), f.get("parts/#lava.png"))

    def test_hand_made_levels_taken_as_they_are(self):
        files = {"wall.lmp": lmp_bytes(32, 32, pattern(32, 32)), "wall.mip2.lmp": lmp_bytes(8, 8, bytes(range(64)))}
        # However the folder of each is spelt.
        for names in (sorted(files), ["./wall.lmp", "wall.mip2.lmp"], ["wall.lmp", ".//wall.mip2.lmp"]):
            with self.subTest(names=names):
                f, _ = self.built(files, names)
                (name, _, body), = read_wad(f.get("out.wad"))
                self.assertEqual(read_miptex("wall", body)[2][2], bytes(range(64)))

    def test_an_existing_output_only_with_force(self):
        f, _ = self.built({"brick.lmp": PICTURES["brick.lmp"]}, ["brick.lmp"])
        old = f.get("out.wad")
        f.put("brick.lmp", lmp_bytes(16, 16, bytes(256)))
        p = self.lumpix(["wad", "out.wad", "brick.lmp"], f, status=1)
        self.assertEqual(lines(p.stderr), ["lumpix: out.wad: already exists (use -f to replace it)"])
        self.assertEqual(f.get("out.wad"), old)
        self.lumpix(["wad", "-f", "out.wad", "brick.lmp"], f)
        self.assertNotEqual(f.get("out.wad"), old)

    def test_an_output_not_a_wad_is_a_usage_error(self):
        f = self.folder({"brick.lmp": PICTURES["brick.lmp"], "rock.png": PICTURES["rock.png"]})
        before = f.tree()
        p = self.lumpix(["wad", "rock.png", "brick.lmp"], f, status=2)
        self.assertEqual(len(lines(p.stderr)), 1)
        self.assertEqual(f.tree(), before)

    def test_each_failure_one_line_nothing_written(self):
        good = {"brick.lmp": PICTURES["brick.lmp"]}
        cases = [
            ("a size not a multiple of 16", {"odd.png": rgb_png(24, 16, colourful(24, 16))},
             "odd.png: 24 x 16, not a texture's size"),
            ("a name too long", {"abcdefghijklmnop.lmp": lmp_bytes(16, 16, bytes(256))},
             "abcdefghijklmnop: a name of 16 characters, longer than the game's 15"),
            ("names alike but for case", {"Door.lmp": lmp_bytes(16, 16, bytes(256)),
                                          "door.lmp": lmp_bytes(16, 16, bytes(256))},
             "Door, door: names the game can't tell apart"),
            ("a gap in an animation", {"+0fire.lmp": lmp_bytes(16, 16, bytes(256)),
                                       "+2fire.lmp": lmp_bytes(16, 16, bytes(256))},
             "+0fire: an animation without +1fire"),
            ("a mask of another size", {"rock.png": PICTURES["rock.png"],
                                        "rock_glow.png": rgba_png(16, 16, colourful(16, 16))},
             "rock_glow.png: a mask of 16 x 16, not the size of rock.png (32 x 32)"),
            ("an unreadable input", {"broken.png": b"\x89PNG\r\n\x1a\nnot really"}, "broken.png: "),
            ("a hand-made level of another size", {"wall.lmp": lmp_bytes(32, 32, bytes(1024)),
                                                   "wall.mip1.lmp": lmp_bytes(8, 8, bytes(64))},
             "wall.mip1.lmp: a level 1 of 8 x 8, where wall.lmp needs 16 x 16"),
        ]
        for what, files, line in cases:
            with self.subTest(what):
                f = self.folder({**good, **files})
                p = self.lumpix(["wad", "out.wad", *sorted({**good, **files})], f, status=1)
                said = lines(p.stderr)
                self.assertEqual(len(said), 1, said)
                self.assertTrue(said[0].startswith("lumpix: " + line), said)
                self.assertFalse(f.exists("out.wad"))
        with self.subTest("a missing input"):
            f = self.folder(good)
            p = self.lumpix(["wad", "out.wad", "brick.lmp", "nothere.png"], f, status=1)
            self.assertEqual(len(lines(p.stderr)), 1)
            self.assertFalse(f.exists("out.wad"))

    def test_folders_below_only_with_r(self):
        f = self.folder()
        for sub in ("tex", "tex/more"):
            os.mkdir(os.path.join(f.path, sub))
        f.put("tex/brick.lmp", PICTURES["brick.lmp"])
        f.put("tex/notes.txt", b"not a picture")
        f.put("tex/more/stone.png", PICTURES["stone.png"])
        self.lumpix(["wad", "top.wad", "tex"], f)
        self.assertEqual([n for n, _, _ in read_wad(f.get("top.wad"))], ["brick"])
        self.lumpix(["wad", "all.wad", "-r", "tex"], f)
        self.assertEqual([n for n, _, _ in read_wad(f.get("all.wad"))], ["brick", "stone"])
        self.lumpix(["wad", "none.wad", "tex/more/", "-q"], f)
        self.assertEqual([n for n, _, _ in read_wad(f.get("none.wad"))], ["stone"])
        os.mkdir(os.path.join(f.path, "empty"))
        p = self.lumpix(["wad", "empty.wad", "empty", "tex/brick.lmp"], f, status=1)
        self.assertEqual(len(lines(p.stderr)), 1)
        self.assertFalse(f.exists("empty.wad"))

    def test_dither_the_same_every_run_and_never_in_an_animation(self):
        picture = rgb_png(64, 64, colourful(64, 64))
        f = self.folder({"plain.png": picture, "+0anim.png": picture})
        self.lumpix(["wad", "still.wad", "plain.png", "+0anim.png"], f)
        self.lumpix(["wad", "d1.wad", "--dither", "plain.png", "+0anim.png"], f)
        self.lumpix(["wad", "d2.wad", "--dither", "-j", "1", "+0anim.png", "plain.png"], f)
        self.assertEqual(f.get("d1.wad"), f.get("d2.wad"))
        still = {n: b for n, _, b in read_wad(f.get("still.wad"))}
        dithered = {n: b for n, _, b in read_wad(f.get("d1.wad"))}
        self.assertEqual(dithered["+0anim"], still["+0anim"])
        self.assertNotEqual(dithered["plain"], still["plain"])

    def test_members_kept_or_remade(self):
        wall = pattern(32, 32, 11)
        f = self.folder({"old.wad": wad_bytes([("wall", MIPTEX, miptex_bytes("wall", 32, 32, wall))]),
                         "wall.lmp": lmp_bytes(32, 32, wall)})
        self.lumpix(["wad", "kept.wad", "old.wad:wall"], f)
        self.assertEqual(read_wad(f.get("kept.wad"))[0][2], miptex_bytes("wall", 32, 32, wall))
        self.lumpix(["wad", "remade.wad", "--remip", "old.wad:*"], f)
        self.lumpix(["wad", "loose.wad", "wall.lmp"], f)
        self.assertEqual(f.get("remade.wad"), f.get("loose.wad"))
        # The archive read is never the WAD written, even with -f.
        before = f.get("old.wad")
        p = self.lumpix(["wad", "-f", "old.wad", "old.wad:wall"], f, status=1)
        self.assertEqual(len(lines(p.stderr)), 1)
        self.assertEqual(f.get("old.wad"), before)

    def test_a_level_of_no_texture_fails(self):
        f = self.folder({"brick.lmp": PICTURES["brick.lmp"], "gone.mip1.lmp": lmp_bytes(8, 8, bytes(64))})
        p = self.lumpix(["wad", "out.wad", "brick.lmp", "gone.mip1.lmp"], f, status=1)
        self.assertEqual(lines(p.stderr), ["lumpix: gone.mip1.lmp: a smaller level of gone, which isn't in this run"])
        self.assertFalse(f.exists("out.wad"))


def expected_level(pixels, w, level, fence):
    """Level L worked out here from level 0: each block's holes (a fence's
    255) make it a hole when at least half; else the average of its Full
    Brights (224-255 outside a fence) when more than half of the pixels
    counted are, matched among 224-254, otherwise of the others among 1-223;
    levels 6-bit, averaged rounding half up, nearest by the sum of
    differences, the lowest index of equals."""
    side, h = 1 << level, len(pixels) // w
    out = bytearray()
    for by in range(0, h - side + 1, side):
        for bx in range(0, w - side + 1, side):
            block = [pixels[y * w + x] for y in range(by, by + side) for x in range(bx, bx + side)]
            counted = [v for v in block if not (fence and v == 255)]
            if 2 * (len(block) - len(counted)) >= len(block):
                out.append(255)
                continue
            bright = [v for v in counted if v >= 224]
            use_bright = 2 * len(bright) > len(counted)
            chosen = bright if use_bright else [v for v in counted if v < 224]
            n = len(chosen)
            aim = [(2 * sum(GAME6[3 * v + c] for v in chosen) + n) // (2 * n) for c in range(3)]
            candidates = range(224, 255) if use_bright else range(1, 224)
            out.append(min(candidates, key=lambda j: (
                sum(abs(aim[c] - GAME6[3 * j + c]) for c in range(3)), j)))
    return bytes(out)


class MipTest(CommandTest):
    def test_levels_of_random_textures_by_the_rule(self):
        rng = random.Random(1996)
        files, kept = {}, {}
        for k, (w, h) in enumerate([(16, 16), (32, 16), (64, 32), (16, 48), (48, 32), (32, 32)]):
            fence = k % 2 == 0
            holes, brights = rng.choice([0.0, 0.3, 0.6]), rng.choice([0.0, 0.2, 0.7])
            pixels = bytes(255 if rng.random() < holes else rng.randrange(224, 255) if rng.random() < brights
                           else rng.randrange(0, 224) for _ in range(w * h))
            name = ("{t%d" if fence else "t%d") % k
            files[name + ".lmp"] = lmp_bytes(w, h, pixels)
            kept[name] = (w, pixels, fence)
        f = self.folder(files)
        self.lumpix(["wad", "out.wad", *files], f)
        for name, _, body in read_wad(f.get("out.wad")):
            w, pixels, fence = kept[name]
            levels = read_miptex(name, body)[2]
            self.assertEqual(levels[0], pixels)
            for level in (1, 2, 3):
                with self.subTest(name=name, level=level):
                    self.assertEqual(levels[level], expected_level(pixels, w, level, fence))


class RemipTest(CommandTest):
    def test_levels_remade_everything_else_kept(self):
        wall = pattern(32, 32, 11)
        old = wad_bytes([("sound", 0x43, b"noise"), ("wall", MIPTEX, miptex_bytes("wall", 32, 32, wall)),
                         ("face", QPIC, lmp_bytes(5, 3, bytes(15)))])
        f = self.folder({"old.wad": old, "wall.lmp": lmp_bytes(32, 32, wall)})
        self.lumpix(["remip", "old.wad", "-o", "new.wad"], f)
        self.lumpix(["wad", "made.wad", "wall.lmp"], f)
        new, made = f.get("new.wad"), f.get("made.wad")
        self.assertEqual(len(new), len(old))
        start = old.index(b"wall\0") + 40 + 32 * 32  # levels 1-3 of the texture
        end = start + 16 * 16 + 8 * 8 + 4 * 4
        self.assertEqual(new[:start], old[:start])
        self.assertEqual(new[end:], old[end:])
        self.assertNotEqual(new[start:end], old[start:end])
        self.assertEqual(new[start:end], read_wad(made)[0][2][40 + 32 * 32:])

    def test_refusals(self):
        wad3 = b"WAD3" + struct.pack("<ii", 0, 12)
        f = self.folder({"half.wad": wad3})
        p = self.lumpix(["remip", "half.wad", "-o", "new.wad"], f, status=1)
        self.assertEqual(len(lines(p.stderr)), 1)
        self.assertIn("WAD3", p.stderr.decode())
        self.assertFalse(f.exists("new.wad"))
        p = self.lumpix(["remip", "half.wad"], f, status=2)
        self.assertFalse(f.exists("new.wad"))


if __name__ == "__main__":
    unittest.main()
