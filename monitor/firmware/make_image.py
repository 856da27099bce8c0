#!/usr/bin/env python3
"""Assembles one firmware source with sdas8051, links it with sdld and writes the
carried form of the image.

Forms:
  flat  byte n is controller address n, from 0x0000 to the last code byte; every
        byte that no code occupies is 0x00.
  hex   Intel HEX text: the segments in the order given with --segments, each
        cut into 16-byte data records counted from its own first address, upper-
        case digits, CR LF after every record, ending with the end record.

A segment starts at a global label of the source and runs until the next
segment's label or the end of the contiguous code, whichever comes first; the
segments together must cover every code byte.

The linker reports overlapping code ("memory overlap near ...") and still exits
0, so any output from it fails the build; a byte that the link output sets twice
fails it as well. Code inside the mailbox 0x0100-0x011F fails it too: the host
reads and writes those bytes while the program runs.

The assembler listing, link map, Intel HEX link output and symbol file (.noi)
stay in --workdir for inspection and for the tests.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

MAILBOX = range(0x0100, 0x0120)
RECORD_BYTES = 16


class BuildError(Exception):
    pass


def run_quiet(command, what):
    """Runs a tool that prints nothing when all is well."""
    result = subprocess.run(command, capture_output=True, text=True)
    output = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or output:
        raise BuildError(f"{what} failed (exit code {result.returncode}):\n{output}")


def read_intel_hex(path):
    """Returns {address: byte} of a linker's Intel HEX output."""
    memory = {}
    with open(path, encoding="ascii") as text:
        for number, line in enumerate(text, 1):
            line = line.strip()
            if not line:
                continue
            if not re.fullmatch(r":([0-9A-Fa-f]{2})+", line):
                raise BuildError(f"{path}:{number}: not an Intel HEX record")
            record = bytes.fromhex(line[1:])
            count, kind = record[0], record[3]
            if len(record) != count + 5 or sum(record) & 0xFF:
                raise BuildError(f"{path}:{number}: bad length or checksum")
            if kind == 0x01:
                return memory
            if kind != 0x00:
                raise BuildError(f"{path}:{number}: record type {kind:02X}")
            address = record[1] << 8 | record[2]
            for offset, value in enumerate(record[4:4 + count]):
                if address + offset in memory:
                    raise BuildError(f"{path}:{number}: 0x{address + offset:04X} set twice")
                memory[address + offset] = value
    raise BuildError(f"{path}: no end record")


def read_symbols(path):
    """Returns {name: address} from the linker's NoICE symbol file."""
    symbols = {}
    with open(path, encoding="ascii") as text:
        for line in text:
            fields = line.split()
            if len(fields) == 3 and fields[0] == "DEF":
                symbols[fields[1]] = int(fields[2], 16)
    return symbols


def flat_form(memory):
    image = bytearray(max(memory) + 1)
    for address, value in memory.items():
        image[address] = value
    return bytes(image)


def segment_ranges(memory, symbols, names):
    """Returns [(first, last)] for the named segments, in the order named."""
    missing = [name for name in names if name not in symbols]
    if missing:
        raise BuildError(f"segment labels not found: {', '.join(missing)}")
    starts = sorted(symbols[name] for name in names)
    ranges = []
    for name in names:
        first = symbols[name]
        later = [start for start in starts if start > first]
        limit = later[0] if later else 0x10000
        last = first
        if first not in memory:
            raise BuildError(f"segment {name} at 0x{first:04X} holds no code")
        while last + 1 < limit and last + 1 in memory:
            last += 1
        ranges.append((first, last))
    covered = {a for first, last in ranges for a in range(first, last + 1)}
    if covered != set(memory):
        stray = sorted(set(memory) - covered)
        raise BuildError(f"code outside the segments, first at 0x{stray[0]:04X}")
    return ranges


def hex_record(address, kind, data):
    record = bytes([len(data), address >> 8, address & 0xFF, kind]) + data
    checksum = -sum(record) & 0xFF
    return ":" + (record + bytes([checksum])).hex().upper() + "\r\n"


def hex_form(memory, ranges):
    text = []
    for first, last in ranges:
        for address in range(first, last + 1, RECORD_BYTES):
            end = min(address + RECORD_BYTES, last + 1)
            text.append(hex_record(address, 0x00, bytes(memory[a] for a in range(address, end))))
    text.append(hex_record(0x0000, 0x01, b""))
    return "".join(text).encode("ascii")


def write_atomically(path, data):
    directory = os.path.dirname(os.path.abspath(path))
    descriptor, temporary = tempfile.mkstemp(dir=directory, prefix=".image-")
    try:
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def build(args):
    os.makedirs(args.workdir, exist_ok=True)
    stem = os.path.join(args.workdir, os.path.splitext(os.path.basename(args.source))[0])
    for suffix in (".rel", ".ihx", ".noi"):
        if os.path.exists(stem + suffix):
            os.unlink(stem + suffix)
    include = [f"-I{directory}" for directory in args.include]
    run_quiet([args.assembler, "-plosgff", *include, stem + ".rel", args.source], "assembler")
    run_quiet([args.linker, "-n", "-i", "-m", "-j", stem + ".ihx", stem + ".rel"], "linker")

    memory = read_intel_hex(stem + ".ihx")
    if not memory:
        raise BuildError("the link produced no code")
    inside = sorted(a for a in memory if a in MAILBOX)
    if inside:
        raise BuildError(f"code in the mailbox at 0x{inside[0]:04X}")

    if args.form == "flat":
        data = flat_form(memory)
    else:
        names = args.segments.split(",") if args.segments else []
        if not names:
            raise BuildError("the hex form needs --segments")
        data = hex_form(memory, segment_ranges(memory, read_symbols(stem + ".noi"), names))
    write_atomically(args.output, data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--assembler", default="sdas8051")
    parser.add_argument("--linker", default="sdld")
    parser.add_argument("--include", action="append", default=[])
    parser.add_argument("--workdir", required=True)
    parser.add_argument("--form", choices=("flat", "hex"), required=True)
    parser.add_argument("--segments", help="comma-separated segment labels, in record order")
    parser.add_argument("--output", required=True)
    parser.add_argument("source")
    args = parser.parse_args()
    try:
        build(args)
    except (BuildError, OSError) as error:
        print(f"make_image: {args.source}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
