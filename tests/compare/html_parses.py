#!/usr/bin/env python3
"""Whether each HTML file parses without a single error in html5lib, the
HTML standard's own parsing rules: an unescaped character from a record, a
tag left open or a stray end tag is an error there.

    html_parses.py FILE...
Exits 77 (skipped) where python3-html5lib is not installed.
"""
import sys

try:
    import html5lib
except ImportError:
    print("NOT RUN: the HTML parse check: python3-html5lib is not installed")
    sys.exit(77)


def main():
    failures = 0
    for path in sys.argv[1:]:
        parser = html5lib.HTMLParser(strict=False)
        with open(path, "rb") as page:
            parser.parse(page.read(), transport_encoding="utf-8")
        if parser.errors:
            failures += 1
            print(f"FAIL: {path}: {len(parser.errors)} parse errors, first {parser.errors[0]}")
        else:
            print(f"ok:   {path} parses without error")
    print(f"{len(sys.argv) - 1 - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
