#!/usr/bin/env python3
"""Draws Korvex's icon and writes it as resources/korvex.ico and resources/korvex_icon_rgba.inc.

The art is an isometric cube in three shades on a transparent background. korvex.ico holds
twelve images: 256, 48, 32 and 16 pixels, each in 4-bit, 8-bit and 32-bit colour. The 256-pixel
ones are PNG (palette PNG for 4 and 8 bits, RGBA for 32), the others DIBs with an AND mask.
korvex_icon_rgba.inc holds the 48-pixel 32-bit image for the Linux build's window icon.

No clock, randomness or machine-dependent input, and zlib at level 9 for the PNGs: running it
again gives the same bytes.
    resources/make-icon.py           rewrite both files
    resources/make-icon.py --check   fail if either file differs from what the script makes
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ICO_PATH = os.path.join(HERE, "korvex.ico")
INC_PATH = os.path.join(HERE, "korvex_icon_rgba.inc")

SIZES = (256, 48, 32, 16)
DEPTHS = (32, 8, 4)
PNG_SIZE = 256
INC_SIZE = 48
SUBSAMPLES = 8  # per pixel and axis: 64 coverage samples per pixel


def to_byte(v):
    return int(v * 255 + 0.5)


# The three shades, in the order of the faces of cube_faces.
AMBER = tuple(to_byte(v) for v in (0.95, 0.58, 0.22))
IVORY = tuple(to_byte(v) for v in (0.90, 0.88, 0.80))
TEAL = tuple(to_byte(v) for v in (0.22, 0.68, 0.74))
SHADES = (IVORY, AMBER, TEAL)


def cube_faces(size):
    # Unit coordinates, y down. The half-width is a whole number of pixels, so that the
    # vertical edges fall on pixel boundaries and stay sharp at 16 pixels.
    c = math.floor(0.47 * math.sqrt(3.0) / 2.0 * size) / size
    r = c * 2.0 / math.sqrt(3.0)  # hexagon radius, leaving a small margin
    top = (0.5, 0.5 - r)
    upper_left = (0.5 - c, 0.5 - r / 2)
    upper_right = (0.5 + c, 0.5 - r / 2)
    centre = (0.5, 0.5)
    lower_left = (0.5 - c, 0.5 + r / 2)
    lower_right = (0.5 + c, 0.5 + r / 2)
    bottom = (0.5, 0.5 + r)
    # Lit from above: ivory top, amber left, teal right.
    return (
        (top, upper_right, centre, upper_left),
        (upper_left, centre, bottom, lower_left),
        (centre, upper_right, lower_right, bottom),
    )


def edge_x(p, q, y):
    # Endpoints in a fixed order, so that two faces sharing an edge get the same x.
    (x0, y0), (x1, y1) = sorted((p, q), key=lambda v: (v[1], v[0]))
    return x0 + (x1 - x0) * (y - y0) / (y1 - y0)


def span(polygon, y):
    """The x interval of a convex polygon on the line at height y, or None."""
    xs = []
    for i, p in enumerate(polygon):
        q = polygon[(i + 1) % len(polygon)]
        if p[1] == q[1]:
            continue
        if min(p[1], q[1]) <= y < max(p[1], q[1]):
            xs.append(edge_x(p, q, y))
    if len(xs) < 2:
        return None
    return min(xs), max(xs)


def render(size):
    """Rows of (r, g, b, a) bytes, straight alpha, antialiased by supersampling."""
    n = SUBSAMPLES
    samples = size * n
    faces = cube_faces(size)
    counts = [[[0] * len(faces) for _ in range(size)] for _ in range(size)]
    for sy in range(samples):
        y = (sy + 0.5) / samples
        row = counts[sy // n]
        for f, polygon in enumerate(faces):
            s = span(polygon, y)
            if s is None:
                continue
            # Sample columns k with x0 <= (k + 0.5) / samples < x1.
            k0 = max(0, math.ceil(s[0] * samples - 0.5))
            k1 = min(samples, math.ceil(s[1] * samples - 0.5))
            k = k0
            while k < k1:
                px = k // n
                end = min(k1, (px + 1) * n)
                row[px][f] += end - k
                k = end
    total_samples = n * n
    image = []
    for row in counts:
        pixels = []
        for c in row:
            covered = sum(c)
            if covered == 0:
                pixels.append((0, 0, 0, 0))
                continue
            rgb = tuple(
                (sum(c[f] * SHADES[f][ch] for f in range(len(faces))) + covered // 2) // covered
                for ch in range(3)
            )
            alpha = (covered * 255 + total_samples // 2) // total_samples
            pixels.append(rgb + (alpha,))
        image.append(pixels)
    return image


def blend(a, b, t_num, t_den):
    return tuple((a[i] * (t_den - t_num) + b[i] * t_num + t_den // 2) // t_den for i in range(3))


def make_palette(steps, entries):
    """Index 0 is black and means transparent; then the shades and blends of each pair."""
    colours = [(0, 0, 0)] + list(SHADES)
    for i in range(len(SHADES)):
        for j in range(i + 1, len(SHADES)):
            for k in range(1, steps):
                colours.append(blend(SHADES[i], SHADES[j], k, steps))
    assert len(colours) <= entries
    used = len(colours)
    return colours + [(0, 0, 0)] * (entries - used), used


PALETTE4, USED4 = make_palette(4, 16)
PALETTE8, USED8 = make_palette(16, 256)

OPAQUE = 128  # palette images keep a pixel when at least half covered


def quantise(image, palette, used):
    """Palette indices, 0 where the pixel is transparent; ties go to the lower index."""
    cache = {}

    def nearest(rgb):
        if rgb not in cache:
            cache[rgb] = min(
                range(1, used),
                key=lambda i: (sum((rgb[ch] - palette[i][ch]) ** 2 for ch in range(3)), i),
            )
        return cache[rgb]

    return [[nearest(p[:3]) if p[3] >= OPAQUE else 0 for p in row] for row in image]


def png_chunk(kind, data):
    return (
        struct.pack(">I", len(data))
        + kind
        + data
        + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    )


def png(size, rows, bit_depth, colour_type, extra_chunks=b""):
    raw = b"".join(b"\x00" + r for r in rows)  # filter type 0 on every row
    return (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, bit_depth, colour_type, 0, 0, 0))
        + extra_chunks
        + png_chunk(b"IDAT", zlib.compress(raw, 9))
        + png_chunk(b"IEND", b"")
    )


def pack_indices(indices, bits):
    """Packs one row of palette indices, the leftmost pixel in the high bits of a byte."""
    per_byte = 8 // bits
    out = bytearray()
    for i in range(0, len(indices), per_byte):
        byte = 0
        for j in range(per_byte):
            value = indices[i + j] if i + j < len(indices) else 0
            byte |= value << (8 - bits * (j + 1))
        out.append(byte)
    return bytes(out)


def png_image(size, depth, image):
    if depth == 32:
        rows = [bytes(v for p in row for v in p) for row in image]
        return png(size, rows, 8, 6)
    palette = PALETTE4 if depth == 4 else PALETTE8
    used = USED4 if depth == 4 else USED8
    indices = quantise(image, palette, used)
    chunks = png_chunk(b"PLTE", bytes(v for c in palette for v in c))
    chunks += png_chunk(b"tRNS", b"\x00")  # index 0 transparent, the rest opaque
    return png(size, [pack_indices(r, depth) for r in indices], depth, 3, chunks)


def pad4(data):
    return data + b"\x00" * (-len(data) % 4)


def dib_image(size, depth, image):
    if depth == 32:
        xor_rows = [pad4(bytes(v for (r, g, b, a) in row for v in (b, g, r, a))) for row in image]
        transparent = [[p[3] == 0 for p in row] for row in image]
        palette = b""
    else:
        colours = PALETTE4 if depth == 4 else PALETTE8
        used = USED4 if depth == 4 else USED8
        indices = quantise(image, colours, used)
        xor_rows = [pad4(pack_indices(r, depth)) for r in indices]
        transparent = [[i == 0 for i in row] for row in indices]
        palette = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours)
    and_rows = [pad4(pack_indices([1 if t else 0 for t in row], 1)) for row in transparent]
    # DIB rows run bottom-up; the height counts the XOR and the AND bitmaps.
    xor = b"".join(reversed(xor_rows))
    mask = b"".join(reversed(and_rows))
    header = struct.pack(
        "<IiiHHIIiiII", 40, size, size * 2, 1, depth, 0, len(xor) + len(mask), 0, 0, 0, 0
    )
    return header + palette + xor + mask


def ico(images):
    """images: (size, depth, data) in directory order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b""
    for size, depth, data in images:
        colour_count = 16 if depth == 4 else 0
        entries += struct.pack(
            "<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, depth, len(data), offset
        )
        offset += len(data)
    return directory + entries + b"".join(data for _, _, data in images)


