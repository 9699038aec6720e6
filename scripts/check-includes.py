#!/usr/bin/env python3
"""Checks the camera library's layering: every include of one of its own headers names the
header's folder ("image/pixel_formats.h"), and a folder includes only from its own folder or
from folders below it. Prints each offending line and exits 1; exits 0 when there is none.
"""

import os
import re
import sys

# The folders of sdk/ from the top down; folders on one level do not include each other.
LEVELS = [
    ["entry"],
    ["layers"],
    ["sim", "genicam", "saving"],
    ["backend"],
    ["settings", "image"],
]
LEVEL = {folder: depth for depth, folders in enumerate(LEVELS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def problems(sdk):
    for folder in sorted(os.listdir(sdk)):
        path = os.path.join(sdk, folder)
        if not os.path.isdir(path) or folder == "include":
            continue
        if folder not in LEVEL:
            yield "%s: a folder the layering does not place (scripts/check-includes.py)" % path
            continue
        for name in sorted(os.listdir(path)):
            source = os.path.join(path, name)
            with open(source, encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if match is None:
                        continue
                    where = "%s:%d: %s" % (source, number, line.strip())
                    included = match.group(1).split("/")
                    if len(included) != 2:
                        yield where + "  (name the header's folder)"
                    elif included[0] not in LEVEL:
                        yield where + "  (no such folder of the library)"
                    elif included[0] != folder and LEVEL[included[0]] <= LEVEL[folder]:
                        yield where + "  (%s/ may not include from %s/)" % (folder, included[0])


def main():
    sdk = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sdk")
    found = list(problems(os.path.normpath(sdk)))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
