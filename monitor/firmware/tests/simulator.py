"""Runs firmware images in the 8051 simulator s51 (ucsim), scripted in advance.

A Session collects s51 commands, runs them in one non-interactive s51 process and
hands each command's printed output back to the probe that issued it. s51 echoes
every command of a -C script on a line of its own, which is how the output is cut
into pieces; it always exits 0, so the output is the only verdict.

Code and external RAM share one memory, as on the controller: the code address
space is decoded onto the external RAM chip, so MOVX writes change what the core
fetches. Every advance is bounded by an instruction count, and the process by a
wall-clock timeout.

Expressions handed to s51 must not contain blanks, and SFR names are upper case.
"""

import os
import re
import shutil
import subprocess
import tempfile

S51 = os.environ.get("S51", "s51")
PROCESS_TIMEOUT = 120  # seconds for one s51 process
STEP_LIMIT = 400000    # instructions for one advance; one Timer 1 period is about 5000
CLOCKS_PER_CYCLE = 12  # the classic core: one timer count per machine cycle

_STOP = re.compile(r"^Stop at 0x([0-9a-fA-F]+): \((\d+)\) (.*)$")
_EVENT = re.compile(r"^Event `(read|write)' at (\w+)\[0x([0-9a-fA-F]+)\]: 0x([0-9a-fA-F]+)")
_CLOCKS = re.compile(r"\((\d+) clks\)")


class SimulatorError(AssertionError):
    pass


class Stop:
    """Where an advance ended: `kind` is "breakpoint", "event" or "limit"."""

    def __init__(self, chunk):
        self.kind, self.pc, self.events = None, None, []
        for line in chunk:
            stop = _STOP.match(line)
            if stop:
                self.pc = int(stop.group(1), 16)
                reason = stop.group(3)
                self.kind = ("breakpoint" if reason.startswith("Breakpoint") else
                             "event" if reason.startswith("Event") else
                             "limit" if reason.startswith("stepped") else reason)
            event = _EVENT.match(line)
            if event:
                kind, space, address, pc = event.groups()
                self.events.append((kind, space, int(address, 16), int(pc, 16)))
        if self.kind is None:
            raise SimulatorError("no stop report in:\n" + "\n".join(chunk))

    def __repr__(self):
        return f"Stop({self.kind} at 0x{self.pc:04X}, {self.events})"


class Result:
    """The output of one command, available once the session has run."""

    def __init__(self, session, index, parse):
        self._session, self._index, self._parse = session, index, parse

    @property
    def value(self):
        return self._parse(self._session.chunk(self._index))


def _number(chunk):
    for line in chunk:
        line = line.strip()
        if re.fullmatch(r"-?\d+|0x[0-9a-fA-F]+", line):
            return int(line, 0)
    raise SimulatorError("no value in:\n" + "\n".join(chunk))


def _clocks(chunk):
    for line in chunk:
        found = _CLOCKS.search(line)
        if found:
            return int(found.group(1))
    raise SimulatorError("no clock count in:\n" + "\n".join(chunk))


def _dump(first, last):
    def parse(chunk):
        data = bytearray()
        for line in chunk:
            fields = line.split()
            if not fields or not re.fullmatch(r"0x[0-9a-fA-F]+", fields[0]):
                continue
            if int(fields[0], 16) != first + len(data):
                raise SimulatorError(f"dump out of step at {fields[0]}")
            count = min(8, last + 1 - first - len(data))
            data += bytes(int(field, 16) for field in fields[1:1 + count])
        if len(data) != last + 1 - first:
            raise SimulatorError("short dump:\n" + "\n".join(chunk))
        return bytes(data)
    return parse


class _Packed:
    def __init__(self, parts):
        self._parts = parts

    @property
    def value(self):
        out = []
        for result, count in self._parts:
            word = result.value
            out += [(word >> (8 * (count - 1 - i))) & 0xFF for i in range(count)]
        return out


