"""What lumpix shows: the menu's texts, and screens as the frame buffer and
the palette make them, read from and written to binary PPM files of any size."""

MENU = (b"\n (V) view a .lmp (L) convert a .lmp to a .pcx (P) convert a .pcx to a lmp\n"
        b" (E) enable auto-palette fix (R) View a .pcx file (F) Fix palette on a .pcx \n")
LOAD_LMP = b"\n Enter filename to load (without .lmp extension) :"
LOAD_PCX = b"\n Enter filename to load (without .pcx extension) :"
SAVE_LMP = b"\n Enter filename to save (without .lmp extension) :"
SAVE_PCX = b"\n Enter filename to save (without .pcx extension) :"
AUTO_FIX = b"\n Auto-Palette Change enabled.\n"
NO_BRIGHTS = b"\n Full Brights will be removed when changing palette."
EXIT = b"Exit (Y/N)?"


def widen(level):
    return ((level << 2) | (level >> 4)) & 0xFF


# ---- PPM files ---------------------------------------------------------

def ppm_bytes(width, height, rgb):
    """A binary PPM as lumpix dumps a screen: the plain header, then the RGB bytes."""
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb)


def parse_ppm(data):
    """Width, height and RGB bytes of a binary PPM (comments allowed in its header)."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + 3 * w * h]


def read_ppm(path, size=(320, 200)):
    """The RGB bytes of a PPM file, which must be of that size (the menu's
    screen unless told; None for any)."""
    with open(path, "rb") as f:
        data = f.read()
    w, h, rgb = parse_ppm(data)
    if size is not None:
        assert (w, h) == tuple(size) and data == ppm_bytes(w, h, rgb), data[:20]
    return rgb


PPM_SIZE = len(ppm_bytes(320, 200, b"")) + 320 * 200 * 3


# ---- screens -----------------------------------------------------------

def colours(palette6):
    """The RGB bytes each of the 256 indices shows in a 6-bit palette."""
    return [bytes(widen(palette6[3 * i + c] & 63) for c in range(3)) for i in range(256)]


def expected_screen(indices, palette6):
    """The RGB screen a 64,000-index frame buffer (or any indices) shows in a 6-bit palette."""
    lut = colours(palette6)
    return b"".join(lut[i] for i in indices)


def drawn_screen(width, height, pixels, background=0):
    """The visible frame buffer after a whole picture is drawn by the screen's
    addressing rule: pixel (x, y) at offset y * 320 + x, wrapping at 65,536."""
    fb = bytearray([background]) * 65536
    for y in range(max(0, height)):
        row = pixels[y * width:(y + 1) * width]
        for x in range(max(0, width)):
            fb[(y * 320 + x) % 65536] = row[x]
    return fb[:64000]


def screen_of(width, height, pixels, background=0):
    """Frame-buffer indices of a picture drawn at the top left of a cleared screen."""
    fb = bytearray([background]) * 64000
    for y in range(min(height, 200)):
        for x in range(min(width, 320)):
            fb[y * 320 + x] = pixels[y * width + x]
    return fb


# ---- the frame driver ---------------------------------------------------

def driver_pixel(x, y, seed):
    """The frame driver's (show_frames) pixel (x, y) of a frame made with seed:
    (7x + seed, 13y + seed, 5(x + y)), each a byte."""
    return ((7 * x + seed) % 256, (13 * y + seed) % 256, 5 * (x + y) % 256)
