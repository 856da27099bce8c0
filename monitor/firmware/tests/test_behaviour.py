"""The carried images at work in the 8051 simulator.

Each test puts an image into a simulated controller whose code and external RAM
are one memory, starts it from reset and plays the host's part by reading and
writing mailbox bytes between interrupts or loop passes.
"""

import sys
import unittest

import images
from simulator import CLOCKS_PER_CYCLE, Session

# Mailbox.
COUNTDOWN, BLINK = 0x0100, 0x0101
A_ENABLE, B_ENABLE, C_ENABLE = 0x0110, 0x0111, 0x0112
A_VALUE, B_VALUE, C_VALUE = 0x0113, 0x0114, 0x0115
A_PINS, B_PINS, C_PINS = 0x0116, 0x0117, 0x0118
C_HIGH, FLAG = 0x0119, 0x0120
# Port registers.
A_LATCH, B_LATCH, C_LATCH = 0x7F96, 0x7F97, 0x7F98
A_PIN_STATES, B_PIN_STATES, C_PIN_STATES = 0x7F99, 0x7F9A, 0x7F9B
A_OE, B_OE, C_OE = 0x7F9C, 0x7F9D, 0x7F9E

PIN_4 = 0x10
FIRST_FLIP = 3        # the Timer 1 interrupt that first drives pin 4 high
FLIP_EVERY = 51       # interrupts from one flip to the next
TIMER_COUNTS = 7968   # counts from a reload to the next overflow
RELOAD_COUNT = 224    # the 13-bit count that TH1 = 0x07, TL1 = 0xC0 start


def start(name, fill=0x00, before_load=()):
    """A session with the image put into RAM that held `fill`, after the
    (address, bytes) writes of `before_load`; the load is checked."""
    session = Session(fill)
    for address, data in before_load:
        session.write(address, data)
    if name in images.FLAT:
        session.load_flat(images.resource(name))
    else:
        session.load_hex(images.resource_path(name))
    expected = images.memory(name)
    last = max(expected)
    session.loaded = (session.xram(0, last), expected)
    return session


def check_loaded(test, session):
    dump, expected = session.loaded
    loaded = dump.value
    for address, value in expected.items():
        if loaded[address] != value:
            test.fail(f"s51 holds {loaded[address]:02X} at 0x{address:04X} after the load, "
                      f"not {value:02X}")


class Entry:
    """What the simulator showed at one Timer 1 interrupt entry."""


def trace_interrupts(session, symbols, count, actions=None):
    """Stops at the first `count` Timer 1 interrupt entries and after each reload.
    `actions` maps an entry number to (address, value) host writes made there,
    before that interrupt's routine runs. Returns the entries, first one first."""
    session.breakpoint(symbols["timer1_isr"])
    session.breakpoint(symbols["timer1_countdown"])
    entries = []
    for number in range(1, count + 1):
        entry = Entry()
        entry.number = number
        entry.stop = session.advance()
        entry.clocks = session.clocks()
        entry.state = session.values(
            f"xram[{A_LATCH:#x}]", f"xram[{A_VALUE:#x}]", f"xram[{COUNTDOWN:#x}]",
            f"xram[{BLINK:#x}]", f"xram[{A_OE:#x}]", f"xram[{B_OE:#x}]",
            f"xram[{C_OE:#x}]", "TH1", "TL1", "ACC", "DPH", "DPL", "PSW")
        entry.reload_stop = session.advance()
        entry.reload_clocks = session.clocks()
        entry.reload_state = session.values(
            "TH1", "TL1", "TMOD", "PSW", "SP", "iram[SP-3]", "iram[SP-2]", "iram[SP-1]", "iram[SP]")
        for address, value in (actions or {}).get(number, ()):
            session.write(address, [value])
        entries.append(entry)
    session.run()
    for entry in entries:
        entry.clocks, entry.reload_clocks = entry.clocks.value, entry.reload_clocks.value
        (entry.latch, entry.value, entry.countdown, entry.blink, entry.a_oe, entry.b_oe,
         entry.c_oe, th1, tl1, *entry.context) = entry.state.value
        entry.count = th1 << 5 | tl1 & 0x1F
        (entry.reload_th1, entry.reload_tl1, entry.tmod, entry.psw, entry.sp,
         *entry.stack) = entry.reload_state.value
        entry.level = bool(entry.latch & PIN_4)
    return entries