def inc_text(image):
    size = len(image)
    pixels = ["0x%02X, 0x%02X, 0x%02X, 0x%02X," % p for row in image for p in row]
    lines = [
        "// Generated by resources/make-icon.py; do not edit.",
        "// The %d x %d program icon: rows top to bottom, four bytes a pixel in the" % (size, size),
        "// order R, G, B, A, with straight (not premultiplied) alpha.",
        "constexpr int kKorvexIconSize = %d;" % size,
        "const uint8_t kKorvexIconRgba[%d * %d * 4] = {" % (size, size),
    ]
    for i in range(0, len(pixels), 4):
        lines.append("    " + " ".join(pixels[i : i + 4]))
    lines.append("};")
    return ("\n".join(lines) + "\n").encode("ascii")


def build():
    images = []
    rendered = {}
    for size in SIZES:
        rendered[size] = render(size)
        for depth in DEPTHS:
            encode = png_image if size == PNG_SIZE else dib_image
            images.append((size, depth, encode(size, depth, rendered[size])))
    return {ICO_PATH: ico(images), INC_PATH: inc_text(rendered[INC_SIZE])}


def main(argv):
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        print(__doc__.strip())
        return 2
    stale = []
    for path, data in build().items():
        name = os.path.relpath(path, os.path.dirname(HERE))
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except FileNotFoundError:
                same = False
            if not same:
                stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
            print("wrote %s (%d bytes)" % (name, len(data)))
    if stale:
        print("out of date (run resources/make-icon.py): " + ", ".join(stale))
        return 1
    if check:
        print("icon: korvex.ico and korvex_icon_rgba.inc match resources/make-icon.py")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
