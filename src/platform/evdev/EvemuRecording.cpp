/*
 * Reads a text recording line by line into a device description and a list of events, which
 * replay() then feeds to a frame assembler. The letter before the colon selects how parse() reads
 * the rest of a line. A line it rejects is noted in problems and parsing goes on with the next, so
 * the result is usable even when problems is not empty.
 */
#include "platform/evdev/EvemuRecording.h"

#include <linux/input.h>

#include <QList>

namespace pvl {

namespace {

// Maps an axis code to the field of info that stores it. The pointer refers into info itself, so
// writing through it fills the recording; null means the axis is not kept, which parse() passes
// over without noting a problem.
EvdevAxis* axisFor(EvdevTouchpadInfo& info, int code)
{
    switch (code) {
    case ABS_MT_POSITION_X:
        return &info.x;
    case ABS_MT_POSITION_Y:
        return &info.y;
    case ABS_MT_TOUCH_MAJOR:
        return &info.touchMajor;
    case ABS_MT_TOUCH_MINOR:
        return &info.touchMinor;
    case ABS_MT_ORIENTATION:
        return &info.orientation;
    case ABS_MT_PRESSURE:
        return &info.pressure;
    default:
        return nullptr;
    }
}

} // namespace

EvemuRecording EvemuRecording::parse(const QByteArray& text)
{
    EvemuRecording r;
    const QList<QByteArray> lines = text.split('\n');
    int lineNumber = 0;
    for (const QByteArray& raw : lines) {
        ++lineNumber;
        // Comments follow '#', also after the fields of an event line.
        const int hash = raw.indexOf('#');
        const QByteArray line = (hash >= 0 ? raw.left(hash) : raw).trimmed();
        if (line.isEmpty())
            continue;
        // Quotes the raw line, with its '#' part, and counts lines from 1, as an editor does.
        const auto bad = [&] {
            r.problems << QStringLiteral("line %1 dropped: %2").arg(lineNumber).arg(QString::fromUtf8(raw));
        };
        if (line.size() < 2 || line[1] != ':') {
            bad();
            continue;
        }
        const char kind = line[0];
        const QByteArray rest = line.mid(2).trimmed();
        // Runs of blanks collapse to one, so the split yields no empty fields between values. An
        // empty rest still gives one empty field, which the field counts below turn away.
        const QList<QByteArray> f = rest.simplified().split(' ');
        bool ok = true;
        switch (kind) {
        case 'N':
            r.name = QString::fromUtf8(rest);
            break;
        case 'I':
            if (f.size() < 3) {
                bad();
                break;
            }
            r.bustype = quint16(f[0].toUInt(&ok, 16));
            r.vendor = quint16(f[1].toUInt(&ok, 16));
            r.product = quint16(f[2].toUInt(&ok, 16));
            if (!ok)
                bad();
            break;
        case 'A': {
            if (f.size() < 5) {
                bad();
                break;
            }
            bool okCode = true, okMin = true, okMax = true, okRes = true;
            const int code = int(f[0].toUInt(&okCode, 16));
            const int minimum = f[1].toInt(&okMin);
            const int maximum = f[2].toInt(&okMax);
            // The resolution is the sixth field and may be missing; it then counts as 0.
            const int resolution = f.size() > 5 ? f[5].toInt(&okRes) : 0;
            if (!okCode || !okMin || !okMax || !okRes) {
                bad();
                break;
            }
            if (code == ABS_MT_SLOT) {
                r.hasSlots = true;
                // The maximum is the highest slot index, counted from 0: a maximum of 9 means 10
                // slots.
                r.info.slotCount = maximum + 1;
            } else if (EvdevAxis* axis = axisFor(r.info, code)) {
                *axis = EvdevAxis{true, minimum, maximum, resolution};
            }
            break;
        }
        case 'E': {
            if (f.size() < 4) {
                bad();
                break;
            }
            // Each conversion overwrites the flag it is given, so every field has its own. Type
            // and code are hexadecimal, the value is decimal: "E: 1.5 0003 0035 120" becomes type
            // 3, code 53 (ABS_MT_POSITION_X), value 120.
            bool okT = true, okType = true, okCode = true, okValue = true;
            Event e;
            e.time = f[0].toDouble(&okT);
            e.type = int(f[1].toUInt(&okType, 16));
            e.code = int(f[2].toUInt(&okCode, 16));
            e.value = f[3].toInt(&okValue);
            if (!okT || !okType || !okCode || !okValue)
                bad();
            else
                r.events.push_back(e);
            break;
        }
        case 'P':
        case 'B':
        case 'L':
        case 'S':
            // Properties, event bits, LEDs and switches: not needed for frames.
            break;
        default:
            bad();
            break;
        }
    }
    return r;
}

void EvemuRecording::replay(EvdevFrameAssembler& assembler) const
{
    // The recorded times are handed on as data; nothing waits between events.
    for (const Event& e : events)
        assembler.feed(e.time, e.type, e.code, e.value);
}

} // namespace pvl
