#pragma once

#include "platform/evdev/EvdevFrameAssembler.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace pvl {

// A device recording in the text format of evemu-record: the device's description
// (name, ids, absolute axes) and its events. Lines that cannot be read are dropped and
// listed in problems; a recording cut off in the middle keeps what came before.
struct EvemuRecording
{
    struct Event
    {
        double time = 0;
        int type = 0;
        int code = 0;
        int value = 0;
    };

    QString name;
    quint16 bustype = 0, vendor = 0, product = 0;
    EvdevTouchpadInfo info;
    bool hasSlots = false;
    std::vector<Event> events;
    QStringList problems;

    static EvemuRecording parse(const QByteArray& text);
    // Protocol B: slots and multitouch positions.
    bool isProtocolB() const { return hasSlots && info.x.present && info.y.present; }
    // Feeds every event to the assembler in order.
    void replay(EvdevFrameAssembler& assembler) const;
};

} // namespace pvl
