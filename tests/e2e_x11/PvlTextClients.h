#pragma once

// Clients that show what reaches them, for the tests that type or paste into other
// applications: a GTK text view that prints its text, and the focusing of a window found
// by its name.

#include "PvlXevWindow.h"

// A GTK window, titled by its first argument, with one text view that prints its whole
// text, as one line, on every change (the system's python, which has the GTK bindings).
inline const char* const kPvlGtkTextViewScript = R"(
import gi, json, sys
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title=sys.argv[1])
window.set_default_size(420, 200)
view = Gtk.TextView()
window.add(view)
buffer = view.get_buffer()
def changed(b):
    print(json.dumps(b.get_text(b.get_start_iter(), b.get_end_iter(), True)), flush=True)
buffer.connect("changed", changed)
window.connect("destroy", Gtk.main_quit)
window.show_all()
view.grab_focus()
Gtk.main()
)";

// Gives the first visible window with the name (a pattern) the focus; its id, empty when
// none got it.
inline QString pvlFocusWindowNamed(PvlXDisplay& display, const QString& name)
{
    QString id;
    pvlWaitUntil(
        [&] {
            id = display.run("xdotool", {"search", "--onlyvisible", "--name", name}).value_or("").section('\n', 0, 0);
            return !id.isEmpty() && display.focusWindow(id, 2000);
        },
        PvlXDisplay::kTimeoutMs);
    return id;
}
