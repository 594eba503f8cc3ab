"""PAK and WAD2 archives of our own making, for the tests that read pictures
inside them."""

import struct


def pak_bytes(members):
    """members: (name, bytes) in order; the directory after them."""
    data, directory = bytearray(12), bytearray()
    for name, body in members:
        directory += name.encode().ljust(56, b"\0")[:56] + struct.pack("<ii", len(data), len(body))
        data += body
    data[0:12] = b"PACK" + struct.pack("<ii", len(data), len(directory))
    return bytes(data + directory)


PALETTE, QPIC, MIPTEX = 0x40, 0x42, 0x44


def wad_bytes(lumps):
    """lumps: (name, type, bytes) in order, each padded to four bytes."""
    data, directory = bytearray(12), bytearray()
    for name, kind, body in lumps:
        directory += struct.pack("<iiiBBxx", len(data), len(body), len(body), kind, 0)
        directory += name.encode().ljust(16, b"\0")[:16]
        data += body + bytes(-len(body) % 4)
    data[0:12] = b"WAD2" + struct.pack("<ii", len(lumps), len(data))
    return bytes(data + directory)


def miptex_levels(name, width, height, levels):
    """A wall texture whose four levels are given, each where its offset says."""
    out = bytearray(name.encode().ljust(16, b"\0")[:16] + struct.pack("<ii", width, height))
    body, at = bytearray(), 40
    for level in levels:
        out += struct.pack("<i", at + len(body))
        body += level
    return bytes(out + body)


def miptex_bytes(name, width, height, pixels):
    """A wall texture: its name, its size and four levels, each half the last."""
    return miptex_levels(name, width, height,
                         [bytes(pixels[y * step * width + x * step]
                                for y in range(height // step) for x in range(width // step))
                          for step in (1, 2, 4, 8)])


def pak_entry(pak, k):
    """Where directory entry k begins."""
    return struct.unpack_from("<i", pak, 4)[0] + 64 * k


def wad_entry(wad, k):
    return struct.unpack_from("<i", wad, 8)[0] + 32 * k


def with_long(data, at, value):
    out = bytearray(data)
    struct.pack_into("<i", out, at, value)
    return bytes(out)
