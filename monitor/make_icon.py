#!/usr/bin/env python3
"""Draws wiremon's icon: a controller chip on a board with a thermometer in front of it.

Writes wiremon.ico (one 32x32 image, 16 colours, 4 bits per pixel with a transparency mask) and
wiremon.png (the same pixels, for desktop menus) beside this script. The files are committed; run
this again only to change the picture.
"""
import pathlib
import struct
import zlib

# The classic 16-colour palette, index -> RGB.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, GREEN, NAVY, SILVER, GREY, RED, WHITE = 0, 1, 2, 4, 7, 8, 9, 15
SIZE = 32
CLEAR = None  # transparent pixel


def draw():
    pixels = [[CLEAR] * SIZE for _ in range(SIZE)]

    def box(x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                pixels[y][x] = colour

    def frame(x0, y0, x1, y1, colour):
        box(x0, y0, x1, y0, colour)
        box(x0, y1, x1, y1, colour)
        box(x0, y0, x0, y1, colour)
        box(x1, y0, x1, y1, colour)

    # Chip: legs on both sides, a dark body with an outline and the pin-1 notch.
    for y in range(6, 26, 3):
        box(2, y, 6, y + 1, SILVER)
        box(25, y, 29, y + 1, SILVER)
    box(6, 3, 25, 28, GREY)
    frame(6, 3, 25, 28, BLACK)
    box(14, 3, 17, 4, BLACK)

    # Thermometer: white tube with a black outline, red column, red bulb.
    box(12, 6, 18, 22, BLACK)
    box(13, 7, 17, 22, WHITE)
    box(14, 12, 16, 24, RED)
    for y, (x0, x1) in zip(range(21, 31), [(11, 19), (10, 20), (10, 20), (9, 21), (9, 21),
                                            (9, 21), (10, 20), (10, 20), (11, 19), (13, 17)]):
        box(x0, y, x1, y, BLACK)
    for y, (x0, x1) in zip(range(22, 30), [(12, 18), (11, 19), (11, 19), (10, 20), (10, 20),
                                            (11, 19), (11, 19), (12, 18)]):
        box(x0, y, x1, y, RED)
    box(12, 23, 13, 24, WHITE)  # highlight on the bulb
    for y in range(9, 21, 3):  # scale marks
        box(17, y, 18, y, BLACK)
    return pixels


def ico(pixels):
    colour_rows, mask_rows = [], []
    for row in reversed(pixels):  # bottom-up
        indices = [BLACK if p is CLEAR else p for p in row]
        colour_rows.append(bytes((indices[x] << 4) | indices[x + 1] for x in range(0, SIZE, 2)))
        bits = 0
        for p in row:
            bits = (bits << 1) | (p is CLEAR)
        mask_rows.append(bits.to_bytes(SIZE // 8, 'big'))
    colours, mask = b''.join(colour_rows), b''.join(mask_rows)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, 2 * SIZE, 1, 4, 0, len(colours) + len(mask),
                         0, 0, 16, 0)
    image = header + palette + colours + mask
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def png(pixels):
    raw = b''.join(b'\0' + b''.join(bytes((0, 0, 0, 0)) if p is CLEAR else bytes(PALETTE[p] + (255,))
                                     for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack(
            '>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main():
    here = pathlib.Path(__file__).resolve().parent
    pixels = draw()
    (here / 'wiremon.ico').write_bytes(ico(pixels))
    (here / 'wiremon.png').write_bytes(png(pixels))


if __name__ == '__main__':
    main()
