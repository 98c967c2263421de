#pragma once

#include "actions/PVLSelectorItem.h"

#include <QImage>
#include <QList>
#include <QString>

class Gesture;

// The trigger catalogues of the selector: for a trigger row, the categories of trigger
// types the user may choose from (trackpads, the Magic Mouse, the Siri Remote, the Touch
// Bar with its plug-ins), each category a root (tag -2) of entries whose tag is the
// trigger type. The categories and entries are data (PVLSelectorItemGesture.cpp); every
// call builds new nodes, so a plug-in loaded since the last call is listed.
class PVLSelectorItemGesture : public PVLSelectorItem
{
public:
    // What the legacy window performs with an entry's tag when the entry has no
    // operation of its own.
    static QString standardSelector() { return QStringLiteral("setGestureWithTag:"); }

    // The catalogue for the row's trigger class (none for a null row or a class without
    // one). usingNewUI is true for the current preferences window, false for the legacy
    // window (which also offers the Siri Remote's mouse-control help).
    static QList<PVLSelectorItem> configuredArrayForGesture(const Gesture* row, bool usingNewUI);
    static QList<PVLSelectorItem> configuredArray(qint64 triggerClass, bool usingNewUI);

    static PVLSelectorItem gestureRootWithName(const QString& name, const QList<PVLSelectorItem>& children,
                                               const QString& iconName);
    static PVLSelectorItem gestureWithID(qint64 type, const QString& selector, const QString& iconName,
                                         bool separateNext, const QString& details);
    static PVLSelectorItem gestureWithID(qint64 type) { return gestureWithID(type, {}, {}, false, {}); }
    static PVLSelectorItem gestureWithIDSeparateNext(qint64 type, bool separateNext)
    {
        return gestureWithID(type, {}, {}, separateNext, {});
    }
    static PVLSelectorItem gestureWithIDAndSelector(qint64 type, const QString& selector)
    {
        return gestureWithID(type, selector, {}, false, {});
    }
    static PVLSelectorItem gestureWithIDAndIconNamed(qint64 type, const QString& iconName)
    {
        return gestureWithID(type, {}, iconName, false, {});
    }
    static PVLSelectorItem gestureWithID(qint64 type, const QString& selector, const QString& iconName)
    {
        return gestureWithID(type, selector, iconName, false, {});
    }
    static PVLSelectorItem gestureWithID(qint64 type, const QString& selector, const QString& iconName,
                                         bool separateNext)
    {
        return gestureWithID(type, selector, iconName, separateNext, {});
    }
    // A Touch Bar plug-in entry (tag 657); its name is the "pluginName" of the bundle
    // loaded under the identifier (the given name when the registry has none).
    static PVLSelectorItem itemWithName(const QString& name, const QString& identifier, const QImage& icon);

    static constexpr qint64 kVisualSeparator = 202;
    static constexpr qint64 kTouchBarPlugin = 657;
};

// The catalogue of the other triggers (named triggers, window buttons, screen corners,
// Bluetooth LE, system events): the same for every row and both windows.
class PVLSelectorItemOther : public PVLSelectorItemGesture
{
public:
    static QList<PVLSelectorItem> configuredArrayForGesture(const Gesture* row = nullptr, bool usingNewUI = true);
};
