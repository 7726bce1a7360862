"""The GNOME Files extension, run against a stand-in of nautilus-python's
API (python3-nautilus needs a running Nautilus): which items a selection
gets, and that choosing one starts the program with the names as separate
arguments after "--", through no shell.

Usage: test_nautilus_extension.py EXTENSION
"""

import importlib.util
import sys
import types
import unittest


class MenuItem:
    def __init__(self, name, label, icon):
        self.name, self.label, self.icon = name, label, icon
        self.handlers = []

    def connect(self, signal, handler):
        assert signal == "activate"
        self.handlers.append(handler)

    def activate(self):
        for handler in self.handlers:
            handler(self)


def stand_in_gi():
    gi = types.ModuleType("gi")
    gi.require_version = lambda name, version: None
    repository = types.ModuleType("gi.repository")
    repository.GObject = types.SimpleNamespace(GObject=type("GObject", (), {}))
    repository.Nautilus = types.SimpleNamespace(MenuProvider=type("MenuProvider", (), {}), MenuItem=MenuItem)
    gi.repository = repository
    sys.modules["gi"] = gi
    sys.modules["gi.repository"] = repository


class FileInfo:
    def __init__(self, path, mime="text/plain"):
        self.path, self.mime = path, mime

    def get_location(self):
        return types.SimpleNamespace(get_path=lambda: self.path)

    def get_name(self):
        return (self.path or "remote").rsplit("/", 1)[-1]

    def is_mime_type(self, mime):
        return mime == self.mime


class ExtensionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        stand_in_gi()
        spec = importlib.util.spec_from_file_location("kelvora_extension", sys.argv.pop(1))
        cls.extension = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(cls.extension)

    def setUp(self):
        self.started = []
        self.extension.subprocess.Popen = lambda argv, **options: self.started.append((argv, options))
        self.extension.shutil.which = lambda name: "/usr/bin/" + name

    def items(self, *files):
        # Nautilus 4 passes the files alone, Nautilus 3 the window first.
        four = self.extension.KelvoraMenu().get_file_items(list(files))
        three = self.extension.KelvoraMenu().get_file_items(object(), list(files))
        self.assertEqual([item.label for item in four], [item.label for item in three])
        return {item.label: item for item in four}

    def test_items_for_each_selection(self):
        cases = [
            ([FileInfo("/home/u/a.txt")], ["Lock with Kelvora", "Make a self-unlocking program", "Crush with Kelvora"]),
            ([FileInfo("/home/u/a.kvr", "application/x-kelvora-locked")],
             ["Lock with Kelvora", "Make a self-unlocking program", "Crush with Kelvora", "Unlock with Kelvora"]),
            ([FileInfo("/home/u/a.kvr", "application/x-kelvora-locked"), FileInfo("/home/u/b.txt")],
             ["Lock with Kelvora", "Make a self-unlocking program", "Crush with Kelvora"]),
            ([FileInfo("/home/u/b.KVR", "application/octet-stream")],
             ["Lock with Kelvora", "Make a self-unlocking program", "Crush with Kelvora", "Unlock with Kelvora"]),
            ([FileInfo(None)], []),  # a remote file has no local path
            ([], []),
        ]
        for files, labels in cases:
            with self.subTest(files=[f.path for f in files]):
                self.assertEqual(list(self.items(*files)), labels)

    def test_no_items_without_the_program(self):
        self.extension.shutil.which = lambda name: None
        self.assertEqual(self.items(FileInfo("/home/u/a.txt")), {})

    def test_choosing_an_item_starts_the_program_without_a_shell(self):
        odd = "/home/u/-it's a \"$(touch x)\" name.txt"
        self.items(FileInfo(odd), FileInfo("/home/u/b.kvr"))["Crush with Kelvora"].activate()
        self.assertEqual(len(self.started), 1)
        argv, options = self.started[0]
        self.assertEqual(argv, ["kelvora", "--crush", "--", odd, "/home/u/b.kvr"])
        self.assertFalse(options.get("shell", False))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
