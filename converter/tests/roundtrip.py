#!/usr/bin/env python3
"""Round trips of imgpack's output through independent tools.

A random image (several runs, one longer than 1023 bytes, one ending at the last address) goes in as
Intel HEX. The BIX output must equal what srec_cat and objcopy make of the same HEX file; the IIC
output, decoded, must give back exactly the loaded bytes; the A51 output, assembled by as31, must
give exactly the block table built from the image.
Usage: roundtrip.py IMGPACK (a Windows build runs through the command in $IMGPACK_EMULATOR)
"""
import os
import random
import subprocess
import sys
import tempfile

MEMSIZE = 0x10000


def hex_record(address, rtype, data):
    body = bytes([len(data), address >> 8, address & 0xFF, rtype]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + (body + bytes([checksum])).hex().upper() + "\r\n"


def make_image(rng):
    image = {}
    runs = [(0x0000, 100), (0x0200, 3000), (0x1800, 1), (0x1802, 1023), (0x4000, 2046),
            (0xA000, 17), (0xFF00, 0x100)]
    for start, length in runs:
        for a in range(start, start + length):
            image[a] = rng.randrange(256)
    return image


def write_hex(image, path):
    lines = []
    addresses = sorted(image)
    i = 0
    while i < len(addresses):
        start = addresses[i]
        chunk = [image[start]]
        while (i + len(chunk) < len(addresses) and len(chunk) < 16
               and addresses[i + len(chunk)] == start + len(chunk)):
            chunk.append(image[start + len(chunk)])
        lines.append(hex_record(start, 0, chunk))
        i += len(chunk)
    lines.append(hex_record(0, 1, []))
    with open(path, "w", newline="") as f:
        f.writelines(lines)


def segments(image):
    """(start, bytes) blocks of at most 1023 present bytes, as the converter cuts them."""
    blocks = []
    a = 0
    while a < MEMSIZE:
        if a not in image:
            a += 1
            continue
        start = a
        while a < MEMSIZE and a in image and a - start < 1023:
            a += 1
        blocks.append((start, bytes(image[x] for x in range(start, a))))
    return blocks


def run(*args, cwd):
    return subprocess.run(list(args), cwd=cwd, check=True, capture_output=True)


def check(condition, what):
    if not condition:
        print("FAILED:", what)
        sys.exit(1)
    print("ok:", what)


def decode_iic(data):
    assert data[0] == 0xB2, "default PROM type"
    pos, loaded, bootload = 7, {}, None
    while pos < len(data):
        length = (data[pos] << 8) | data[pos + 1]
        address = (data[pos + 2] << 8) | data[pos + 3]
        if length & 0x8000:
            bootload = data[pos:pos + 5]
            pos += 5
            break
        if not 1 <= length <= 1023 or any(address + k in loaded for k in range(length)):
            check(False, "IIC records hold 1 to 1023 bytes and never overlap")
        for k in range(length):
            loaded[address + k] = data[pos + 4 + k]
        pos += 4 + length
    check(pos == len(data), "IIC records fill the file exactly")
    return loaded, bootload


def main():
    imgpack = os.environ.get("IMGPACK_EMULATOR", "").split() + [os.path.abspath(sys.argv[1])]
    rng = random.Random(20261215)
    image = make_image(rng)
    with tempfile.TemporaryDirectory() as work:
        write_hex(image, os.path.join(work, "fw.hex"))

        run(*imgpack, "fw.hex", cwd=work)
        run("srec_cat", "fw.hex", "-Intel", "-crop", "0", "0x10000", "-fill", "0xAA", "0",
            "0x10000", "-o", "peer.bix", "-Binary", cwd=work)
        ours = open(os.path.join(work, "fw.bix"), "rb").read()
        check(ours == open(os.path.join(work, "peer.bix"), "rb").read(), "BIX equals srec_cat's")
        run("objcopy", "-I", "ihex", "-O", "binary", "--gap-fill", "0xAA", "fw.hex", "objcopy.bin",
            cwd=work)
        check(ours == open(os.path.join(work, "objcopy.bin"), "rb").read(),
              "BIX equals objcopy's")

        run(*imgpack, "-I", "fw.hex", cwd=work)
        loaded, bootload = decode_iic(open(os.path.join(work, "fw.iic"), "rb").read())
        check(loaded == image, "IIC records hold exactly the loaded bytes")
        check(bootload == bytes([0x80, 0x01, 0x7F, 0x92, 0x00]), "IIC ends in the bootload block")

        run(*imgpack, "-A", "-S", "fw", "fw.hex", cwd=work)
        source = open(os.path.join(work, "fw.a51"), "rb").read().decode("ascii")
        lines = []
        for line in source.split("\r\n"):
            if "\tsegment\t" in line or line.startswith("\t\trseg\t") or line.startswith("public\t"):
                line = ";" + line
            line = line.replace("\t\tdb\t", "\t\t.db\t")
            if line == "\t\tend":
                line = "\t\t.end"
            lines.append(line)
        open(os.path.join(work, "fw.asm"), "w").write("\n".join(lines))
        run("as31", "-Fbin", "-Ofw.bin", "fw.asm", cwd=work)
        table = bytearray()
        for start, data in segments(image):
            table += bytes([0xA5, start >> 8, start & 0xFF, len(data) >> 8, len(data) & 0xFF]) + data
        table.append(0x5A)
        check(open(os.path.join(work, "fw.bin"), "rb").read() == bytes(table),
              "A51 assembled by as31 equals the block table")


if __name__ == "__main__":
    main()