def assert_same_sequence(test, actual, expected, legend):
    """Compares two lists and names the first element in which they differ."""
    for index, (got, want) in enumerate(zip(actual, expected)):
        if got != want:
            test.fail(f"{legend}: element {index} is {got}, expected {want}")
    test.assertEqual(len(actual), len(expected), legend)


def stops_at(test, stop, address, what):
    result = stop.value
    test.assertEqual((result.kind, result.pc), ("breakpoint", address),
                     f"{what}: expected the breakpoint at 0x{address:04X}, got {result}")


class BlinkUntouched(unittest.TestCase):
    """With the mailbox left alone: pins 4 and 5 of port A driven, pin 4 low,
    high on the third interrupt and flipping on every 51st; ports B and C inputs."""

    INTERRUPTS = 3 * FLIP_EVERY + 10

    def run_image(self, name):
        symbols = images.symbols(name)
        # RAM held 0xA5 before the load, the mailbox aside for B6INT, which does
        # not set it: so the port registers only reach their values by the image.
        before = [] if name in images.FLAT else [(0x0100, bytes(0x20))]
        session = start(name, fill=0xA5, before_load=before)
        entries = trace_interrupts(session, symbols, self.INTERRUPTS)
        check_loaded(self, session)

        flips = {FIRST_FLIP + k * FLIP_EVERY for k in range(5)}
        for entry in entries:
            stops_at(self, entry.stop, symbols["timer1_isr"], f"entry {entry.number}")
            stops_at(self, entry.reload_stop, symbols["timer1_countdown"],
                     f"reload {entry.number}")
        self.assertEqual(entries[0].blink, 0x00, "the first interrupt comes before 0x0101 is set")
        self.assertEqual(entries[0].latch, 0x00)
        # Entry n shows the state after interrupt n - 1.
        actual, expected = [], []
        for entry in entries[1:]:
            after = entry.number - 1
            high = sum(1 for f in flips if f <= after) % 2 == 1
            actual.append((after, entry.latch, entry.value, entry.countdown,
                           entry.a_oe, entry.b_oe, entry.c_oe))
            latch = PIN_4 if high else 0x00
            expected.append((after, latch, latch, countdown_after(after), 0x30, 0x00, 0x00))
        assert_same_sequence(
            self, actual, expected,
            "(interrupt, port A latch, 0x0113, countdown, enables of A, B, C)")

    def test_blinkpa4(self):
        self.run_image("BLINKPA4")

    def test_check(self):
        self.run_image("CHECK")

    def test_b6int(self):
        self.run_image("B6INT")


def countdown_after(interrupt):
    """0x0100 after the given interrupt of an untouched image: the start-up sets
    1 after the first, the second counts it to 0, the third flips and reloads."""
    if interrupt < FIRST_FLIP:
        return 2 - interrupt
    return 50 - (interrupt - FIRST_FLIP) % FLIP_EVERY


