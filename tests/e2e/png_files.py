"""PNG files made here, byte by byte, and the colour rules the tests check
lumpix's matching against, worked out on their own."""

import struct
import zlib

from harness import GAME6, parse_lmp

SIGNATURE = b"\x89PNG\r\n\x1a\n"
GREY, RGB, INDEXED, GREY_ALPHA, RGBA = 0, 2, 3, 4, 6
CHANNELS = {GREY: 1, RGB: 3, INDEXED: 1, GREY_ALPHA: 2, RGBA: 4}


def chunk(kind, data, crc=None):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) if crc is None else crc)


def ihdr(w, h, depth, colour_type, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0, interlace))


def packed_rows(w, h, depth, colour_type, samples):
    """The rows as stored (filter 0 each): samples row after row, each of depth bits."""
    per_row = w * CHANNELS[colour_type]
    out = bytearray()
    for y in range(h):
        row = samples[y * per_row:(y + 1) * per_row]
        out.append(0)
        if depth == 16:
            out += b"".join(struct.pack(">H", v) for v in row)
        elif depth == 8:
            out += bytes(row)
        else:
            byte, count = 0, 0
            for v in row:
                byte = byte << depth | v
                count += depth
                if count == 8:
                    out.append(byte)
                    byte, count = 0, 0
            if count:
                out.append(byte << (8 - count))
    return bytes(out)


def png_bytes(w, h, colour_type, samples, depth=8, plte=None, trns=None, idat=None):
    """A whole PNG: the header, PLTE and tRNS when given, the pixels in one IDAT."""
    data = SIGNATURE + ihdr(w, h, depth, colour_type)
    if plte is not None:
        data += chunk(b"PLTE", bytes(plte))
    if trns is not None:
        data += chunk(b"tRNS", bytes(trns))
    if idat is None:
        idat = zlib.compress(packed_rows(w, h, depth, colour_type, samples))
    return data + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


def chunks(data):
    """(kind, data) of each chunk of a PNG, in order."""
    at, found = 8, []
    while at < len(data):
        n = struct.unpack(">I", data[at:at + 4])[0]
        found.append((data[at + 4:at + 8], data[at + 8:at + 8 + n]))
        at += 12 + n
    return found


def unfiltered(raw, per_row, rows, bpp):
    """The rows of a non-interlaced PNG of 8-bit samples, each filter undone."""
    out, prior, at = [], bytearray(per_row), 0
    for _ in range(rows):
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + per_row])
        at += 1 + per_row
        for i in range(per_row):
            a = row[i - bpp] if i >= bpp else 0
            b, c = prior[i], prior[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + b) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        out.append(bytes(row))
        prior = row
    return b"".join(out)


def indexed_png(data):
    """What an 8-bit indexed PNG of ours holds: (width, height, PLTE, tRNS or
    None, the indices), read here without any library."""
    found = chunks(data)
    assert data[:8] == SIGNATURE and found[0][0] == b"IHDR" and found[-1][0] == b"IEND"
    w, h, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", found[0][1])
    assert (depth, colour_type, interlace) == (8, INDEXED, 0)
    by_kind = {}
    for kind, body in found:
        by_kind[kind] = by_kind.get(kind, b"") + body
    pixels = unfiltered(zlib.decompress(by_kind[b"IDAT"]), w, h, 1)
    return w, h, by_kind[b"PLTE"], by_kind.get(b"tRNS"), pixels


# Each palette entry's opacity, crossing 128 often.
ALPHA = bytes((i * 53) % 256 for i in range(256))


def wide(v):
    """An 8-bit level as a 16-bit sample whose low byte matters too."""
    return v << 8 | (v * 7 + 3) % 256


def narrowed(rgba, channels):
    """The 8-bit colours lumpix reads from a 16-bit file of those pixels'
    first channels (one: grey), the rest opaque."""
    if channels == 1:
        return [(scale16(wide(p[0])),) * 3 + (255,) for p in rgba]
    return [tuple(scale16(wide(v)) if c < channels else 255 for c, v in enumerate(p)) for p in rgba]


def lmp_pixels(data):
    """The pixels of a .lmp's bytes."""
    return parse_lmp(data)[2]


def scale16(v):
    """A 16-bit sample as libpng takes it to 8 bits (png_set_scale_16)."""
    hi, lo = v >> 8, v & 0xFF
    return (hi + (((lo - hi + 128) * 65535) >> 24)) & 0xFF


def signed(v):
    return v - 256 if v >= 128 else v


class Nearest:
    """The fix's rule for a colour of 8-bit channels: against 6-bit levels the
    channels shifted right by two and the levels read as signed bytes, against
    8-bit ones both as they are; the candidate 1..limit-1 with the smallest sum
    of absolute differences, of equal ones the lowest; alpha below 128: 255."""

    def __init__(self, palette, six_bit=True, limit=256):
        self.shift = 2 if six_bit else 0
        self.ref = [tuple(signed(palette[3 * j + c]) if six_bit else palette[3 * j + c]
                          for c in range(3)) for j in range(256)]
        self.limit = limit
        self.known = {}

    def __call__(self, r, g, b, a=255):
        if a < 128:
            return 255
        key = (r >> self.shift, g >> self.shift, b >> self.shift)
        if key not in self.known:
            ref = self.ref
            self.known[key] = min(range(1, self.limit), key=lambda j: (
                abs(key[0] - ref[j][0]) + abs(key[1] - ref[j][1]) + abs(key[2] - ref[j][2]), j))
        return self.known[key]

    def pixels(self, rgba):
        """Each (r, g, b, a) of a list to its index."""
        return bytes(self(*p) for p in rgba)


def colours_kept(palette8, trns=None, limit=256, game=GAME6, six_bit=True):
    """The command line's rule for a picture with a palette of its own (8-bit
    levels, black past its entries), as a table of each index's index and
    the set of entries that differ: an entry whose colour at the game's
    levels (shifted right by two against 6-bit ones) is the game's at its
    index keeps its index, any other goes to its nearest colour by the rule
    of true colour; opacity below 128 gives 255."""
    nearest = Nearest(game, six_bit=six_bit, limit=limit)
    shift = 2 if six_bit else 0
    table, differ = [], set()
    for i in range(256):
        rgb = tuple(palette8[3 * i:3 * i + 3]) if 3 * i < len(palette8) else (0, 0, 0)
        if trns is not None and i < len(trns) and trns[i] < 128:
            table.append(255)
        elif 3 * i < len(palette8) and bytes(v >> shift for v in rgb) == game[3 * i:3 * i + 3]:
            table.append(i)
        else:
            table.append(nearest(*rgb))
            differ.add(i)
    return table, differ


def colourful(w, h, alpha=False):
    """A picture of many colours, each pixel an (r, g, b, a); with alpha, the
    alpha crossing 128 all over."""
    return [((x * 37 + y * 11) % 256, (x * 5 + y * 29) % 256, (x * y * 3 + 7) % 256,
             (x * 17 + y * 7) % 256 if alpha else 255) for y in range(h) for x in range(w)]
