#!/usr/bin/env python3
"""Runs clang-tidy over the program sources of a build, in parallel, and
skips every source file that passed before with exactly the same input.

clang-tidy's analyzer checks take minutes over the whole tree, while most
runs (CI after a local build, a second run after a small change) meet files
that passed already. A file's input is what clang itself sees: its
preprocessed text with comments kept (NOLINT markers are comments), the
flags it is compiled with, the checks in .clang-tidy and the clang-tidy
version. A digest of all of them names a marker file in the cache folder,
written only when the file passed; a file with findings is always checked
again, so its findings are printed on every run. The source folder's own
path is left out of the digest, so that clones in other places share it.

Usage: clang_tidy_cached.py BUILD_DIR PATTERN
  PATTERN  a regular expression for the absolute paths of the files to check
Cache folder: $KELVORA_TIDY_CACHE, else $XDG_CACHE_HOME/kelvora/clang-tidy.
Exit status: 0 when every file passed, 1 when any file has a finding.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))

# Lines clang-tidy prints on every run that say nothing about the code.
NOISE = re.compile(
    r"^(\d+ warnings? generated\.|Suppressed \d+ warnings.*|Use -header-filter=.*|"
    r"\d+ warnings? treated as errors?|Error while processing .*|)$"
)


def cache_folder():
    configured = os.environ.get("KELVORA_TIDY_CACHE")
    if configured:
        return configured
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "kelvora", "clang-tidy")


def program(*names):
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    sys.exit("clang_tidy_cached.py: none of %s is installed" % ", ".join(names))


def compile_arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def preprocess_arguments(arguments, clangxx):
    """The compile command turned into one that prints the preprocessed text."""
    result = [clangxx]
    skip = False
    for argument in arguments[1:]:
        if skip:
            skip = False
            continue
        if argument == "-o":
            skip = True
            continue
        if argument == "-c":
            continue
        result.append(argument)
    return result + ["-E", "-P", "-C", "-w", "-Wno-unknown-warning-option", "-o", "-"]


def digest_of(entry, clangxx, fixed):
    """The digest of everything that decides clang-tidy's findings for one
    file, or None when the file cannot be preprocessed (then it is checked)."""
    arguments = compile_arguments(entry)
    run = subprocess.run(preprocess_arguments(arguments, clangxx), cwd=entry["directory"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    if run.returncode != 0:
        return None
    digest = hashlib.sha256(fixed)
    root = ROOT.encode()
    for argument in arguments[1:]:
        digest.update(argument.encode().replace(root, b"@ROOT@") + b"\0")
    digest.update(os.path.relpath(entry["file"], ROOT).encode() + b"\0")
    digest.update(run.stdout.replace(root, b"@ROOT@"))
    return digest.hexdigest()


def check(entry, build, tidy, clangxx, fixed, cache):
    """Checks one file; returns (passed, what clang-tidy printed, from cache)."""
    digest = digest_of(entry, clangxx, fixed)
    marker = os.path.join(cache, digest[:2], digest[2:]) if digest else None
    if marker and os.path.exists(marker):
        return True, "", True
    run = subprocess.run([tidy, "-quiet", "-p", build, "--extra-arg=-Wno-unknown-warning-option",
                          entry["file"]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         check=False)
    text = "\n".join(line for line in run.stdout.decode(errors="replace").splitlines()
                     if not NOISE.match(line))
    passed = run.returncode == 0 and not text.strip()
    if passed and marker:
        os.makedirs(os.path.dirname(marker), exist_ok=True)
        with open(marker, "w", encoding="ascii") as stamp:
            stamp.write(os.path.relpath(entry["file"], ROOT) + "\n")
    return passed, text, False


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.split("\n\n")[-1].strip().splitlines()[0])
    build = os.path.realpath(sys.argv[1])
    pattern = re.compile(sys.argv[2])
    tidy = program("clang-tidy-14", "clang-tidy")
    clangxx = program("clang++-14", "clang++")
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as commands:
        entries = [entry for entry in json.load(commands) if pattern.search(entry["file"])]
    version = subprocess.run([tidy, "--version"], stdout=subprocess.PIPE, check=True).stdout
    with open(os.path.join(ROOT, ".clang-tidy"), "rb") as config:
        fixed = version + b"\0" + config.read() + b"\0"
    cache = cache_folder()

    failed = cached = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        runs = [pool.submit(check, entry, build, tidy, clangxx, fixed, cache) for entry in entries]
        for run in runs:
            passed, text, from_cache = run.result()
            if text.strip():
                print(text, flush=True)
            failed += 0 if passed else 1
            cached += 1 if from_cache else 0
    print("clang-tidy: %d files, %d passed before with the same input, %d with findings"
          % (len(entries), cached, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
