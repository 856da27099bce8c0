"""Checks a screenshot of wiremon (a binary PPM on standard input) against what window_probe
printed (the first argument): the outer rectangle, Edit1's text, and the pixels of the grid and
of Edit1.

The grid is checked against the bytes it should show (the third argument, 39 bytes in
hexadecimal; by default every row "FF", as with no board): of rows 1-38 (row 0 holds the focus
mark) two that show the same byte must be pixel for pixel alike, two that show different bytes
must differ; rows 0 and 1, Edit1 and the status line must carry ink. Edit1 must show the
second argument (by default "-127.9375", the temperature of two FF bytes), the status line the
fourth (by default "no board").
Usage: check_screenshot.py PROBE_OUTPUT [EDIT_TEXT ROW_BYTES [STATUS]] < PPM"""

import sys


def read_ppm(data):
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position])
    assert fields[0] == b"P6" and fields[3] == b"255", "not an 8-bit binary PPM"
    return int(fields[1]), int(fields[2]), data[position + 1:]


def main():
    probe = {}
    for line in sys.argv[1].splitlines():
        key, _, value = line.partition(" ")
        probe[key] = value
    edit_text = sys.argv[2] if len(sys.argv) > 2 else "-127.9375"
    row_bytes = bytes.fromhex(sys.argv[3]) if len(sys.argv) > 3 else b"\xff" * 39
    assert len(row_bytes) == 39, "ROW_BYTES must give 39 bytes"
    status = sys.argv[4] if len(sys.argv) > 4 else "no board"
    width, _, pixels = read_ppm(sys.stdin.buffer.read())

    def crop(left, top, w, h):
        return [pixels[3 * ((top + y) * width + left):3 * ((top + y) * width + left + w)]
                for y in range(h)]

    def inked(rows):
        colours = {row[i:i + 3] for row in rows for i in range(0, len(row), 3)}
        return len(colours) > 1

    failures = []
    if probe.get("window") != "509 1 766 737":
        failures.append(f"outer rectangle {probe.get('window')}, not 509 1 766 737")
    if probe.get("edit") != edit_text:
        failures.append(f"Edit1 shows {probe.get('edit')!r}, not {edit_text!r}")
    if probe.get("status") != status:
        failures.append(f"the status line says {probe.get('status')!r}, not {status!r}")

    left, top, grid_width, _ = map(int, probe["grid"].split())
    cells = [crop(left, top + 16 * row, grid_width, 14) for row in range(39)]
    for row in range(2, 39):
        for other in range(1, row):
            alike = cells[row] == cells[other]
            if alike != (row_bytes[row] == row_bytes[other]):
                failures.append(f"grid row {row} ({row_bytes[row]:02X}) looks "
                                f"{'like' if alike else 'unlike'} row {other} "
                                f"({row_bytes[other]:02X})")
                break
    for row in (0, 1):
        if not inked(cells[row]):
            failures.append(f"grid row {row} is blank")
    if not inked(crop(*map(int, probe["editbox"].split()))):
        failures.append("Edit1 is blank")
    if not inked(crop(*map(int, probe["statusbox"].split()))):
        failures.append("the status line is blank")

    for failure in failures:
        print("screenshot check:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