class TimerPeriod(unittest.TestCase):
    """Timer 1 runs in mode 0 (TMOD never written) from the reload 0x07/0xC0:
    overflows come 7968 counts plus the reload latency apart, the latency being the
    counts from an overflow until the reload in the routine takes effect."""

    def test_period(self):
        name = "CHECK"
        symbols = images.symbols(name)
        session = start(name)
        entries = trace_interrupts(session, symbols, 60)
        check_loaded(self, session)
        self.assertTrue(RELOAD_COUNT < entries[0].count <= RELOAD_COUNT + 8,
                        "the first interrupt is made pending by setting TF1 and comes "
                        "a few counts after the timer starts, not from an overflow")
        for entry in entries:
            self.assertEqual(entry.clocks % CLOCKS_PER_CYCLE, 0)
            self.assertEqual(entry.tmod, 0x00, "TMOD stays at its reset value")
            self.assertEqual(entry.reload_th1, 0x07)
            self.assertEqual(entry.reload_tl1 & 0xE0, 0xC0, "TL1 reloaded with 0xC0")
        latencies = []
        for this, following in zip(entries[1:], entries[2:]):
            overflow = this.clocks // CLOCKS_PER_CYCLE - this.count
            reload = this.reload_clocks // CLOCKS_PER_CYCLE - (
                (this.reload_th1 << 5 | this.reload_tl1 & 0x1F) - RELOAD_COUNT)
            latency = reload - overflow
            next_overflow = following.clocks // CLOCKS_PER_CYCLE - following.count
            with self.subTest(interrupt=this.number):
                self.assertEqual(next_overflow - overflow, TIMER_COUNTS + latency)
                # Vectoring (at most a few cycles) plus four pushes and three moves.
                self.assertTrue(10 <= latency <= 24, f"latency {latency}")
            latencies.append(latency)
        print(f"Timer 1: {TIMER_COUNTS} counts + reload latency {sorted(set(latencies))}")

    def test_routine_frame(self):
        """The routine pushes ACC, DPH, DPL and PSW in this order, works in
        register bank 3 and reloads TL1 with 0xC0, then TH1 with 0x07. The timer
        is held during the reload so that the values read are the values written."""
        name = "BLINKPA4"
        symbols = images.symbols(name)
        session = start(name)
        entries = trace_interrupts(session, symbols, 8)
        session = start(name)
        session.breakpoint(symbols["timer1_isr"])
        reloads = []
        for _ in range(4):
            session.advance()
            session.assign("TCON=TCON&0xbf")
            for _ in range(5):
                session.step()
            reload = [session.values("TH1", "TL1")]
            for _ in range(2):
                session.step()
                reload.append(session.values("TH1", "TL1"))
            session.assign("TCON=TCON|0x40")
            reloads.append(reload)
        session.run()
        for entry in entries[1:]:
            with self.subTest(interrupt=entry.number):
                self.assertEqual(entry.stack, entry.context)
                self.assertEqual(entry.psw, 0x18)
                self.assertEqual(entry.sp, 0x1F + 2 + 4, "one frame on a stack from 0x20")
        for reload in reloads:
            (th1, tl1), after_tl1, after_th1 = (values.value for values in reload)
            self.assertEqual(after_tl1, [th1, 0xC0])
            self.assertEqual(after_th1, [0x07, 0xC0])


