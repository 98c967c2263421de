#pragma once

#include "app/PVLLog.h"

// Turns a log message into the text of one log-file line: the time as seconds since
// 1970 with six decimals, the tag and the message, each followed by a vertical bar.
// Nothing inside tag or message is escaped. Stateless; the file logger adds the line
// feed.
class PVLLogfileFormatter
{
public:
    QString formatLogMessage(const PVLLogMessage& message) const;
};
