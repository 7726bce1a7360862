#!/usr/bin/env python3
"""Checks the file managers' menu items of an installed tree.

    scripts/check-file-manager-actions.py ROOT

ROOT is where the package is unpacked (or / for an installed system). Each
format is read the way its file manager reads it: the FileManager-Actions
files (PCManFM, Caja), the KDE service menus, the Nemo actions, Thunar's
"Send To" entries and the nautilus-python extension. Every item must be
there for its selection, and start the program with one of its options and
the selection as a file list (%F) that the file manager passes as separate
arguments: nothing in an Exec line may reach a shell. Thunar's entries are
plain desktop entries, which desktop-file-validate checks as well.
"""

import configparser
import glob
import os
import re
import sys

ITEMS = {
    "Lock with Kelvora": ("--lock", "files"),
    "Make a self-unlocking program": ("--self-unlock", "files"),
    "Crush with Kelvora": ("--crush", "files"),
    "Unlock with Kelvora": ("--unlock", "locked"),
}
LOCKED_TYPE = "application/x-kelvora-locked"
# The whole Exec line: the program, its option and the selection.
EXEC = re.compile(r"^kelvora (--[a-z-]+) %F$")

problems = []


def problem(path, text):
    problems.append(f"{path}: {text}")


def read(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True, delimiters=("=",))
    parser.optionxform = str
    try:
        with open(path, encoding="utf-8") as stream:
            parser.read_file(stream)
    except (configparser.Error, UnicodeDecodeError) as error:
        problem(path, f"cannot be read: {error}")
        return None
    return parser


def check_item(path, name, exec_line, selects, seen):
    """`selects` is "files" (files and folders) or "locked"."""
    if name not in ITEMS:
        problem(path, f"unknown item name {name!r}")
        return
    option, selection = ITEMS[name]
    match = EXEC.match(exec_line or "")
    if not match:
        problem(path, f"{name}: Exec {exec_line!r} is not 'kelvora OPTION %F'")
    elif match.group(1) != option:
        problem(path, f"{name}: Exec uses {match.group(1)}, not {option}")
    if selects != selection:
        problem(path, f"{name}: offered on {selects}, should be on {selection}")
    seen.add(name)


def expect_all(kind, seen):
    for name in sorted(set(ITEMS) - seen):
        problem(kind, f"lacks {name!r}")


def types_of(value):
    return [part for part in (value or "").split(";") if part]


def selection_of(types):
    if types == ["all/all"]:
        return "files"
    if types == [LOCKED_TYPE]:
        return "locked"
    return f"types {types}"


def check_fma(root):
    seen = set()
    for path in sorted(glob.glob(f"{root}/usr/share/file-manager/actions/*.desktop")):
        entry = read(path)
        if entry is None:
            continue
        main = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
        if main.get("Type") != "Action":
            problem(path, "Type is not Action")
            continue
        profiles = types_of(main.get("Profiles"))
        if not profiles:
            problem(path, "has no Profiles")
        for profile in profiles:
            group = f"X-Action-Profile {profile}"
            if not entry.has_section(group):
                problem(path, f"lacks the group [{group}]")
                continue
            section = entry[group]
            check_item(path, main.get("Name"), section.get("Exec"),
                       selection_of(types_of(section.get("MimeTypes"))), seen)
    expect_all("file-manager/actions", seen)


def check_kio(root):
    seen = set()
    for path in sorted(glob.glob(f"{root}/usr/share/kio/servicemenus/*.desktop")):
        entry = read(path)
        if entry is None:
            continue
        main = entry["Desktop Entry"] if entry.has_section("Desktop Entry") else {}
        if main.get("Type") != "Service":
            problem(path, "Type is not Service")
            continue
        selects = selection_of(types_of(main.get("MimeType")))
        for action in types_of(main.get("Actions")):
            group = f"Desktop Action {action}"
            if not entry.has_section(group):
                problem(path, f"lacks the group [{group}]")
                continue
            check_item(path, entry[group].get("Name"), entry[group].get("Exec"), selects, seen)
    expect_all("kio/servicemenus", seen)


def check_nemo(root):
    seen = set()
    for path in sorted(glob.glob(f"{root}/usr/share/nemo/actions/*.nemo_action")):
        entry = read(path)
        if entry is None:
            continue
        if not entry.has_section("Nemo Action"):
            problem(path, "lacks the group [Nemo Action]")
            continue
        action = entry["Nemo Action"]
        if action.get("Selection") != "notnone":
            problem(path, "Selection is not notnone")
        if "Quote" in action:
            problem(path, "Quote would put the names in the file manager's own quotes")
        if types_of(action.get("Extensions")) == ["any"] and "Mimetypes" not in action:
            selects = "files"
        else:
            selects = selection_of(types_of(action.get("Mimetypes")))
        check_item(path, action.get("Name"), action.get("Exec"), selects, seen)
    expect_all("nemo/actions", seen)


def check_thunar(root):
    seen = set()
    for path in sorted(glob.glob(f"{root}/usr/share/Thunar/sendto/*.desktop")):
        entry = read(path)
        if entry is None:
            continue
        main = entry["Desktop Entry"]
        types = types_of(main.get("MimeType"))
        check_item(path, main.get("Name"), main.get("Exec"), selection_of(types) if types else "files", seen)
    expect_all("Thunar/sendto", seen)


def check_nautilus(root):
    path = f"{root}/usr/share/nautilus-python/extensions/kelvora.py"
    if not os.path.isfile(path):
        problem(path, "is missing")
        return
    text = open(path, encoding="utf-8").read()
    try:
        compile(text, path, "exec")
    except SyntaxError as error:
        problem(path, f"does not compile: {error}")
        return
    for name, (option, _) in ITEMS.items():
        if f'"{name}"' not in text or f'"{option}"' not in text:
            problem(path, f"lacks {name!r} ({option})")
    if "shell=True" in text or "os.system" in text:
        problem(path, "starts the program through a shell")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = sys.argv[1].rstrip("/")
    for check in (check_fma, check_kio, check_nemo, check_thunar, check_nautilus):
        check(root)
    if problems:
        print("check-file-manager-actions.py: the file managers' menu items are wrong:", file=sys.stderr)
        for line in problems:
            print(f"  {line}", file=sys.stderr)
        sys.exit(1)
    print("check-file-manager-actions.py: the menu items of PCManFM/Caja, Dolphin, Nemo, Thunar "
          "and GNOME Files are valid")


if __name__ == "__main__":
    main()
