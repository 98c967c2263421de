#!/usr/bin/env python3
# Acts on an element of a running program through AT-SPI, as an assistive tool would:
#   atspi_act.py PID [--shown] [--within ROLE] ROLE PATTERN press
#   atspi_act.py PID [--shown] [--within ROLE] ROLE PATTERN settext TEXT
#   atspi_act.py PID [--shown] [--within ROLE] ROLE PATTERN where
# --shown (also spelled --showing) takes only elements shown on the screen with a size,
# for controls of the same name on pages that are not shown.
# The element is the first of the process whose role is ROLE (AT-SPI's name, such as
# "push button", "check box", "text") and whose name, or for text elements whose text,
# matches the regular expression PATTERN; with --within, only inside an element of that
# role (such as "dialog", to pass over the main window's buttons of the same name); with
# --shown, only elements that take room on the screen (hidden ones keep theirs in the
# tree with an empty extent). "press" runs its first action (a button's
# click, a check box's toggle); "settext" replaces its text; "where" answers the centre of
# the element on the screen, "done X Y". Waits up to 20 s for the
# element; prints "done", or tells on standard error what it found instead and exits 1.
import re
import sys
import time

import pyatspi

args = sys.argv[1:]
pid = int(args.pop(0))
within = None
shown_only = False
if args[0] in ("--shown", "--showing"):
    shown_only = True
    args = args[1:]
if args[0] == "--within":
    within = args[1]
    args = args[2:]
role, pattern, action = args[0], re.compile(args[1]), args[2]


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount)
    except NotImplementedError:
        return ""


def takes_room(node):
    try:
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:  # no place on the screen at all
        return False
    return e.width > 0 and e.height > 0


def scopes(app):
    if within is None:
        yield app
        return
    for node in walk(app):
        if node.getRoleName() == within:
            yield node


def find():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.get_process_id() != pid:
            continue
        for node in (n for scope in scopes(app) for n in walk(scope)):
            if node.getRoleName() != role:
                continue
            if shown_only and not (node.getState().contains(pyatspi.STATE_SHOWING) and takes_room(node)):
                continue
            if pattern.search(node.name or "") or (role == "text" and pattern.search(text_of(node))):
                return node
    return None


deadline = time.monotonic() + 20
element = None
while element is None and time.monotonic() < deadline:
    try:
        element = find()
    except Exception:  # the tree changes while it is read
        element = None
    if element is None:
        time.sleep(0.2)
if element is None:
    # What there is instead, to tell why.
    out = sys.stderr
    print("no %s matching %s among:" % (role, pattern.pattern), file=out)
    try:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                for node in walk(app):
                    print("  %s: %r" % (node.getRoleName(), node.name), file=out)
    except Exception as error:
        print("  (the tree could not be read: %s)" % error, file=out)
    out.flush()
    sys.exit(1)
if action == "press":
    element.queryAction().doAction(0)
    print("done", flush=True)
elif action == "settext":
    element.queryEditableText().setTextContents(args[3])
    print("done", flush=True)
elif action == "where":
    e = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print("done %d %d" % (e.x + e.width // 2, e.y + e.height // 2), flush=True)
else:
    print("unknown action " + action, file=sys.stderr, flush=True)
    sys.exit(1)
