#pragma once

#include "app/matchmenu/PVLMenuItem.h"

#include <QList>
#include <QPointF>
#include <QRect>

class Gesture;
class QFont;

namespace pvl {
struct Screen;
}

// One trigger row that matched an input, as the dispatcher hands it to the
// multiple-match menu: the row itself and what the menu needs to know about it.
struct PVLMatchingRow
{
    QVariant row; // handed back to the target as the chosen entry's represented object
    qint64 order = 0;
    QString desc;
    qint64 action = 0; // -1: a keyboard shortcut
    QString shortcut; // the binding of a keyboard-shortcut row
    QString actionName; // the vocabulary's name of the row's action
    QString gestureDescription; // the vocabulary's description of the row's trigger
    QString shortcutDisplay; // the binding as the key-code transformer shows it
    bool shouldTrigger = true; // the row passes its where-to-trigger test here
};

// Where the panel form goes: the panel in desktop coordinates (top-left origin) and the
// frame of each entry's button inside the panel (entry 0 is the lowest button).
struct PVLMenuPanelLayout
{
    QRect frame;
    QList<QRect> buttonFrames;

    bool operator==(const PVLMenuPanelLayout&) const = default;
};

// The menu offered when one input matches several trigger rows: a standard pop-up menu
// (when the input was a keyboard shortcut) or the program's own panel of buttons at the
// pointer. A menu is made for one choice and shown once.
class PVLMenu
{
public:
    QList<PVLMenuItem> pvlMenuItems;
    bool showInNSMenu = false; // true: the standard pop-up menu; false: the panel

    void addPVLMenuItem(const PVLMenuItem& item) { pvlMenuItems.append(item); }

    // Shows the entries at the pointer in the form showInNSMenu selects.
    void showMenuAtCurrentMouseLocation() const;
    // The standard pop-up menu titled "PVL Action Menu", shown on the next turn of the
    // main queue.
    void showMenuAtCurrentMouseLocationOnMavericksAndLater() const;

    static double widthOfString(const QString& string, const QFont& font);

    // The panel's placement: titleWidths are the widths of the entries' button titles
    // in the panel font, fontSize that font's size. The panel opens right of the pointer
    // and centred on it vertically, kept inside the screen under the pointer.
    static PVLMenuPanelLayout panelLayout(const QList<double>& titleWidths, int fontSize, const QPointF& pointer,
                                          const QList<pvl::Screen>& screens);

    // ---- the dispatcher's entry
    // What the menu needs of a trigger row (the vocabulary's names, the binding's text);
    // the row itself (a Gesture*) becomes the entry's represented object.
    static PVLMatchingRow matchingRowForGesture(Gesture* row, bool shouldTrigger);
    // The entry title of a matching row.
    static QString titleForMatchingRow(const PVLMatchingRow& row);
    // The menu of the rows that may run here, highest order first.
    static PVLMenu menuForMultipleGestures(const QList<PVLMatchingRow>& rows, bool triggeredByShortcut,
                                           PVLMenuTarget* target);
    // Offers the rows that may run here at the pointer and sends the chosen one to
    // target's performMenuAction. A single such row is sent at once without a menu; with
    // none, nothing happens.
    static void showMenuForMultipleGestures(const QList<PVLMatchingRow>& rows, bool triggeredByShortcut,
                                            PVLMenuTarget* target);

private:
    void showPanelAtCurrentMouseLocation() const;
};