class HostWrites(unittest.TestCase):
    """Mailbox writes by the host between interrupts."""

    def test_blink_enable_freezes_and_resumes(self):
        for name in ("BLINKPA4", "B6INT"):
            with self.subTest(image=name):
                symbols = images.symbols(name)
                session = start(name)
                # At entry 10 the countdown holds 44; blinking stops before the
                # 10th interrupt and resumes (any non-zero value) before the 30th.
                entries = trace_interrupts(session, symbols, 80, {
                    10: [(BLINK, 0x00)], 30: [(BLINK, 0x80)]})
                frozen = entries[9]
                self.assertEqual(frozen.countdown, 44)
                self.assertTrue(frozen.level)
                for entry in entries[10:30]:
                    self.assertEqual((entry.countdown, entry.latch), (44, frozen.latch),
                                     f"frozen at entry {entry.number}")
                # Resumed from 44: the 45th interrupt from the 30th flips, the 74th.
                for entry in entries[30:74]:
                    self.assertEqual(entry.countdown, 44 - (entry.number - 30))
                    self.assertTrue(entry.level)
                self.assertFalse(entries[74].level)
                self.assertEqual(entries[74].countdown, 50)

    def test_countdown_write_sets_next_flip(self):
        """A value c written to 0x0100 brings the next flip on the (c + 1)-th
        interrupt, and that flip reloads 50."""
        for c in (0, 1, 7, 50, 200):
            with self.subTest(c=c):
                name = "CHECK"
                symbols = images.symbols(name)
                session = start(name)
                # Written at entry 5, before the 5th interrupt: that one is the first.
                entries = trace_interrupts(session, symbols, 5 + c + FLIP_EVERY + 2,
                                           {5: [(COUNTDOWN, c)]})
                flip = 5 + c
                levels = [entry.level for entry in entries]
                # entries[n] shows the state after interrupt n.
                self.assertTrue(all(levels[5:flip]), "no flip before the (c + 1)-th")
                self.assertFalse(levels[flip], "flip on the (c + 1)-th")
                self.assertEqual(entries[flip].countdown, 50)
                self.assertFalse(any(levels[flip:flip + FLIP_EVERY]))
                self.assertTrue(levels[flip + FLIP_EVERY], "then every 51st again")

    def test_port_a_value_write(self):
        """A host write to 0x0113 sets the whole port A latch, and the blink goes on
        from the written bit 4."""
        for written in (0xC5, 0x3A):
            with self.subTest(written=hex(written)):
                name = "BLINKPA4"
                symbols = images.symbols(name)
                session = start(name)
                entries = trace_interrupts(session, symbols, 57, {5: [(A_VALUE, written)]})
                for entry in entries[5:54]:
                    self.assertEqual((entry.latch, entry.value), (written, written),
                                     f"entry {entry.number}")
                flipped = written ^ PIN_4
                self.assertEqual((entries[54].latch, entries[54].value), (flipped, flipped))


