"""Reads the resources of the built wiremon.exe back with pefile, a PE reader of its own, and
checks them against their sources: the firmware images (type "FILE" by name), the form
description "TFORM1" and the icon group "MAINICON" against wiremon.ico; all in German (1031).
Also checks that the program is a GUI program that imports only Windows' DLLs. The version block
and the manifest are cmake/tests/windows_program_test.py's.

Usage: /usr/bin/python3 resources_test.py WIREMON_EXE FIRMWARE_DIR FORM_UI ICON_FILE
"""

import os
import struct
import sys
import unittest

import pefile

GERMAN = 1031
RT_ICON, RT_RCDATA, RT_GROUP_ICON = 3, 10, 14


def entry_key(entry):
    return str(entry.name) if entry.name is not None else entry.id


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe, cls.firmware, cls.form, cls.icon = sys.argv[1:5]
        cls.pe = pefile.PE(cls.exe)
        # (type, name, language) -> bytes
        cls.found = {}
        for kind in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    data = language.data.struct
                    cls.found[(entry_key(kind), entry_key(name), language.id)] = (
                        cls.pe.get_data(data.OffsetToData, data.Size))

    def resource(self, kind, name):
        matches = {key: data for key, data in self.found.items() if key[:2] == (kind, name)}
        self.assertEqual([key[2] for key in matches], [GERMAN], f"{kind}/{name} languages")
        return next(iter(matches.values()))

    def test_firmware_images_are_the_built_files(self):
        names = os.environ.get("FIRMWARE_IMAGE_NAMES", "").split()
        self.assertTrue(names, "FIRMWARE_IMAGE_NAMES lists no image")
        for name in names:
            with self.subTest(name=name), open(f"{self.firmware}/{name}", "rb") as image:
                self.assertEqual(self.resource("FILE", name), image.read())

    def test_form_description(self):
        with open(self.form, "rb") as form:
            self.assertEqual(self.resource(RT_RCDATA, "TFORM1"), form.read())

    def test_icon_group_holds_the_icon_file(self):
        group = self.resource(RT_GROUP_ICON, "MAINICON")
        _, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((kind, count), (1, 1))
        width, height, colours, _, _, _, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
        self.assertEqual((width, height, colours), (32, 32, 16))
        with open(self.icon, "rb") as icon_file:
            icon = icon_file.read()
        _, _, file_count = struct.unpack_from("<HHH", icon)
        self.assertEqual(file_count, 1)
        file_size, offset = struct.unpack_from("<II", icon, 6 + 8)
        self.assertEqual(size, file_size)
        self.assertEqual(self.resource(RT_ICON, icon_id), icon[offset:offset + file_size])

    def test_gui_program_that_needs_only_windows_dlls(self):
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem,
                         pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        dlls = {entry.dll.decode().lower() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        # shell32 splits the command line into arguments.
        self.assertLessEqual(dlls, {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll",
                                    "shell32.dll"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
