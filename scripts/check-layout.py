#!/usr/bin/env python3
"""Checks that no source file includes a header of a floor above its own.

The floors are the rows of the table in CONTRIBUTING.md's "Floors" section, lowest first; a
row's folders are the backticked paths of its second column. A file belongs to the
floor of the longest folder that contains it; files outside every row (the helper
programs) are not checked. Usage: check-layout.py <source folder>
"""
import os
import re
import sys


def floors_from_contributing(root):
    text = open(os.path.join(root, "CONTRIBUTING.md"), encoding="utf-8").read()
    section = text.split("### Floors", 1)[1]
    floors = []
    for line in section.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) < 3 or cells[0] in ("Floor", "") or set(cells[0]) <= set("-"):
            continue
        folders = [f.rstrip("/") for f in re.findall(r"`(src/[^`]*)`", cells[1])]
        floors.append((cells[0], [f[len("src/"):] for f in folders]))
    return floors


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    floors = floors_from_contributing(root)
    folders = sorted(((f, i) for i, (_, fs) in enumerate(floors) for f in fs), key=lambda x: -len(x[0]))
    if not folders:
        print("CONTRIBUTING.md has no table of floors")
        return 1

    def floor_of(path):
        for folder, index in folders:
            if path == folder or path.startswith(folder + "/"):
                return index
        return None

    src = os.path.join(root, "src")
    wrong = []
    for directory, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(directory, name), src)
            own = floor_of(path)
            if own is None:
                continue
            text = open(os.path.join(directory, name), encoding="utf-8", errors="replace").read()
            for included in re.findall(r'^\s*#\s*include\s+"([^"]+)"', text, re.M):
                target = floor_of(included)
                if target is not None and target > own and os.path.exists(os.path.join(src, included)):
                    wrong.append(f"src/{path} ({floors[own][0]}) includes {included} ({floors[target][0]})")
    for line in wrong:
        print(line)
    print(f"{len(wrong)} includes from a lower floor to a higher one")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