class LoopPass(unittest.TestCase):
    """One pass of the main loop, watched access by access."""

    SOURCES = (C_HIGH, A_ENABLE, B_ENABLE, C_ENABLE, A_VALUE, B_VALUE, C_VALUE,
               A_PIN_STATES, B_PIN_STATES, C_PIN_STATES)
    TARGETS = (A_LATCH, B_LATCH, C_LATCH, A_OE, B_OE, C_OE, A_PINS, B_PINS, C_PINS)
    MAILBOX = {A_ENABLE: 0x31, B_ENABLE: 0x42, C_ENABLE: 0x0F, A_VALUE: 0x64,
               B_VALUE: 0x75, C_VALUE: 0x05}
    PIN_STATES = {A_PIN_STATES: 0x5A, B_PIN_STATES: 0xC3, C_PIN_STATES: 0x81}

    def passes(self, name, plan):
        """Runs one full pass per (value of 0x0119, expected accesses) in `plan`;
        returns, per pass, the accesses of the main routine and the registers
        afterwards. A pass is scripted as one stop per expected access and one at
        the loop start, so a pass that differs fails here."""
        symbols = images.symbols(name)
        session = start(name)
        session.breakpoint(symbols["main_loop"])
        first = [session.advance(), session.advance()]
        # Host writes: blinking off so that no flip interferes, the mailbox,
        # and pin states.
        session.write(BLINK, [0])
        for address, value in {**self.MAILBOX, **self.PIN_STATES}.items():
            session.write(address, [value])
        for address in self.SOURCES:
            session.watch("r", address)
        for address in self.TARGETS:
            session.watch("w", address)
        results = []
        for override, expected in plan:
            session.write(C_HIGH, [override])
            session.write(A_PINS, [0xEE, 0xEE, 0xEE])  # stale: the pass overwrites them
            session.write(C_OE, [0x00])
            session.write(C_LATCH, [0x00])
            stops = [session.advance() for _ in range(len(expected) + 1)]
            registers = session.values(*(f"xram[{a:#x}]" for a in (
                C_OE, C_LATCH, A_OE, B_OE, A_LATCH, B_LATCH, A_PINS, B_PINS, C_PINS)))
            results.append((stops, registers))
        session.run()
        check_loaded(self, session)
        for stop in first:
            stops_at(self, stop, symbols["main_loop"], "loop start")
        main_code = range(symbols["main"], symbols["timer1_isr"])
        passes = []
        for stops, registers in results:
            stops_at(self, stops[-1], symbols["main_loop"], "end of the pass")
            accesses = []
            for stop in stops[:-1]:
                stop = stop.value
                self.assertEqual(stop.kind, "event", str(stop))
                accesses += [(kind[0], address) for kind, _, address, pc in stop.events
                             if pc in main_code]
            passes.append((accesses, registers.value))
        return passes

    def expected_tail(self):
        return [("r", A_ENABLE), ("w", A_OE), ("r", B_ENABLE), ("w", B_OE),
                ("r", A_VALUE), ("w", A_LATCH), ("r", B_VALUE), ("w", B_LATCH),
                ("r", A_PIN_STATES), ("w", A_PINS), ("r", B_PIN_STATES), ("w", B_PINS),
                ("r", C_PIN_STATES), ("w", C_PINS)]

    def test_port_c_override(self):
        """CHECK and B6INT: 0x0119 non-zero drives port C high whatever 0x0112 and
        0x0115 hold, and the next pass after it returns to 0x00 restores them."""
        forced = [("r", C_HIGH), ("w", C_OE), ("w", C_LATCH)] + self.expected_tail()
        normal = [("r", C_HIGH), ("r", C_ENABLE), ("w", C_OE),
                  ("r", C_VALUE), ("w", C_LATCH)] + self.expected_tail()
        overrides = (0x01, 0x00, 0x80, 0xFF, 0x00)
        plan = [(value, forced if value else normal) for value in overrides]
        common = [0x31, 0x42, 0x64, 0x75, 0x5A, 0xC3, 0x81]
        for name in ("CHECK", "B6INT"):
            for (value, expected), (accesses, registers) in zip(plan, self.passes(name, plan)):
                with self.subTest(image=name, override=hex(value)):
                    self.assertEqual(accesses, expected)
                    self.assertEqual(registers, ([0xFF, 0xFF] if value else [0x0F, 0x05]) + common)

    def test_blinkpa4_ignores_override(self):
        expected = [
            ("r", A_ENABLE), ("w", A_OE), ("r", B_ENABLE), ("w", B_OE),
            ("r", C_ENABLE), ("w", C_OE), ("r", A_VALUE), ("w", A_LATCH),
            ("r", B_VALUE), ("w", B_LATCH), ("r", C_VALUE), ("w", C_LATCH),
            ("r", A_PIN_STATES), ("w", A_PINS), ("r", B_PIN_STATES), ("w", B_PINS),
            ("r", C_PIN_STATES), ("w", C_PINS)]
        for (accesses, registers) in self.passes("BLINKPA4", [(0xFF, expected), (0x00, expected)]):
            self.assertEqual(accesses, expected)
            self.assertEqual(registers, [0x0F, 0x05, 0x31, 0x42, 0x64, 0x75, 0x5A, 0xC3, 0x81])


