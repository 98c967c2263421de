#include "app/PVLLogfileFormatter.h"

QString PVLLogfileFormatter::formatLogMessage(const PVLLogMessage& message) const
{
    // "%f" of the time stamp: always six digits after the point, no exponent.
    QString line = QString::number(message.timestamp, 'f', 6);
    line.reserve(line.size() + message.tag.size() + message.message.size() + 3);
    line += u'|';
    line += message.tag;
    line += u'|';
    line += message.message;
    line += u'|';
    return line;
}
