#!/usr/bin/env python3
"""Turns the form description (a Qt Designer .ui file) into a C++ header for the Win32 window:
a struct with one HWND per control, named as in the form, the form's own rectangle and caption,
and a table of the controls in document order (parents before their children). It fails on a
widget class it cannot map rather than leave a control out, and on tab stops listed in another
order than the document's (Win32 tabs through controls in the order they were created).

Usage: make_form.py FORM.ui OUTPUT.h
"""

import sys
import xml.etree.ElementTree as ElementTree

KINDS = {
    "QGroupBox": "kGroupBox",
    "QLabel": "kLabel",
    "QLineEdit": "kEdit",
    "QTableWidget": "kGrid",
}
TEXT_PROPERTIES = ("title", "text", "windowTitle")


def fail(message):
    sys.exit(f"make_form.py: {message}")


def prop(widget, name):
    return widget.find(f"./property[@name='{name}']")


def rect(widget):
    geometry = prop(widget, "geometry")
    if geometry is None:
        fail(f"{widget.get('name')} has no geometry")
    box = geometry.find("rect")
    return [int(box.find(field).text) for field in ("x", "y", "width", "height")]


def text(widget):
    for name in TEXT_PROPERTIES:
        found = prop(widget, name)
        if found is not None:
            return found.find("string").text or ""
    return ""


def number(widget, name):
    found = prop(widget, name)
    return int(found.find("number").text) if found is not None else 0


def wide_literal(value):
    """A wide string literal; every character beyond printable ASCII as a \\x escape."""
    out = []
    for ch in value:
        if ch in '"\\':
            out.append("\\" + ch)
        elif " " <= ch <= "~":
            out.append(ch)
        else:
            out.append(f'\\x{ord(ch):04X}""')
    return 'L"' + "".join(out) + '"'


def main():
    if len(sys.argv) != 3:
        fail("usage: make_form.py FORM.ui OUTPUT.h")
    root = ElementTree.parse(sys.argv[1]).getroot()
    class_name = root.findtext("class")
    form = root.find("widget")
    tab_stops = [stop.text for stop in root.findall("./tabstops/tabstop")]

    controls = []  # (name, parent or None, kind, rect, text, rows)

    def visit(widget, parent):
        for child in widget.findall("widget"):
            kind = KINDS.get(child.get("class"))
            if kind is None:
                fail(f"no Win32 control for {child.get('class')} ({child.get('name')})")
            controls.append((child.get("name"), parent, kind, rect(child), text(child),
                             number(child, "rowCount")))
            visit(child, child.get("name"))

    visit(form, None)
    names = [control[0] for control in controls]
    for stop in tab_stops:
        if stop not in names:
            fail(f"tab stop {stop} names no control")
    if [name for name in names if name in tab_stops] != tab_stops:
        fail("the tab stops are not in document order")

    structure = f"{class_name}Controls"
    lines = [
        f"// Generated from {sys.argv[1].rsplit('/', 1)[-1]} by make_form.py; edits are lost.",
        "#pragma once",
        "",
        '#include "form_description.h"',
        "",
        f"struct {structure} {{",
        *[f"  HWND {name} = nullptr;" for name in names],
        "};",
        "",
        f"inline constexpr FormDescription k{class_name}Form{{",
        f"    {wide_literal(class_name)}, {wide_literal(text(form))},"
        f" {{{', '.join(map(str, rect(form)))}}}}};",
        "",
        f"inline constexpr ControlDescription<{structure}> k{class_name}Controls[] = {{",
    ]
    for name, parent, kind, box, caption, rows in controls:
        parent_member = f"&{structure}::{parent}" if parent else "nullptr"
        tab_stop = "true" if name in tab_stops else "false"
        lines.append(
            f"    {{&{structure}::{name}, {parent_member}, ControlKind::{kind},"
            f" {{{', '.join(map(str, box))}}}, {wide_literal(caption)}, {rows}, {tab_stop}}},")
    lines.append("};")

    with open(sys.argv[2], "w", encoding="utf-8") as output:
        output.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
