#!/usr/bin/env python3
# Acts on an element of a running program through AT-SPI, as an assistive tool would:
#   atspi_act.py PID [OPTIONS] ROLE PATTERN press
#   atspi_act.py PID [OPTIONS] ROLE PATTERN settext TEXT
#   atspi_act.py PID [OPTIONS] ROLE PATTERN where
#   atspi_act.py PID [OPTIONS] ROLE PATTERN extents
# The element is the first of the process whose role is ROLE (AT-SPI's name, such as
# "push button", "check box", "text") and whose name, or for text elements whose text,
# matches the regular expression PATTERN. Options, in any order:
#   --shown (also spelled --showing): only elements that take room on the screen (hidden
#     ones keep theirs in the tree with an empty extent), for controls of the same name on
#     pages that are not shown;
#   --within ROLE: only inside an element of that role (such as "dialog", to pass over the
#     main window's buttons of the same name);
#   --focused: only the element that has the keyboard focus (a text field that takes what
#     is typed next);
#   --cell ROW COLUMN: the element found is a table (such as "tree"); the action is
#     on its cell at that row and column, whatever the cell shows.
# "press" runs its first action (a button's click, a check box's toggle); "settext"
# replaces its text; "where" answers the centre of the element on the screen, "done X Y";
# "extents" its rectangle on the screen, "done X Y WIDTH HEIGHT".
# Waits up to 20 s for the element; prints "done", or tells on standard error what it
# found instead and exits 1.
import re
import sys
import time

import pyatspi

args = sys.argv[1:]
pid = int(args.pop(0))
within = None
shown_only = False
focused_only = False
cell = None
while args and args[0].startswith("--"):
    option = args.pop(0)
    if option in ("--shown", "--showing"):
        shown_only = True
    elif option == "--within":
        within = args.pop(0)
    elif option == "--focused":
        focused_only = True
    elif option == "--cell":
        cell = (int(args.pop(0)), int(args.pop(0)))
    else:
        print("unknown option " + option, file=sys.stderr, flush=True)
        sys.exit(1)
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
            if focused_only and not node.getState().contains(pyatspi.STATE_FOCUSED):
                continue
            if pattern.search(node.name or "") or (role == "text" and pattern.search(text_of(node))):
                return node.queryTable().getAccessibleAt(*cell) if cell else node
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
    print("no %s%s%s matching %s among:" % ("focused " if focused_only else "", role,
                                           " cell %d %d" % cell if cell else "", pattern.pattern), file=out)
    try:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                for node in walk(app):
                    focused = node.getState().contains(pyatspi.STATE_FOCUSED)
                    print("  %s: %r%s" % (node.getRoleName(), node.name, " (focused)" if focused else ""), file=out)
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
elif action == "extents":
    e = element.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    print("done %d %d %d %d" % (e.x, e.y, e.width, e.height), flush=True)
else:
    print("unknown action " + action, file=sys.stderr, flush=True)
    sys.exit(1)
