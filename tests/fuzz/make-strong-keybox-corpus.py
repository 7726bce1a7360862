#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_strong_keybox to tests/fuzz/corpus/strong_keybox:
strong key boxes sealed under the fuzzing-only password key of
tests/fuzz/StrongKeyBoxFuzz.cpp, laid out as docs/file-formats.md ("Strong key
box") describes, and plaintext note lists as found inside a box. Needs
python3-cryptography. Run it again when the format changes."""

import os
import struct
import zlib
from pathlib import Path

from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305

FUZZ_KEY = b"fuzz-only-password-key-32-bytes!"
OUT = Path(__file__).resolve().parent / "corpus" / "strong_keybox"


def note_list(notes):
    plain = struct.pack("<I", len(notes))
    for name, text in notes:
        plain += bytes([len(name)]) + name + bytes([len(text)]) + text
    return plain


def box(notes, memory_kib=262144, passes=3):
    header = b"KvKeyBox" + bytes([1, 1, 0, 1]) + struct.pack("<II", memory_kib, passes)
    header += os.urandom(16)  # salt
    nonce, save_key = os.urandom(12), os.urandom(32)
    wrapped = ChaCha20Poly1305(FUZZ_KEY).encrypt(nonce, save_key, header[:36])
    header += nonce + wrapped
    header += struct.pack("<I", zlib.crc32(header) & 0xFFFFFFFF)
    return header + ChaCha20Poly1305(save_key).encrypt(bytes(12), note_list(notes), header)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    for old in OUT.iterdir():
        if not old.name.startswith("found-"):
            old.unlink()
    notes = [(b"mail", b"hunter2"), (b"empty", b""), (b"12345678901234567890", b"x" * 100),
             (b"caf\xc3\xa9", b"\xff\x01 bytes")]
    seeds = {
        "empty-box": box([]),
        "one-note": box(notes[:1]),
        "four-notes": box(notes),
        "cheap-costs": box(notes[:2], memory_kib=8, passes=1),
        "plain-empty": note_list([]),
        "plain-four-notes": note_list(notes),
    }
    for name, data in seeds.items():
        (OUT / name).write_bytes(data)


if __name__ == "__main__":
    main()
