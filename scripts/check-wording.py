#!/usr/bin/env python3
"""Checks that no text on screen names a facility of another platform.

The texts on screen are the string literals handed to localizedString() and tr(), and
the names of the trigger and action tables (src/model/PVLDataTables.cpp) and of the action selector's
categories (src/actions/PVLPredefinedAction.cpp). A text that contains one of the names
below fails, unless it contains one of the phrases README.md keeps (the backticked items
of its "Names kept from the other platform" section). Usage: check-wording.py <tree>
"""
import os
import re
import sys

NAMES = [
    r"\bmacOS\b", r"\bOS ?X\b", r"\bFinder\b", r"\bApple ?Script\b", r"\bApple menu\b",
    r"\bmenubar-icon\b", r"\bCMD\+", r"\bpalceholders\b", r"\bJavaScript for Automation\b",
    r"\byour Mac\b", r"\bMac's\b", r"\bon your iPhone\b", r"\bSystem Preferences\b",
]
SCREEN_CALL = re.compile(r'(?:\blocalizedString|\btr)\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)')
TABLE_ROW = re.compile(r'^\s*\{[^"\n]*"((?:[^"\\]|\\.)*)"', re.M)
TABLE_FILES = {"src/model/PVLDataTables.cpp": ["kTriggerNames[]", "kActionNames[]"],
               "src/actions/PVLPredefinedAction.cpp": None}


def kept_phrases(root):
    text = open(os.path.join(root, "README.md"), encoding="utf-8").read()
    section = text.split("### Names kept from the other platform", 1)
    if len(section) < 2:
        return None
    body = re.split(r"\n#{2,3} ", section[1], 1)[0]
    return re.findall(r"^- `([^`]+)`", body, re.M)


def literal_text(chunk):
    return "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', chunk))


def screen_texts(root):
    for directory, _, files in os.walk(os.path.join(root, "src")):
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, root)
            text = open(path, encoding="utf-8", errors="replace").read()
            for m in SCREEN_CALL.finditer(text):
                yield relative, text.count("\n", 0, m.start()) + 1, literal_text(m.group(1))
            if relative in TABLE_FILES:
                blocks = [(text, 0)]
                if TABLE_FILES[relative]:
                    blocks = []
                    for start in TABLE_FILES[relative]:
                        begin = text.index(start)
                        blocks.append((text[begin:text.index("};", begin)], begin))
                for block, offset in blocks:
                    for m in TABLE_ROW.finditer(block):
                        yield relative, text.count("\n", 0, offset + m.start()) + 1, m.group(1)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    kept = kept_phrases(root)
    if kept is None:
        print("README.md has no section of names kept from the other platform")
        return 1
    wrong = []
    for path, line, text in screen_texts(root):
        rest = text
        for phrase in kept:
            rest = rest.replace(phrase, "")
        for name in NAMES:
            if re.search(name, rest):
                wrong.append(f"{path}:{line}: {text[:100]}")
                break
    for w in wrong:
        print(w)
    print(f"{len(wrong)} texts on screen name another platform's facility")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