class StartUp(unittest.TestCase):
    """Reset to the main loop: the start-up routine and the initialisation, every
    register write in its order."""

    # SFR fields watched from the main routine's first instruction to the first
    # Timer 1 interrupt: (name, expression). Changes outside the expected steps
    # fail, so the remaining bits of each register are watched as well.
    FIELDS = (("EA", "(IE>>7)&1"), ("ET1", "(IE>>3)&1"), ("IE rest", "IE&0x77"),
              ("E8.0", "sfr[0xe8]&1"), ("E8 rest", "sfr[0xe8]&0xfe"), ("T2CON", "T2CON"),
              ("TF1", "(TCON>>7)&1"), ("TR1", "(TCON>>6)&1"), ("TR0", "(TCON>>4)&1"),
              ("TCON rest", "TCON&0x2f"), ("P1.2", "(P1>>2)&1"), ("P1 rest", "P1&0xfb"),
              ("TMOD", "TMOD"), ("TH1", "TH1"), ("TL1", "TL1"))
    # Mailbox bytes and registers that the initialisation writes.
    WRITTEN = (FLAG, 0x7FD6, 0x7FAB, 0x7FD7, 0x7FB1, 0x7FB0, 0x7FB4, 0x7FB5, A_LATCH, A_OE,
               BLINK, COUNTDOWN, 0x7F93, 0x7F94, 0x7F95, A_VALUE, A_ENABLE)
    STEPS = 130

    def expected(self, name):
        flag = [("w", FLAG, 0x00)] if name == "B6INT" else []
        return ([("EA", 0), ("E8.0", 1)] + flag + [
            ("w", 0x7FD6, 0x04), ("w", 0x7FAB, 0x1E), ("w", 0x7FD7, 0x00), ("w", 0x7FB1, 0x00),
            ("w", 0x7FB0, 0x00), ("w", 0x7FB4, 0x00), ("w", 0x7FB5, 0x0A), ("w", A_LATCH, 0x00),
            ("w", A_OE, 0x30), ("T2CON", 0x03), ("TR0", 0), ("P1.2", 0), ("TF1", 0),
            ("TH1", 0x07), ("TL1", 0xC0), ("TF1", 1), ("ET1", 1), ("TR1", 1), ("EA", 1),
            ("interrupt",),
            ("w", BLINK, 0x01), ("w", COUNTDOWN, 0x01), ("w", 0x7F93, 0x00), ("w", 0x7F94, 0x00),
            ("w", 0x7F95, 0x00), ("w", A_VALUE, 0x00), ("w", A_ENABLE, 0x30)])

    def trace(self, name):
        symbols = images.symbols(name)
        session = start(name)
        session.command("fill iram 0 0xff 0xa5")
        # Set what the initialisation clears, so that each of its steps shows.
        session.assign("IE=0x80")
        session.assign("TCON=0x90")
        session.breakpoint(symbols["main"])
        at_main = session.advance()
        registers = session.values("SP", "PSW")
        internal = session.iram(0x00, 0xFF)
        session.clear(symbols["main"])
        for address in self.WRITTEN:
            session.watch("w", address)
        names = [field for field, _ in self.FIELDS]
        snapshots = [session.values(*(e for _, e in self.FIELDS), "ACC")]
        steps = []
        for _ in range(self.STEPS):
            steps.append(session.step())
            snapshots.append(session.values(*(e for _, e in self.FIELDS), "ACC"))
        session.run()
        check_loaded(self, session)
        stops_at(self, at_main, symbols["main"], "start-up")

        events, interrupted = [], False
        main_code = range(symbols["main"], symbols["timer1_isr"])
        before = dict(zip(names, snapshots[0].value))
        for step, snapshot in zip(steps, snapshots[1:]):
            step = step.value
            now = dict(zip(names + ["ACC"], snapshot.value))
            events += [("w", address, now["ACC"]) for kind, _, address, pc in step.events
                       if kind == "write" and pc in main_code]
            if not interrupted:
                # Vectoring clears TF1; from then on the routine and the running
                # timer change the watched registers.
                vectored = step.pc == symbols["timer1_isr"]
                ignored = (("TH1", "TL1") if before["TR1"] else ()) + (("TF1",) if vectored else ())
                events += [(field, now[field]) for field in names
                           if now[field] != before[field] and field not in ignored]
                if vectored:
                    events.append(("interrupt",))
                    interrupted = True
            before = now
            if step.pc == symbols["main_loop"]:
                break
        else:
            self.fail(f"no loop start within {self.STEPS} steps")
        return events, registers.value, internal.value

    def test_initialisation_order(self):
        for name in images.NAMES:
            with self.subTest(image=name):
                events, _, _ = self.trace(name)
                self.assertEqual(events, self.expected(name))

    def test_start_up(self):
        """Internal RAM 0x00-0x7F cleared, the rest untouched, SP 0x1F, bank 0."""
        _, (sp, psw), internal = self.trace("CHECK")
        self.assertEqual((sp, psw), (0x1F, 0x00))
        self.assertEqual(internal[:0x80], bytes(0x80))
        self.assertEqual(internal[0x80:], bytes([0xA5] * 0x80))


