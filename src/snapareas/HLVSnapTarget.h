#pragma once

#include <QString>

// What a snap area's `custom2` asks for: a named trigger ("2001" followed by the name),
// a window position id (any other value but "-10"), or the area's own target rectangle
// (empty, "-10", and "2001" alone, which names no trigger).
struct HLVSnapTarget
{
    enum class Kind
    {
        OwnRectangle,
        NamedTrigger,
        Position
    };
    Kind kind = Kind::OwnRectangle;
    QString triggerName; // NamedTrigger: the text with every "2001" removed
    qint64 positionId = 0;

    static HLVSnapTarget fromCustom2(const QString& custom2);
};

// The integer at the start of a text as the stored values are read: leading blanks and
// a sign allowed, digits up to the first other character, 0 when there are none.
qint64 HLVLeadingInteger(const QString& text);
