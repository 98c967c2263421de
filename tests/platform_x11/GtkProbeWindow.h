#pragma once

// A GTK window whose accessible elements the tests know, and what an outside AT-SPI
// client (pyatspi) says of them: an entry that has the focus and a selection, a "Cancel"
// button and a default "OK" button, in a window titled "pvl elements".

#include "PvlXDisplayFixture.h"

#include <QProcess>
#include <QRectF>
#include <QStringList>

#include <optional>

namespace gtkprobe {

inline const char* const kTitle = "pvl elements";

inline const char* const kWindowScript = R"(
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, GLib
window = Gtk.Window(title="pvl elements")
window.set_default_size(420, 160)
box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=8)
entry = Gtk.Entry()
entry.set_text("hello selected world")
box.pack_start(entry, False, False, 0)
row = Gtk.Box(spacing=8)
cancel = Gtk.Button(label="_Cancel", use_underline=True)
ok = Gtk.Button(label="OK")
ok.set_can_default(True)
row.pack_end(ok, False, False, 0)
row.pack_end(cancel, False, False, 0)
box.pack_end(row, False, False, 0)
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
ok.grab_default()
entry.grab_focus()
def select():
    entry.select_region(6, 14)
    return False
GLib.idle_add(select)
Gtk.main()
)";

// Prints the screen rectangles of the app's push buttons and text fields, and of the
// text field's selection, then "done".
inline const char* const kOutsideClientScript = R"(
import pyatspi, sys
pid = int(sys.argv[1])
def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)
for app in pyatspi.Registry.getDesktop(0):
    if app is None or app.get_process_id() != pid:
        continue
    for node in walk(app):
        role = node.getRoleName()
        if role not in ("push button", "text"):
            continue
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        print(role.replace(" ", "_"), node.name.replace("_", "") or "-", e.x, e.y, e.width, e.height)
        if role == "text" and node.queryText().getNSelections() > 0:
            start, end = node.queryText().getSelection(0)
            x, y, w, h = node.queryText().getRangeExtents(start, end, pyatspi.DESKTOP_COORDS)
            print("selection", start, end, x, y, w, h)
print("done", flush=True)
)";

struct Truth
{
    QRectF ok;
    QRectF cancel;
    QRectF entry;
    int selectionStart = -1;
    int selectionEnd = -1;
    QRectF selection;
};

// What the outside client says once it sees the entry's selection and both buttons laid
// out; nothing when it never does.
inline std::optional<Truth> askOutsideClient(PvlXDisplay& display, qint64 pid)
{
    std::optional<Truth> truth;
    pvlWaitUntil(
        [&] {
            const auto out = display.run("/usr/bin/python3", {"-c", kOutsideClientScript, QString::number(pid)});
            if (!out)
                return false;
            Truth t;
            for (const QString& line : out->split('\n', Qt::SkipEmptyParts)) {
                const QStringList f = line.split(' ', Qt::SkipEmptyParts);
                auto rect = [&](int at) {
                    return QRectF(f[at].toInt(), f[at + 1].toInt(), f[at + 2].toInt(), f[at + 3].toInt());
                };
                if (f.size() == 6 && f[0] == "push_button" && f[1] == "OK")
                    t.ok = rect(2);
                else if (f.size() == 6 && f[0] == "push_button" && f[1] == "Cancel")
                    t.cancel = rect(2);
                else if (f.size() == 6 && f[0] == "text")
                    t.entry = rect(2);
                else if (f.size() == 7 && f[0] == "selection") {
                    t.selectionStart = f[1].toInt();
                    t.selectionEnd = f[2].toInt();
                    t.selection = rect(3);
                }
            }
            const bool laidOut = !t.ok.isEmpty() && !t.cancel.isEmpty() && !t.entry.isEmpty();
            if (!laidOut || t.selectionEnd <= t.selectionStart || t.selection.isEmpty())
                return false;
            truth = t;
            return true;
        },
        PvlXDisplay::kTimeoutMs);
    return truth;
}

// Starts the window on the display and activates it: its X window, or 0.
inline qint64 startWindow(PvlXDisplay& display, QProcess** process)
{
    *process = display.startClient("/usr/bin/python3", {"-c", kWindowScript});
    if (!*process)
        return 0;
    const auto found = display.run(
        "xdotool", {"search", "--sync", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(QLatin1String(kTitle))});
    if (!found || found->isEmpty())
        return 0;
    const QString window = found->section('\n', 0, 0);
    if (!display.run("xdotool", {"windowactivate", "--sync", window}))
        return 0;
    return window.toLongLong();
}

} // namespace gtkprobe
