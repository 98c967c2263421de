/*
 * Reads a text table of touch frames and plays it back against a simulated trackpad, gathering a
 * message wherever the reports differ from those written in the table. Parsing turns each line
 * into a frame or an error text, contact by contact. The replay then takes the parsed lines in
 * order, drives the clock and the device, and passes the parse errors on with its own mismatches,
 * so an unreadable line also leaves the result non-empty.
 */
#include "PvlFrameTrace.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace {

bool parseContact(const QString& token, MultitouchContact& c)
{
    // Only the id and position are required, and they must fill the whole part before the first
    // ';': "1:0.5,0.4;s=2" passes, "1:0.5" does not.
    static const QRegularExpression head(QStringLiteral("^(\\d+):([-0-9.]+),([-0-9.]+)$"));
    const QStringList parts = token.split(QLatin1Char(';'));
    const auto m = head.match(parts.first());
    if (!m.hasMatch())
        return false;
    c = MultitouchContact();
    c.identifier = m.captured(1).toInt();
    c.x = m.captured(2).toFloat();
    c.y = m.captured(3).toFloat();
    c.size = 1;
    c.majorAxis = c.minorAxis = 8;
    c.angle = float(M_PI / 2);
    c.fingerKind = 2;
    c.state = 4;
    for (int i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(QLatin1Char('='), 0, 0);
        const QString value = parts[i].section(QLatin1Char('='), 1);
        bool ok = true;
        if (key == QLatin1String("s"))
            c.size = value.toFloat(&ok);
        else if (key == QLatin1String("p"))
            c.pressure = value.toFloat(&ok);
        else if (key == QLatin1String("a"))
            c.angle = value.toFloat(&ok);
        else if (key == QLatin1String("k"))
            c.fingerKind = value.toInt(&ok);
        else if (key == QLatin1String("ax")) {
            // Both halves need their own flag, since the second toFloat would overwrite a failure
            // of the first. Without a '/' the second half is empty, which fails the contact.
            bool ok2 = true;
            c.majorAxis = value.section(QLatin1Char('/'), 0, 0).toFloat(&ok);
            c.minorAxis = value.section(QLatin1Char('/'), 1).toFloat(&ok2);
            ok = ok && ok2;
        } else
            ok = false;
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

PvlFrameTrace PvlFrameTrace::parse(const QString& text)
{
    PvlFrameTrace trace;
    int number = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        // Blank and comment lines count too, so the numbers in messages match the table's text.
        ++number;
        const QString line = raw.section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        PvlTraceLine out;
        out.lineNumber = number;
        const QString input = line.section(QStringLiteral("=>"), 0, 0).trimmed();
        if (line.contains(QStringLiteral("=>"))) {
            // "=> -" leaves the expected list empty but the line checked, so any report there is a
            // mismatch.
            out.checked = true;
            const QStringList reports =
                line.section(QStringLiteral("=>"), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!(reports.size() == 1 && reports.first() == QLatin1String("-")))
                out.expected = reports;
        }
        const QStringList tokens = input.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool ok = !tokens.isEmpty();
        if (ok)
            out.ms = tokens.first().toDouble(&ok);
        if (ok && tokens.size() == 3 && tokens[1] == QLatin1String("button")) {
            out.frame.buttonState = tokens[2].toInt(&ok);
        } else if (ok && !(tokens.size() == 2 && tokens[1] == QLatin1String("-"))) {
            for (int i = 1; ok && i < tokens.size(); ++i) {
                MultitouchContact c;
                ok = parseContact(tokens[i], c);
                out.frame.contacts.push_back(c);
            }
            // A time with nothing after it is an error; a frame without contacts has to be written
            // as "-".
            ok = ok && tokens.size() > 1;
        }
        if (!ok) {
            trace.errors << QStringLiteral("line %1: cannot read \"%2\"").arg(number).arg(raw);
            continue;
        }
        out.frame.offsetSeconds = out.ms / 1000.0;
        trace.lines.push_back(out);
    }
    return trace;
}

QStringList pvlReplayFrameTrace(const PvlFrameTrace& trace, pvl::VirtualClock& clock, pvl::SimMultitouchDevice& device,
                                const std::function<QStringList()>& takeReports)
{
    QStringList mismatches = trace.errors;
    const double start = clock.now();
    // Drops what was reported before the replay, so it isn't charged to the first line.
    takeReports();
    for (const PvlTraceLine& line : trace.lines) {
        const double due = start + line.frame.offsetSeconds;
        // A line whose time is not later than the clock is sent at once, without moving it.
        if (due > clock.now())
            clock.advance(due - clock.now());
        if (line.frame.buttonState >= 0)
            device.postButtonState(line.frame.buttonState);
        else
            device.postFrame(line.frame.contacts);
        // The frame must have left the delivery thread before the events it queued for this thread
        // can be run; only then are its reports complete.
        device.waitUntilDelivered();
        QCoreApplication::processEvents();
        // Taken for unchecked lines too, or their reports would show up under the next checked
        // one.
        const QStringList got = takeReports();
        if (line.checked && got != line.expected)
            mismatches << QStringLiteral("line %1 (%2 ms): expected [%3], got [%4]")
                              .arg(line.lineNumber)
                              .arg(line.ms)
                              .arg(line.expected.join(QLatin1Char(' ')), got.join(QLatin1Char(' ')));
    }
    return mismatches;
}
