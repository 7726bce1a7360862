"""Fails when a shipped language lacks a text of the desktop program.

    check_translations.py LUPDATE LRELEASE SOURCE_DIR LANGUAGE...

Copies translations/kelvora_<LANGUAGE>.ts of each shipped language, runs
lupdate over app/ into the copies (so a text added to the sources and not
yet translated shows as unfinished, and one removed as vanished), then reads
every message: each needs a finished, non-empty translation that keeps the
source's placeholders (%1, %2...) and, where the source has a shortcut mark
(&), one of its own. lrelease must compile each file without a warning.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%\d")


def shortcut_marks(text):
    return len(re.findall(r"&(?!&)\S", text.replace("&&", "")))


def check(path):
    problems = []
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            text = translation.text or "" if translation is not None else ""
            kind = translation.get("type") if translation is not None else "missing"
            where = f"{name}: {source!r}"
            if kind in ("unfinished", "missing"):
                problems.append(f"{where} is not translated")
            elif kind in ("vanished", "obsolete"):
                problems.append(f"{where} is no longer in the sources")
            elif not text.strip():
                problems.append(f"{where} has an empty translation")
            elif sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
                problems.append(f"{where}: the placeholders of {text!r} differ")
            elif shortcut_marks(source) != shortcut_marks(text):
                problems.append(f"{where}: {text!r} has another number of shortcut marks (&)")
    return problems


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    lupdate, lrelease, source_dir = sys.argv[1:4]
    languages = sys.argv[4:]
    failures = []
    with tempfile.TemporaryDirectory() as work:
        copies = []
        for language in languages:
            original = os.path.join(source_dir, "translations", f"kelvora_{language}.ts")
            if not os.path.isfile(original):
                failures.append(f"{language}: {original} is missing")
                continue
            copy = os.path.join(work, os.path.basename(original))
            shutil.copy(original, copy)
            copies.append((language, copy))
        if copies:
            subprocess.run([lupdate, "-silent", "-locations", "none", os.path.join(source_dir, "app"), "-ts",
                            *[copy for _, copy in copies]], check=True)
        for language, copy in copies:
            failures += [f"{language}: {problem}" for problem in check(copy)]
            result = subprocess.run([lrelease, copy, "-qm", copy + ".qm"], capture_output=True, text=True)
            report = result.stdout + result.stderr
            if result.returncode != 0 or "warning" in report.lower() or " 0 unfinished" not in report:
                failures.append(f"{language}: lrelease reports:\n{report}")
    if failures:
        print("check_translations.py: the translations are not complete:", file=sys.stderr)
        for line in failures:
            print(f"  {line}", file=sys.stderr)
        sys.exit(1)
    print(f"check_translations.py: {', '.join(languages)} translate every text of the desktop program")


if __name__ == "__main__":
    main()
