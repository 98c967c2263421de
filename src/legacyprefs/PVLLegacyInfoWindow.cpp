/*
 * Shows small help windows whose names, titles and texts come from a fixed table. open() finds the
 * entry by name, builds a window with one wrapped label and centres it on the main screen. Each
 * successful call makes a new window, even if one of that name is already open.
 */
#include "legacyprefs/PVLLegacyInfoWindow.h"

#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/Desktop.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

struct InfoWindow
{
    const char* className;
    const char* title;
    const char* text;
};
// Titles and texts are also the keys given to localizedString when a window opens, so a reworded
// entry needs its translations changed too.
constexpr InfoWindow kInfoWindows[] = {
    {"PVLSiriRemotePairingInfo", "Siri Remote Pairing",
     "Pair the Siri Remote with this computer in the Bluetooth settings of your desktop first. "
     "Once it is connected, its buttons and touch surface can be configured in the Siri Remote tab."},
    {"PVLSiriRemoteMouseModeInfo", "Siri Remote Mouse Mode",
     "In mouse mode the touch surface of the Siri Remote moves the pointer and a click on it clicks. "
     "Switch the mode with the action \"Toggle Siri Remote Mouse Mode\"."},
};

} // namespace

QStringList PVLLegacyInfoWindow::classNames()
{
    QStringList names;
    for (const InfoWindow& w : kInfoWindows)
        names << QLatin1String(w.className);
    return names;
}

PVLLegacyInfoWindow::PVLLegacyInfoWindow(const QString& className, const QString& title, const QString& text)
{
    setObjectName(className);
    // The window frees itself on closing; callers must not delete it afterwards or keep a plain
    // pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    layout->addWidget(label);
    resize(420, 160);
}

PVLLegacyInfoWindow* PVLLegacyInfoWindow::open(const QString& className)
{
    for (const InfoWindow& w : kInfoWindows) {
        if (className != QLatin1String(w.className))
            continue;
        auto* window = new PVLLegacyInfoWindow(className, pvl::localizedString(w.title), pvl::localizedString(w.text));
        QRect g = window->geometry();
        // Moves the rectangle without changing its size.
        g.moveCenter(pvl::desktop().mainScreen().visibleFrame.center().toPoint());
        window->setGeometry(g);
        window->show();
        window->raise();
        return window;
    }
    // An unknown name opens nothing, so callers must expect null.
    return nullptr;
}
