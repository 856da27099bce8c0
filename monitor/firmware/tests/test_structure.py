"""The carried images as files: their forms, their layout, and the build step
that makes them.

srec_cat (from srecord) serves as the independent reader of Intel HEX: it
rejects bad checksums and turns both the carried B6INT and the linker's own
output into plain memory, which must agree.
"""

import os
import subprocess
import sys
import tempfile
import unittest

import images

SREC_CAT = os.environ.get("SREC_CAT", "srec_cat")
LJMP = 0x02
STARTUP_BYTES = 12
TIMER1_BYTES = 56
INT33_BYTES = 19
B6INT_FLAG_STEP = bytes([0x90, 0x01, 0x20, 0xE4, 0xF0])  # mov dptr,#0x0120; clr a; movx


def srec_binary(path):
    """The memory that srec_cat reads from Intel HEX, as a flat binary from 0."""
    result = subprocess.run([SREC_CAT, path, "-intel", "-o", "-", "-binary"],
                            capture_output=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"srec_cat rejects {path}: {result.stderr.decode(errors='replace')}")
    return result.stdout


def ljmp(target):
    return bytes([LJMP, target >> 8, target & 0xFF])


def routine(name, label, length):
    symbols = images.symbols(name)
    content = images.memory(name)
    start = symbols[label]
    return bytes(content[a] for a in range(start, start + length))


class Forms(unittest.TestCase):

    def test_flat_images(self):
        """From 0x0000 to the last byte of the start-up routine, free bytes 0x00,
        and byte for byte what the linker placed."""
        for name in images.FLAT:
            with self.subTest(image=name):
                image = images.resource(name)
                symbols = images.symbols(name)
                self.assertEqual(len(image), symbols["startup"] + STARTUP_BYTES,
                                 "ends with the start-up routine")
                linked = srec_binary(images.link_output(name))
                self.assertEqual(image, linked + bytes(len(image) - len(linked)))
                for first, last in ((0x0003, 0x001A), (0x001E, 0x011F)):
                    self.assertEqual(image[first:last + 1], bytes(last + 1 - first),
                                     f"0x{first:04X}-0x{last:04X} hold 0x00")

    def test_b6int_records(self):
        """Intel HEX exactly as carried: upper-case records with checksums, each
        followed by CR LF; 16-byte data records counted from each segment's first
        address in the segment order below; the end record last."""
        text = images.resource("B6INT").decode("ascii")
        records = images.hex_records(text)
        self.assertTrue(text.endswith("\r\n:00000001FF\r\n"))
        self.assertEqual(text.count("\n"), text.count("\r\n"))
        self.assertEqual(records[-1], (0x0000, 0x01, b""))
        data = records[:-1]
        self.assertEqual({kind for _, kind, _ in data}, {0x00})

        symbols = images.symbols("B6INT")
        segments = [
            (symbols["main"], symbols["timer1_isr"]),
            (0x001B, 0x001E),
            (symbols["timer1_isr"], symbols["int33_isr"]),
            (0x0033, 0x0036),
            (symbols["int33_isr"], symbols["startup"]),
            (0x0000, 0x0003),
            (symbols["startup"], symbols["startup"] + STARTUP_BYTES)]
        expected = [(address, min(16, end - address))
                    for start, end in segments for address in range(start, end, 16)]
        self.assertEqual([(address, len(payload)) for address, _, payload in data], expected)
        self.assertEqual(len(records), 24)

        carried = srec_binary(images.resource_path("B6INT"))
        linked = srec_binary(images.link_output("B6INT"))
        self.assertEqual(carried, linked, "the records hold what the linker placed")

    def test_mailbox_free_of_code(self):
        for name in images.NAMES:
            with self.subTest(image=name):
                content = images.memory(name)
                self.assertFalse([a for a in images.MAILBOX if content.get(a, 0)])


