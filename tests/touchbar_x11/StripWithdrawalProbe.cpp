// The strip on an X display, hidden and at once shown again while the window manager
// cannot act in between (the server grabbed), so that the manager meets the unmapping
// only after the new showing. Tells on standard output:
//   "shown <window>"  the strip is shown and managed (WM_STATE normal)
//   "again"           hidden and shown again; the probe runs on until ended

#include "PvlWaitUntil.h"

#include "platform/x11/X11InternAtom.h"
#include "touchbar/PVLTouchBarStrip.h"

#include <QApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

// WM_STATE is NormalState (1): the window manager has taken the window in.
bool managedByTheWindowManager(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_atom_t wmState = pvl::x11InternAtom(c, "WM_STATE");
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, wmState, wmState, 0, 1), nullptr);
    const bool normal = reply && xcb_get_property_value_length(reply) >= 4 &&
        *static_cast<const quint32*>(xcb_get_property_value(reply)) == 1;
    std::free(reply);
    return normal;
}

void tell(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_connection_t* c = x11->connection();
    QWidget bar;
    QWidget item;
    PVLTouchBarStrip strip;
    strip.presentSystemModalTouchBar({QStringLiteral("bar"), &bar}, 0, QStringLiteral("tray"));
    strip.addSystemTrayItem({QStringLiteral("item"), &item});
    strip.setStripEnabled(true);
    const xcb_window_t window = xcb_window_t(strip.window()->winId());
    if (!pvlWaitUntil([&] { return managedByTheWindowManager(c, window); }, 60000)) {
        std::fprintf(stderr, "the window manager never took the strip in\n");
        return 1;
    }
    tell("shown " + QByteArray::number(window));

    xcb_grab_server(c);
    strip.setStripEnabled(false);
    strip.setStripEnabled(true);
    xcb_ungrab_server(c);
    xcb_flush(c);
    tell("again");
    return app.exec();
}
