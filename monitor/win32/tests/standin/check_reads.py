"""Checks the stand-in driver's log of a running wiremon (one event a line, as standin_control log
prints it, on standard input) against the monitor's poll: every read is one open with the
monitor's sharing, one read request answered, one close; the addresses follow the tick of 42
reads (0x0119 to 0x0140, then 0x0119 and 0x011A again) in order, whole ticks one after another,
from wherever the log starts to wherever it ends; and each read returned the byte of MEMORY, the
40 bytes from 0x0119 on in hexadecimal.

Exit code 0 when the log holds at least TICKS whole ticks, 1 on a departure (printed), 3 when it
holds no departure but fewer whole ticks: the caller may append more of the log and ask again.
Usage: check_reads.py MEMORY TICKS < LOG"""

import re
import sys

FIRST = 0x0119
TICK = [FIRST + i for i in range(40)] + [FIRST, FIRST + 1]
OPEN = re.compile(r"open 0x00000002 (-|0x00120116)")
READ = re.compile(r"read ([0-9A-F]{4}) ([0-9A-F]{2})")


def reads(lines):
    """The (address, byte) of each open-read-close triple; raises ValueError on a departure."""
    # A take of the log may start and end within a read: from its first open, whole reads.
    start = next((i for i, line in enumerate(lines) if line.startswith("open")), len(lines))
    if start > 2:
        raise ValueError(f"events 1-{start}: {lines[:start]!r} come before the first open")
    events = lines[start:]
    events = events[:len(events) - len(events) % 3]
    result = []
    for i in range(0, len(events) - 2, 3):
        opened, read, closed = events[i:i + 3]
        match = READ.fullmatch(read)
        if not OPEN.fullmatch(opened) or not match or closed != "close":
            raise ValueError(f"events {start + i + 1}-{start + i + 3}: "
                             f"{opened!r}, {read!r}, {closed!r} is not one open, read and close")
        result.append((int(match[1], 16), int(match[2], 16)))
    return result


def main():
    memory = bytes.fromhex(sys.argv[1])
    wanted_ticks = int(sys.argv[2])
    lines = [line.strip() for line in sys.stdin if line.strip()]
    try:
        served = reads(lines)
    except ValueError as error:
        print("reads check:", error)
        return 1
    addresses = [address for address, _ in served]
    def departure(phase):
        return next((i for i, a in enumerate(addresses) if a != TICK[(phase + i) % len(TICK)]),
                    None)

    phases = [p for p in range(len(TICK)) if departure(p) is None]
    if not phases:
        at = max(departure(p) for p in range(len(TICK)))
        print(f"reads check: read {at + 1} departs from the tick of 42:",
              " ".join(f"{a:04X}" for a in addresses[max(0, at - 44):at + 1]))
        return 1
    for address, byte in served:
        if byte != memory[address - FIRST]:
            print(f"reads check: {address:04X} read as {byte:02X}, "
                  f"not {memory[address - FIRST]:02X}")
            return 1
    whole = max((len(addresses) - (-p % len(TICK))) // len(TICK) for p in phases)
    print(f"reads check: {len(served)} reads, {whole} whole ticks")
    return 0 if whole >= wanted_ticks else 3


if __name__ == "__main__":
    sys.exit(main())
