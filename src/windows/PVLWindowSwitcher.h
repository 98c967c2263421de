#pragma once

#include "platform/desktop/Desktop.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVariant>

#include <optional>

class PVLWindowSwitcherWindow;

// The sizes of the switcher panel for the font size F ("windowSwitcherFontSize"): the
// rows are taller and the icons larger when it lists the frontmost app's windows only.
struct PVLWindowSwitcherLayout
{
    double width = 300; // F / 11 * 300
    int rowHeight = 20; // F + 9, or F + 21 for the frontmost app only
    int iconSize = 15; // F + 4, or F + 19
    int fontSize = 11;

    static PVLWindowSwitcherLayout forFontSize(int fontSize, bool activeAppOnly);
};

// One application's windows as its accessibility element reports them: each window with
// its "AXTitle" value (any type; not text reads as having none).
struct PVLSwitcherApp
{
    pvl::RunningApplication app;
    QList<std::pair<pvl::AXElement, QVariant>> windows;
};

// One button of the panel.
struct PVLSwitcherEntry
{
    QString label; // three blanks, then the title (or the app's name)
    pvl::AXElement window;
    qint64 pid = 0;

    bool operator==(const PVLSwitcherEntry&) const = default;
};

// Builds the window switcher: the list of windows (the frontmost app's or every app's)
// as buttons in the shared panel at the pointer. Stateless; main thread.
class PVLWindowSwitcher
{
public:
    // The title a window without one shows, which leaves it out of the list.
    static constexpr const char* kNoTitle = "N/A in PVL";

    // The entries in the apps' and windows' order: the program's own window titled
    // "Pivolan" once at most; untitled and helper windows left out; empty titles shown
    // as the app's name.
    static QList<PVLSwitcherEntry> entries(const QList<PVLSwitcherApp>& apps);
    // The panel's frame (top-left coordinates) for `rows` rows at the pointer: its left
    // edge at the pointer unless that pushes it past the screen's right edge, centred on
    // the pointer vertically and kept inside the screen's top and bottom. The screen is
    // the one under the pointer, else the nearest; without screens the panel stays at
    // the pointer.
    static QRect placement(const PVLWindowSwitcherLayout& layout, int rows, const QPointF& pointer,
                           const QList<pvl::Screen>& screens);
    // Each app's windows, read with a 0.4-second messaging time-out per app.
    static QList<PVLSwitcherApp> readApps(bool activeAppOnly);

    // Builds, places and shows the panel; nothing when building failed (the half-built
    // panel is destroyed, never shown).
    PVLWindowSwitcherWindow* createWindowListForActiveAppOnly(bool activeAppOnly);
};
