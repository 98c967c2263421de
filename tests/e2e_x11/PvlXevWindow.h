#pragma once

// xev on a test display, the client that shows what input reached a window, and the
// program started on the same display.

#include "../e2e/ProgramUnderTest.h"
#include "PvlScreenShot.h"
#include "PvlXDisplayFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>

struct PvlXevWindow
{
    QProcess* process = nullptr;
    QString window;

    // Starts xev listening for the given event classes ("keyboard", "button") and waits
    // for its window.
    static std::optional<PvlXevWindow> start(PvlXDisplay& display, const QStringList& classes)
    {
        QStringList arguments;
        for (const QString& c : classes)
            arguments << QStringLiteral("-event") << c;
        QProcess* xev = display.startClient(QStringLiteral("xev"), arguments);
        if (!xev)
            return std::nullopt;
        const auto found = display.findWindow({"--name", "^Event Tester$"});
        if (!found)
            return std::nullopt;
        return PvlXevWindow{xev, *found};
    }

    // Gives xev the focus (activated first, so the window manager takes no press for
    // focusing it), puts the pointer inside it and drops what xev reported so far.
    bool focus(PvlXDisplay& display, int x = 30, int y = 30) const
    {
        if (!display.focusWindow(window, 5000) ||
            !display.run(QStringLiteral("xdotool"),
                         {"mousemove", "--window", window, QString::number(x), QString::number(y)}))
            return false;
        process->readAllStandardOutput();
        return true;
    }
};

// Without a status area (as on the test displays) the program opens its preferences
// window at start, which takes the focus and covers much of the screen: it is minimised
// once shown.
inline bool pvlMinimizePreferencesWindow(PvlXDisplay& display)
{
    const auto shown = [&] {
        const auto found =
            display.run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Pivolan Preferences$"});
        return found ? found->split('\n', Qt::SkipEmptyParts) : QStringList();
    };
    if (!pvlWaitUntil([&] { return !shown().isEmpty(); }, PvlXDisplay::kTimeoutMs))
        return false;
    // A window still being mapped may refuse the first request: asked again until none shows.
    return pvlWaitUntil(
        [&] {
            const QStringList ids = shown();
            for (const QString& id : ids)
                display.run(QStringLiteral("xdotool"), {"windowminimize", id});
            return ids.isEmpty();
        },
        PvlXDisplay::kTimeoutMs);
}

// Waits until the program shows its windows and sets the preferences window aside, so
// that a test can give another client the focus and the screen.
inline bool pvlWaitForProgramWindow(PvlXDisplay& display, const QProcess& running)
{
    return display
               .run(QStringLiteral("xdotool"),
                    {"search", "--sync", "--onlyvisible", "--pid", QString::number(running.processId())})
               .has_value() &&
        pvlMinimizePreferencesWindow(display);
}

// The program on the test display's X server instead of the offscreen platform.
inline QProcess* pvlStartProgramOnDisplay(ProgramUnderTest& program, const PvlXDisplay& display,
                                          const QProcessEnvironment& extra = {})
{
    QProcessEnvironment env = extra;
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return program.start(env);
}

// Starts the program on the display and waits until it has launched and shows its
// windows, with the preferences window set aside; nothing when it did not get there.
inline QProcess* pvlLaunchProgramOnDisplay(ProgramUnderTest& program, PvlXDisplay& display)
{
    QProcess* running = pvlStartProgramOnDisplay(program, display);
    if (!running)
        return nullptr;
    const bool launched = ProgramUnderTest::waitUntil([&] {
        return !program.logLines().filter(QStringLiteral("DIDLaunch END")).isEmpty() ||
            running->state() == QProcess::NotRunning;
    });
    if (!launched || running->state() == QProcess::NotRunning || !pvlWaitForProgramWindow(display, *running))
        return nullptr;
    return running;
}

// A shot of the program's window (or of the whole screen for an empty id); kept as
// pivolan-<name>.png in the temporary folder for a look after the run.
inline QImage pvlWindowScreenshot(PvlXDisplay& display, const ProgramUnderTest&, const QString& window,
                                  const QString& name)
{
    return pvlScreenShot(display, window,
                         QDir::temp().filePath(QStringLiteral("pivolan-") + name + QStringLiteral(".png")));
}

// The dark pixels of an area of a shot (every second pixel of every second line): drawn
// text and lines on a light background.
inline int pvlDarkPixels(const QImage& image, const QRect& area)
{
    int dark = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            dark += qGray(image.pixel(x, y)) < 90;
    return dark;
}