class Layout(unittest.TestCase):

    def test_vectors(self):
        """Long jumps to the start-up, Timer 1 and (B6INT) vector-0x0033 routines;
        no other vector set."""
        for name in images.NAMES:
            with self.subTest(image=name):
                symbols = images.symbols(name)
                content = images.memory(name)
                vector = lambda address: bytes(content.get(address + i, 0) for i in range(3))
                self.assertEqual(vector(0x0000), ljmp(symbols["startup"]))
                self.assertEqual(vector(0x001B), ljmp(symbols["timer1_isr"]))
                self.assertEqual(vector(0x0033), ljmp(symbols["int33_isr"])
                                 if name == "B6INT" else bytes(3))
                for other in (0x0003, 0x000B, 0x0013, 0x0023, 0x002B, 0x003B, 0x0043):
                    self.assertEqual(vector(other), bytes(3), f"vector 0x{other:04X}")
                self.assertEqual(symbols["main"], 0x0120)

    def test_shared_routines(self):
        """The start-up and Timer 1 routines are the same bytes in all three
        images; the start-up enters the main routine at 0x0120."""
        startups = {routine(name, "startup", STARTUP_BYTES) for name in images.NAMES}
        timers = {routine(name, "timer1_isr", TIMER1_BYTES) for name in images.NAMES}
        self.assertEqual(len(startups), 1)
        self.assertEqual(len(timers), 1)
        self.assertEqual(startups.pop()[-3:], ljmp(0x0120))
        self.assertEqual(timers.pop()[-1], 0x32, "ends with RETI")
        self.assertEqual(routine("B6INT", "int33_isr", INT33_BYTES)[-1], 0x32)
        symbols = images.symbols("B6INT")
        self.assertEqual(symbols["startup"] - symbols["int33_isr"], INT33_BYTES)
        for name in images.NAMES:
            symbols = images.symbols(name)
            self.assertEqual(symbols["startup"] - symbols["timer1_isr"],
                             TIMER1_BYTES + (INT33_BYTES if name == "B6INT" else 0))

    def test_main_routines(self):
        """CHECK's main routine is B6INT's without the step that clears 0x0120;
        BLINKPA4 has CHECK's initialisation and its own loop."""
        def main(name):
            symbols = images.symbols(name)
            content = images.memory(name)
            return bytes(content[a] for a in range(symbols["main"], symbols["timer1_isr"])), \
                symbols["main_loop"] - symbols["main"]

        b6int, _ = main("B6INT")
        check, check_init = main("CHECK")
        blink, blink_init = main("BLINKPA4")
        self.assertEqual(b6int[4:9], B6INT_FLAG_STEP)
        self.assertEqual(b6int[:4] + b6int[9:], check)
        self.assertEqual(blink_init, check_init)
        self.assertEqual(blink[:blink_init], check[:check_init])
        self.assertEqual(images.memory("B6INT")[0x0120], 0xC2, "0x0120 holds code in the image")
        print("main routines (bytes): " + ", ".join(
            f"{name} {len(main(name)[0])}" for name in images.NAMES))


class BuildGuard(unittest.TestCase):
    """The build step refuses what would put wrong bytes into an image."""

    CASES = {
        "overlap": """
            .area CODE (ABS,CODE)
            .org 0x0000
            ljmp 0x0120
            .org 0x0001
            nop
        """,
        "mailbox": """
            .area CODE (ABS,CODE)
            .org 0x0000
            ljmp 0x0118
            .org 0x0118
            sjmp .
        """,
        "Undefined": """
            .area CODE (ABS,CODE)
            .org 0x0000
            ljmp nowhere
        """,
        "assembler failed": """
            .area CODE (ABS,CODE)
            .org 0x0000
            jump 0x0120
        """,
    }

    def test_refusals(self):
        with tempfile.TemporaryDirectory() as directory:
            for complaint, source in self.CASES.items():
                with self.subTest(complaint=complaint):
                    path = os.path.join(directory, "bad.asm")
                    output = os.path.join(directory, "IMAGE")
                    with open(path, "w", encoding="ascii") as file:
                        file.write(source)
                    result = subprocess.run(
                        [sys.executable, os.environ["MAKE_IMAGE"],
                         "--assembler", os.environ.get("SDAS8051", "sdas8051"),
                         "--linker", os.environ.get("SDLD", "sdld"),
                         "--workdir", directory, "--form", "flat", "--output", output, path],
                        capture_output=True, text=True, timeout=60)
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn(complaint, result.stderr)
                    self.assertFalse(os.path.exists(output), "no image written")


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
