#!/usr/bin/env python3
"""Seeded random byte flips of genuine records, each given to picalc-check and
picalc-compare: both must accept or both refuse, with the same words after
their names, and neither may accept a flip outside what a record says of
itself (its header's values, notes and notes on other work), which nothing
can check. A flip that only changes trailing spaces, which a pasted run may
gain or lose, may pass too.

    byte_flips.py PICALC_CHECK PICALC_COMPARE RECORD:FLIPS...
"""
import os
import random
import re
import subprocess
import sys
import tempfile

# The lines whose values are the record's own account of itself.
FREE_KEYS = ("Machine", "CPU", "Cores", "Hardware", "Platform", "System", "Build", "Versus build",
             "Run by", "Date", "Started",
             "Notes", "Disturbed", "Other work")


def free_ranges(data):
    """The byte ranges of the free-text values in DATA's header. The end of a
    free line that another follows is free too: a flip there joins two
    values that no reader can check into one."""
    def free_key(line):
        return next((key for key in FREE_KEYS if line.startswith(key.encode() + b": ")), None)

    ranges = []
    start = 0
    lines = data.split(b"\n")
    for i, line in enumerate(lines):
        if line.startswith(b"pi calc"):
            break
        key = free_key(line)
        if key is not None:
            joined = i + 1 < len(lines) and free_key(lines[i + 1]) is not None
            ranges.append((start + len(key) + 2, start + len(line) + (1 if joined else 0)))
        start += len(line) + 1
    return ranges


def same_but_trailing_spaces(a, b):
    def lines(data):
        return [line.rstrip(b" \t\r") for line in data.split(b"\n")]
    return lines(a) == lines(b)


def answer(command, path, program):
    """Status and first line of what PROGRAM says of PATH, its name and the
    path taken off a refusal."""
    result = subprocess.run(command + [path], capture_output=True, timeout=120)
    text = (result.stdout + result.stderr).decode("utf-8", "replace").splitlines()
    first = text[0] if text else ""
    prefix = f"{program}: {path}: "
    if result.returncode != 0:
        first = first[len(prefix):] if first.startswith(prefix) else first
    return result.returncode, first


def main():
    check, compare = sys.argv[1], sys.argv[2]
    rng = random.Random(51)
    failures = tries = 0
    with tempfile.TemporaryDirectory() as work:
        for argument in sys.argv[3:]:
            record, flips = argument.rsplit(":", 1)
            original = open(record, "rb").read()
            free = free_ranges(original)
            for _ in range(int(flips)):
                at = rng.randrange(len(original))
                flipped = bytearray(original)
                flipped[at] ^= rng.randrange(1, 256)
                path = os.path.join(work, "flipped.txt")
                with open(path, "wb") as out:
                    out.write(flipped)
                tries += 1
                checked = answer([check], path, "picalc-check")
                compared = answer([compare], path, "picalc-compare")
                accepted = checked[0] == 0
                agree = accepted == (compared[0] == 0) and (accepted or checked == compared)
                allowed = any(low <= at < high for low, high in free) or \
                    same_but_trailing_spaces(original, bytes(flipped))
                if not agree or (accepted and not allowed):
                    failures += 1
                    what = "disagree" if not agree else "accepted outside free text"
                    print(f"FAIL: {record} byte {at} ({what}): check {checked}, compare {compared}")
    print(f"byte flips: {tries - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
