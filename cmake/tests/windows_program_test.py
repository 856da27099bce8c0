"""Reads what a built Windows program says about itself back with pefile, a PE reader of its
own: the application manifest (resource 1 of type RT_MANIFEST, language-neutral) and the version
block (German, 1031, code page 1252). The manifest must name the program and its version, run it
as the invoking user, list the Windows versions it is made for, state long-path awareness as
given, and claim no DPI awareness and no code page.

Usage: /usr/bin/python3 windows_program_test.py EXE VERSION LONG_PATH_AWARE DESCRIPTION
       (VERSION with four numbers; LONG_PATH_AWARE true or false)
"""

import os
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

RT_MANIFEST, RT_VERSION = 24, 16
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
WINDOWS_7_TO_11 = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}


class Program(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.exe, cls.version, cls.long_path_aware, cls.description = sys.argv[1:5]
        cls.program = os.path.splitext(os.path.basename(cls.exe))[0]
        cls.pe = pefile.PE(cls.exe)
        # type -> [(name, language, bytes)]
        cls.found = {}
        for kind in cls.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    data = language.data.struct
                    cls.found.setdefault(kind.id, []).append(
                        (name.id, language.id, cls.pe.get_data(data.OffsetToData, data.Size)))

    def manifest(self):
        manifests = self.found.get(RT_MANIFEST, [])
        self.assertEqual([(name, language) for name, language, _ in manifests], [(1, 0)])
        return ElementTree.fromstring(manifests[0][2])

    def test_manifest_names_the_program_and_its_version(self):
        root = self.manifest()
        self.assertEqual(root.tag, ASM_V1 + "assembly")
        identity = root.find(ASM_V1 + "assemblyIdentity")
        self.assertEqual(identity.attrib, {
            "type": "win32", "name": f"Korvo.BenchTools.{self.program}",
            "version": self.version, "processorArchitecture": "amd64"})

    def test_manifest_runs_as_the_invoking_user(self):
        levels = self.manifest().findall(f".//{ASM_V3}requestedExecutionLevel")
        self.assertEqual([level.attrib for level in levels],
                         [{"level": "asInvoker", "uiAccess": "false"}])

    def test_manifest_lists_windows_7_to_11(self):
        entries = self.manifest().iter(COMPATIBILITY + "supportedOS")
        self.assertEqual(sorted(entry.attrib["Id"] for entry in entries), sorted(WINDOWS_7_TO_11))

    def test_manifest_states_long_path_awareness_and_nothing_else(self):
        settings = self.manifest().findall(f"{ASM_V3}application/{ASM_V3}windowsSettings/*")
        self.assertEqual([(setting.tag, setting.text) for setting in settings],
                         [(SETTINGS_2016 + "longPathAware", self.long_path_aware)])
        # No dpiAware, dpiAwareness, activeCodePage or the like anywhere else either.
        names = {element.tag.split("}")[-1] for element in self.manifest().iter()}
        self.assertEqual(names, {
            "assembly", "assemblyIdentity", "trustInfo", "security", "requestedPrivileges",
            "requestedExecutionLevel", "compatibility", "application", "supportedOS",
            "windowsSettings", "longPathAware"})

    def test_version_block(self):
        self.assertEqual([(name, language) for name, language, _ in self.found[RT_VERSION]],
                         [(1, 1031)])
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        numbers = tuple(int(number) for number in self.version.split("."))
        for high, low in ((fixed.FileVersionMS, fixed.FileVersionLS),
                          (fixed.ProductVersionMS, fixed.ProductVersionLS)):
            self.assertEqual((high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF), numbers)
        tables = [table for info in self.pe.FileInfo[0] if info.Key == b"StringFileInfo"
                  for table in info.StringTable]
        self.assertEqual([table.LangID for table in tables], [b"040704E4"])
        version = self.version.encode()
        name = self.program.encode()
        self.assertEqual(tables[0].entries, {
            b"CompanyName": b"Korvo bench tools",
            b"FileDescription": self.description.encode(),
            b"FileVersion": version, b"ProductVersion": version,
            b"InternalName": name, b"OriginalFilename": name + b".exe", b"ProductName": name})
        translations = [var.entry for info in self.pe.FileInfo[0] if info.Key == b"VarFileInfo"
                        for var in info.Var]
        self.assertEqual(translations, [{b"Translation": "0x0407 0x04e4"}])

    def test_no_link_time_in_the_header(self):
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
