"""The built firmware images and what the tests need to know about them.

FIRMWARE_IMAGES names the directory holding the carried forms, FIRMWARE_IMAGE_ENTRIES the
build's list of them, NAME:STEM:FORM each, separated by spaces (B6INT:b6int:hex); FIRMWARE_WORK the build's work
directory with each image's link output (<stem>.ihx) and symbol file (<stem>.noi).
"""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from make_image import MAILBOX, read_symbols  # noqa: E402  (the build step's own readers)

IMAGES_DIR = os.environ.get("FIRMWARE_IMAGES", "")
WORK_DIR = os.environ.get("FIRMWARE_WORK", "")

ENTRIES = [entry.split(":") for entry in os.environ.get("FIRMWARE_IMAGE_ENTRIES", "").split()]
if not ENTRIES:
    sys.exit("images.py: FIRMWARE_IMAGE_ENTRIES lists no image")
NAMES = tuple(name for name, _, _ in ENTRIES)
STEMS = {name: stem for name, stem, _ in ENTRIES}
FLAT = tuple(name for name, _, form in ENTRIES if form == "flat")


def resource(name):
    with open(os.path.join(IMAGES_DIR, name), "rb") as file:
        return file.read()


def resource_path(name):
    return os.path.join(IMAGES_DIR, name)


def link_output(name):
    return os.path.join(WORK_DIR, STEMS[name] + ".ihx")


def symbols(name):
    """Global labels of the image's source: {name: address}."""
    return read_symbols(os.path.join(WORK_DIR, STEMS[name] + ".noi"))


def hex_records(text):
    """Splits Intel HEX text into (address, type, data) records; checks every
    record's form and checksum and raises ValueError on the first fault."""
    if not text.endswith("\r\n"):
        raise ValueError("text does not end with CR LF")
    records = []
    for number, line in enumerate(text[:-2].split("\r\n"), 1):
        if not re.fullmatch(r":(?:[0-9A-F]{2}){5,}", line):
            raise ValueError(f"record {number} is not upper-case Intel HEX: {line!r}")
        raw = bytes.fromhex(line[1:])
        if raw[0] != len(raw) - 5:
            raise ValueError(f"record {number}: byte count {raw[0]} for {len(raw) - 5} bytes")
        if sum(raw) & 0xFF:
            raise ValueError(f"record {number}: checksum")
        records.append(((raw[1] << 8) | raw[2], raw[3], raw[4:-1]))
    return records


def memory(name):
    """{address: byte} of the code that the image sets."""
    data = resource(name)
    if name in FLAT:
        return dict(enumerate(data))
    content = {}
    for address, kind, payload in hex_records(data.decode("ascii")):
        if kind == 0x00:
            content.update((address + i, b) for i, b in enumerate(payload))
    return content
