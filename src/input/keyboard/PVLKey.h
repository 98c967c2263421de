#pragma once

#include "platform/events/TapEvent.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One key event as the key-sequence recogniser keeps it: the event, when it came, and
// whether it is a press (a key going down, or a modifier key going down) or a release
// (a key going up, a modifier going up, caps lock).
class PVLKey
{
public:
    PVLKey() = default;
    PVLKey(const pvl::TapEvent& event, double timestamp) : timestamp(timestamp) { setKeyEvent(event); }

    // Stores the event and derives the press state from it.
    void setKeyEvent(const pvl::TapEvent& event);
    const pvl::TapEvent& keyEvent() const { return m_event; }

    bool isKeyDown() const { return modDown || down; }
    bool isModifierDown() const { return modDown; }
    quint16 keyCode() const { return m_keyCode; }
    // The characters the event's key types with its modifiers.
    QString stringRepresentation() const;

    // Seconds from earlier to later. Keys the desktop stamped (the X server's time of the
    // key) are measured by those stamps: on a busy machine keys typed in a burst can reach
    // the program far apart, and a sequence must not miss for that. Others, and stamps
    // that wrapped, are measured by when they came.
    static double secondsBetween(const PVLKey& earlier, const PVLKey& later);

    double timestamp = 0;
    bool down = false;
    bool modDown = false;
    // Set by the recorder only.
    bool orderRelevant = false;
    bool required = false;

private:
    pvl::TapEvent m_event;
    quint16 m_keyCode = 0;
};

Q_DECLARE_METATYPE(QList<PVLKey>)
