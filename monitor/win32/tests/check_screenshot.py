"""Checks a screenshot of wiremon with no board (a binary PPM on standard input) against what
window_probe printed (the first argument): the outer rectangle, Edit1's text, and the pixels of
the grid and of Edit1.

With no board every grid row shows the same "FF": rows 1-38 (row 0 holds the focus mark) must be
pixel for pixel alike and carry ink, as must row 0 and Edit1."""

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
    if probe.get("edit") != "-127.9375":
        failures.append(f"Edit1 shows {probe.get('edit')!r}, not '-127.9375'")

    left, top, grid_width, _ = map(int, probe["grid"].split())
    cells = [crop(left, top + 16 * row, grid_width, 14) for row in range(39)]
    for row in range(2, 39):
        if cells[row] != cells[1]:
            failures.append(f"grid row {row} looks unlike row 1")
    for row in (0, 1):
        if not inked(cells[row]):
            failures.append(f"grid row {row} is blank")
    if not inked(crop(*map(int, probe["editbox"].split()))):
        failures.append("Edit1 is blank")

    for failure in failures:
        print("screenshot check:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