class Session:
    """One scripted s51 run of one image."""

    def __init__(self, fill=0x00):
        self._commands = []
        self._chunks = None
        self._temporary = tempfile.mkdtemp(prefix="firmware-sim-")
        self.command("memory create addressdecoder rom 0 0xffff xram_chip 0")
        self.command("memory create addressdecoder xram 0 0xffff xram_chip 0")
        self.command(f"fill xram 0 0xffff {fill:#x}")

    def __del__(self):
        shutil.rmtree(self._temporary, ignore_errors=True)

    def command(self, text, parse=lambda chunk: chunk):
        if self._chunks is not None:
            raise SimulatorError("the session has already run")
        self._commands.append(text)
        return Result(self, len(self._commands) - 1, parse)

    # Loading -----------------------------------------------------------------

    def load_flat(self, image):
        """Puts a flat image into memory from 0x0000, as the host would."""
        self.write(0, image)

    def load_hex(self, path):
        """Loads Intel HEX text with s51's own loader, which needs a known suffix."""
        copy = os.path.join(self._temporary, "image.hex")
        shutil.copyfile(path, copy)
        self.command(f'file "{copy}"')

    # Memory and registers ----------------------------------------------------

    def write(self, address, data):
        """Writes bytes into external RAM (which is also code memory)."""
        data = bytes(data)
        for offset in range(0, len(data), 16):
            values = " ".join(f"{b:#04x}" for b in data[offset:offset + 16])
            self.command(f"set memory xram {address + offset:#06x} {values}")

    def assign(self, expression):
        """Runs an assignment such as `SP=0x21` or `iram[0x20]=0x34`."""
        if " " in expression:
            raise SimulatorError(f"blank in expression {expression!r}")
        self.command(f"expr {expression}")

    def value(self, expression):
        if " " in expression:
            raise SimulatorError(f"blank in expression {expression!r}")
        return self.command(f"expr /X {expression}", _number)

    def values(self, *expressions):
        """Several byte-sized values, packed three to a command."""
        groups = [expressions[i:i + 3] for i in range(0, len(expressions), 3)]
        packed = ["|".join(f"(({e})<<{8 * (len(g) - 1 - i)})" for i, e in enumerate(g))
                  for g in groups]
        return _Packed([(self.value(p), len(g)) for p, g in zip(packed, groups)])

    def xram(self, first, last):
        return self.command(f"dx {first:#06x} {last:#06x}", _dump(first, last))

    def iram(self, first, last):
        return self.command(f"di {first:#04x} {last:#04x}", _dump(first, last))

    def clocks(self):
        return self.command("timer get 1", _clocks)

    # Execution ---------------------------------------------------------------

    def breakpoint(self, address):
        self.command(f"break {address:#06x}")

    def clear(self, address):
        self.command(f"clear {address:#06x}")

    def watch(self, kind, address):
        """Stops after every `kind` ("r" or "w") access to an external RAM byte."""
        self.command(f"break xram {kind} {address:#06x}")

    def advance(self, limit=STEP_LIMIT):
        """Runs until a breakpoint or watched access, or `limit` instructions."""
        return self.command(f"step {limit}", Stop)

    def step(self):
        return self.command("step", Stop)

    def set_pc(self, address):
        self.command(f"pc {address:#06x}")

    # Running -----------------------------------------------------------------

    def run(self):
        script = os.path.join(self._temporary, "script.cmd")
        with open(script, "w", encoding="ascii") as file:
            file.write("\n".join(self._commands + ["kill"]) + "\n")
        try:
            result = subprocess.run(
                [S51, "-t", "C52", "-b", "-q", "-C", script],
                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                errors="replace", timeout=PROCESS_TIMEOUT)
        except subprocess.TimeoutExpired as error:
            raise SimulatorError(f"s51 ran longer than {PROCESS_TIMEOUT} s") from error
        self._chunks = self._split(result.stdout + result.stderr)

    def _split(self, output):
        chunks, index, current = [], 0, None
        for line in output.splitlines():
            if index < len(self._commands) and line.strip() == self._commands[index]:
                current = []
                chunks.append(current)
                index += 1
            elif current is not None:
                current.append(line)
        if index != len(self._commands):
            raise SimulatorError(
                f"s51 stopped before command {index + 1} ({self._commands[index]!r}):\n"
                + output[-2000:])
        return chunks

    def chunk(self, index):
        if self._chunks is None:
            raise SimulatorError("the session has not run yet")
        return self._chunks[index]
