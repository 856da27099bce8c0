#!/usr/bin/env python3
"""Turns the form description (a Qt Designer .ui file) into C++ headers for the front ends.

make_form.py layout FORM.ui OUTPUT.h
    What both front ends read beyond what uic gives the Qt window: the form's outer rectangle,
    its font (the form's dynamic properties fontFamily and fontPixelSize) and, for each grid, its
    rows, row height (the vertical header's default section size), the line below each row (the
    grid's dynamic property gridLineWidth) and column width (the horizontal header's default
    section size), and the caption of each row: the text of the label of the same parent whose top
    is the row's top, "" for a row without one; for each edit, its caption: the text of the
    one label of the same parent above it at its left edge. Named k<class>Layout,
    k<grid>Layout, k<grid>RowCaptions and k<edit>Caption. For a grid with the dynamic property
    watchGeometry, its layout for a watch list, k<grid>WatchLayout: that rectangle, the columns
    of watchColumnCaptions (a string list) and watchColumnWidths (numbers separated by spaces),
    and watchChangedColor.

make_form.py win32 FORM.ui OUTPUT.h
    The Win32 window: a struct with one HWND per control, named as in the form, the form's class
    name and caption, and a table of the controls in document order (parents before their
    children). It includes the layout header, which it expects beside it as <FORM>_layout.h.

It fails on anything it cannot map rather than leave it out: a widget class without a Win32
control, a missing layout value, tab stops listed in another order than the document's (Win32
tabs through controls in the order they were created).
"""

import os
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


def number(widget, name, element="property"):
    found = widget.find(f"./{element}[@name='{name}']/number")
    if found is None:
        fail(f"{widget.get('name')} has no {element} {name}")
    return int(found.text)


def string(widget, name):
    found = widget.find(f"./property[@name='{name}']/string")
    if found is None or not found.text:
        fail(f"{widget.get('name')} has no property {name}")
    return found.text


def narrow_literal(value):
    """A UTF-8 string literal; every byte beyond printable ASCII as a \\x escape."""
    out = []
    for byte in value.encode("utf-8"):
        ch = chr(byte)
        if ch in '"\\':
            out.append("\\" + ch)
        elif " " <= ch <= "~":
            out.append(ch)
        else:
            out.append(f'\\x{byte:02X}""')
    return '"' + "".join(out) + '"'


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


def numbers(values):
    return ", ".join(map(str, values))


def widgets(form):
    """(widget, parent name or None) for every control, in document order."""
    found = []

    def visit(widget, parent):
        for child in widget.findall("widget"):
            found.append((child, parent))
            visit(child, child.get("name"))

    visit(form, None)
    return found


def row_captions(grid, parent, controls, rows, row_height):
    """The texts of the labels beside the grid's rows, by row; "" where no label stands."""
    top = rect(grid)[1]
    captions = [""] * rows
    for widget, widget_parent in controls:
        if widget.get("class") != "QLabel" or widget_parent != parent:
            continue
        row, offset = divmod(rect(widget)[1] - top, row_height)
        if offset == 0 and 0 <= row < rows:
            if captions[row]:
                fail(f"two labels beside row {row} of {grid.get('name')}")
            captions[row] = text(widget)
    return captions


def edit_caption(edit, parent, controls):
    """The text of the one label of the same parent above the edit at its left edge."""
    left, top = rect(edit)[:2]
    above = [text(widget) for widget, widget_parent in controls
             if widget.get("class") == "QLabel" and widget_parent == parent
             and rect(widget)[0] == left and sum(rect(widget)[1::2]) <= top]
    if len(above) != 1:
        fail(f"{edit.get('name')} has {len(above)} labels above it at its left edge, not one")
    return above[0]


