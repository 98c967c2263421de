#pragma once

#include "platform/core/Clock.h"
#include "platform/multitouch/SimMultitouch.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Frame traces for tests of the trackpad pipeline and its recognisers: a table with one
// line per frame, replayed through a simulated device on the virtual clock.
//
//   # comment
//   <ms>  <contact> <contact> ...   [=> <report> <report> ...]
//   <ms>  -                         [=> ...]        a frame without contacts (a lift)
//   <ms>  button <state>            [=> ...]        the button: 1 pressed, 0 released
//
// A contact is id:x,y with optional ';'-separated fields: s=<size>, p=<pressure>,
// ax=<major>/<minor>, a=<angle in radians>, k=<finger kind>. Unset fields take a plain
// finger's values: size 1, pressure 0, axes 8/8, angle pi/2, kind 2. The milliseconds
// count from the start of the replay. After "=>" come the reports the frame must give,
// in order, as the test's report function names them; "-" means none. A line without
// "=>" is not checked.
struct PvlTraceLine
{
    int lineNumber = 0;
    double ms = 0;
    pvl::SimTouchFrame frame;
    bool checked = false;
    QStringList expected;
};

struct PvlFrameTrace
{
    std::vector<PvlTraceLine> lines;
    QStringList errors;

    static PvlFrameTrace parse(const QString& text);
};

// Replays the trace: for each line the clock moves to the line's time (running what
// falls due), the frame goes through the device's delivery thread, and the reports
// the frame gave (takeReports: what happened since the last call) are compared with
// the line's. Returns one message per mismatch, empty when all matched.
QStringList pvlReplayFrameTrace(const PvlFrameTrace& trace, pvl::VirtualClock& clock, pvl::SimMultitouchDevice& device,
                                const std::function<QStringList()>& takeReports);
