#pragma once

// What a form probe program tells its test on standard output.

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdio>

// One line, flushed at once: the test waits for it.
inline void tell(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// "<x> <y> <width> <height>" of the widget on the screen.
inline QString place(const QWidget* w)
{
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1 %2 %3 %4").arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height());
}
