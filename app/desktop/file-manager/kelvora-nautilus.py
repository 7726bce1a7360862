"""Kelvora's items in the right-click menu of GNOME Files (nautilus-python).

On files and folders: "Lock with Kelvora", "Make a self-unlocking program"
and "Crush with Kelvora"; on locked ".kvr" files: "Unlock with Kelvora".
Each starts the desktop program on the selection, which hands it to the
running window if there is one. The names go to the program as separate
arguments, never through a shell.
"""

import shutil
import subprocess

import gi

try:
    gi.require_version("Nautilus", "4.0")
except ValueError:
    gi.require_version("Nautilus", "3.0")
from gi.repository import GObject, Nautilus  # noqa: E402

PROGRAM = "kelvora"
LOCKED_TYPE = "application/x-kelvora-locked"

# (item name, label, option, only for locked files)
ITEMS = (
    ("Kelvora::lock", "Lock with Kelvora", "--lock", False),
    ("Kelvora::self-unlock", "Make a self-unlocking program", "--self-unlock", False),
    ("Kelvora::crush", "Crush with Kelvora", "--crush", False),
    ("Kelvora::unlock", "Unlock with Kelvora", "--unlock", True),
)


def local_paths(files):
    """The local paths of the selection; None when one of them has none."""
    paths = []
    for file_info in files:
        location = file_info.get_location()
        path = location.get_path() if location is not None else None
        if not path:
            return None
        paths.append(path)
    return paths


def is_locked(file_info):
    return file_info.is_mime_type(LOCKED_TYPE) or file_info.get_name().lower().endswith(".kvr")


def start(option, paths):
    # "--" keeps a name from being read as an option, whatever it starts with.
    subprocess.Popen([PROGRAM, option, "--", *paths], stdin=subprocess.DEVNULL, start_new_session=True)


class KelvoraMenu(GObject.GObject, Nautilus.MenuProvider):
    def get_file_items(self, *arguments):
        # Nautilus 4 passes (files), Nautilus 3 (window, files).
        files = arguments[-1]
        if not files or shutil.which(PROGRAM) is None:
            return []
        paths = local_paths(files)
        if paths is None:
            return []
        all_locked = all(is_locked(file_info) for file_info in files)
        items = []
        for name, label, option, locked_only in ITEMS:
            if locked_only and not all_locked:
                continue
            item = Nautilus.MenuItem(name=name, label=label, icon="io.github.kelvora.Kelvora")
            item.connect("activate", lambda _item, option=option, paths=paths: start(option, paths))
            items.append(item)
        return items