class Flag(unittest.TestCase):
    """B6INT: 0x0120 reads 0x00 after start-up and 0x01 once the vector-0x0033
    routine ran. No C52 source raises that vector, so the test does what the core
    would: pushes the return address and jumps there."""

    def test_flag(self):
        name = "B6INT"
        symbols = images.symbols(name)
        loop = symbols["main_loop"]
        session = start(name)
        session.breakpoint(loop)
        reached = [session.advance(), session.advance()]
        before = session.values(f"xram[{FLAG:#x}]", "SP", "ACC", "DPH", "DPL")
        session.assign(f"iram[0x20]={loop & 0xFF:#x}")
        session.assign(f"iram[0x21]={loop >> 8:#x}")
        session.assign("SP=0x21")
        session.set_pc(0x0033)
        session.breakpoint(symbols["int33_isr"])
        entered = session.advance()
        returned = session.advance()
        after = session.values(f"xram[{FLAG:#x}]", "SP", "ACC", "DPH", "DPL")
        session.run()
        check_loaded(self, session)
        for stop in reached + [returned]:
            stops_at(self, stop, loop, "loop start")
        stops_at(self, entered, symbols["int33_isr"], "vector 0x0033")
        flag, sp, *context = before.value
        self.assertEqual(images.memory(name)[FLAG], 0xC2, "the image's own byte at 0x0120")
        self.assertEqual((flag, sp), (0x00, 0x1F))
        self.assertEqual(after.value, [0x01, 0x1F] + context, "flag set, ACC and DPTR kept")


class LoadedMailbox(unittest.TestCase):
    """Mailbox bytes that the initialisation leaves alone: B6INT takes what the
    RAM held, the flat images bring 0x00."""

    def registers_after_start(self, name, mailbox):
        symbols = images.symbols(name)
        session = start(name, fill=0x5C, before_load=[(0x0100, mailbox)])
        session.breakpoint(symbols["main_loop"])
        session.advance()
        session.advance()
        registers = session.values(*(f"xram[{a:#x}]" for a in (B_OE, C_OE, B_LATCH, C_LATCH)))
        kept = session.xram(0x0100, 0x011F)
        session.run()
        check_loaded(self, session)
        return registers.value, kept.value

    def test_kept_or_cleared(self):
        untouched = [*range(0x0102, 0x0110), B_ENABLE, C_ENABLE, B_VALUE, C_VALUE,
                     *range(C_HIGH, 0x0120)]
        mailbox = bytearray([0x5C] * 0x20)
        mailbox[B_ENABLE - 0x100], mailbox[C_ENABLE - 0x100] = 0x0F, 0xF0
        mailbox[B_VALUE - 0x100], mailbox[C_VALUE - 0x100] = 0x05, 0x50
        for name, override, expected in (
                ("B6INT", 0x00, [0x0F, 0xF0, 0x05, 0x50]),
                ("B6INT", 0x5C, [0x0F, 0xFF, 0x05, 0xFF]),
                ("CHECK", 0x5C, [0x00, 0x00, 0x00, 0x00])):
            with self.subTest(image=name, override=hex(override)):
                mailbox[C_HIGH - 0x100] = override
                registers, kept = self.registers_after_start(name, bytes(mailbox))
                self.assertEqual(registers, expected)
                for address in untouched:
                    held = mailbox[address - 0x100] if name == "B6INT" else 0x00
                    self.assertEqual(kept[address - 0x100], held, f"0x{address:04X}")


if __name__ == "__main__":
    unittest.main(argv=sys.argv, verbosity=2)
