#!/usr/bin/env python3
"""Whether the JSON in NEW holds everything the JSON in OLD holds: every
member of an object with a value that holds the old one, arrays of the same
length item by item, and every other value equal. Members may only be added.

    json_contains.py OLD NEW
"""
import json
import sys


def missing(old, new, where):
    """The first place where NEW lacks what OLD has, or None."""
    if isinstance(old, dict):
        if not isinstance(new, dict):
            return f"{where} is no longer an object"
        for key, value in old.items():
            if key not in new:
                return f"{where}.{key} is gone"
            found = missing(value, new[key], f"{where}.{key}")
            if found:
                return found
        return None
    if isinstance(old, list):
        if not isinstance(new, list) or len(new) != len(old):
            return f"{where} is no longer an array of {len(old)}"
        for i, (a, b) in enumerate(zip(old, new)):
            found = missing(a, b, f"{where}[{i}]")
            if found:
                return found
        return None
    return None if old == new and type(old) is type(new) else f"{where}: {old!r} became {new!r}"


def main():
    with open(sys.argv[1], encoding="utf-8") as old, open(sys.argv[2], encoding="utf-8") as new:
        found = missing(json.load(old), json.load(new), "$")
    if found:
        print(f"FAIL: {sys.argv[2]}: {found}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