def layout_header(source, class_name, form, controls):
    lines = [
        f"// Generated from {source} by make_form.py; edits are lost.",
        "#pragma once",
        "",
        '#include "form_layout.h"',
        "",
        f"inline constexpr wiremon::FormLayout k{class_name}Layout{{",
        f"    {{{numbers(rect(form))}}}, {narrow_literal(string(form, 'fontFamily'))},"
        f" {number(form, 'fontPixelSize')}}};",
    ]
    for widget, parent in controls:
        if widget.get("class") == "QLineEdit":
            lines.append(f"inline constexpr std::string_view k{widget.get('name')}Caption = "
                         f"{narrow_literal(edit_caption(widget, parent, controls))};")
        if widget.get("class") != "QTableWidget":
            continue
        metrics = (number(widget, "rowCount"),
                   number(widget, "verticalHeaderDefaultSectionSize", "attribute"),
                   number(widget, "gridLineWidth"),
                   number(widget, "horizontalHeaderDefaultSectionSize", "attribute"))
        if metrics[2] >= metrics[1]:
            fail(f"{widget.get('name')}: the line below a row is not shorter than the row")
        lines.append(f"inline constexpr wiremon::GridLayout k{widget.get('name')}Layout"
                     f"{{{numbers(metrics)}}};")
        captions = row_captions(widget, parent, controls, metrics[0], metrics[1])
        lines.append(f"inline constexpr std::string_view k{widget.get('name')}RowCaptions"
                     f"[{metrics[0]}] = {{{', '.join(map(narrow_literal, captions))}}};")
        if prop(widget, "watchGeometry") is not None:
            lines.append(watch_layout(widget))
    return lines


def watch_layout(grid):
    """The grid's layout for a watch list, from its watch properties."""
    name = grid.get("name")
    box = prop(grid, "watchGeometry").find("rect")
    if box is None:
        fail(f"{name}: watchGeometry is no rectangle")
    place = [int(box.find(field).text) for field in ("x", "y", "width", "height")]
    captions = [item.text or "" for item in grid.findall(
        "./property[@name='watchColumnCaptions']/stringlist/string")]
    widths = string(grid, "watchColumnWidths").split()
    if len(captions) != 3 or len(widths) != 3 or not all(w.isdigit() for w in widths):
        fail(f"{name}: a watch list needs three column captions and three widths")
    color = grid.find("./property[@name='watchChangedColor']/color")
    if color is None:
        fail(f"{name} has no property watchChangedColor")
    rgb = [int(color.find(part).text) for part in ("red", "green", "blue")]
    columns = ", ".join(f"{{{narrow_literal(c)}, {w}}}" for c, w in zip(captions, widths))
    return (f"inline constexpr wiremon::WatchGridLayout k{name}WatchLayout{{"
            f"{{{numbers(place)}}}, {{{columns}}}, 0x{rgb[0]:02X}{rgb[1]:02X}{rgb[2]:02X}}};")


def win32_header(source, class_name, form, controls, tab_stops):
    names = [widget.get("name") for widget, _ in controls]
    for stop in tab_stops:
        if stop not in names:
            fail(f"tab stop {stop} names no control")
    if [name for name in names if name in tab_stops] != tab_stops:
        fail("the tab stops are not in document order")

    structure = f"{class_name}Controls"
    lines = [
        f"// Generated from {source} by make_form.py; edits are lost.",
        "#pragma once",
        "",
        f'#include "{os.path.splitext(source)[0]}_layout.h"',
        '#include "form_description.h"',
        "",
        f"struct {structure} {{",
        *[f"  HWND {name} = nullptr;" for name in names],
        "};",
        "",
        f"inline constexpr FormDescription k{class_name}Form{{"
        f"{wide_literal(class_name)}, {wide_literal(text(form))}}};",
        "",
        f"inline constexpr ControlDescription<{structure}> k{class_name}Controls[] = {{",
    ]
    for widget, parent in controls:
        name = widget.get("name")
        kind = KINDS.get(widget.get("class"))
        if kind is None:
            fail(f"no Win32 control for {widget.get('class')} ({name})")
        parent_member = f"&{structure}::{parent}" if parent else "nullptr"
        grid = f"&k{name}Layout" if kind == "kGrid" else "nullptr"
        tab_stop = "true" if name in tab_stops else "false"
        lines.append(
            f"    {{&{structure}::{name}, {parent_member}, ControlKind::{kind},"
            f" {{{numbers(rect(widget))}}}, {wide_literal(text(widget))}, {grid}, {tab_stop}}},")
    lines.append("};")
    return lines


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("layout", "win32"):
        fail("usage: make_form.py layout|win32 FORM.ui OUTPUT.h")
    kind, path, output_path = sys.argv[1:]
    root = ElementTree.parse(path).getroot()
    class_name = root.findtext("class")
    form = root.find("widget")
    controls = widgets(form)
    source = os.path.basename(path)
    if kind == "layout":
        lines = layout_header(source, class_name, form, controls)
    else:
        tab_stops = [stop.text for stop in root.findall("./tabstops/tabstop")]
        lines = win32_header(source, class_name, form, controls, tab_stops)
    with open(output_path, "w", encoding="utf-8") as output:
        output.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
