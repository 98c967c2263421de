#pragma once

// The base of the tests that drive a preferences window of the running program on a real
// X display (Xvfb with openbox) with xdotool: the display and the program, the window found
// by its title and given the size and place the controls' positions assume, keys, clicks
// and drags, the program's log, shots of the window and the clipboard.

#include "PvlXevWindow.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>

#include <functional>
#include <optional>

class X11PreferencesWindowFixture : public ::testing::Test
{
protected:
    // The window is given this size at the screen's corner; the controls sit where its
    // layout puts them then.
    static constexpr QSize kWindowSize{1000, 640};

    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // The program on the display once it has launched; nothing when it ended or did not
    // get there.
    QProcess* startProgram(const QProcessEnvironment& extra = {})
    {
        QProcess* running = pvlStartProgramOnDisplay(pivolan, display, extra);
        if (!running)
            return nullptr;
        const bool launched = ProgramUnderTest::waitUntil(
            [&] { return logged("DIDLaunch END") || running->state() == QProcess::NotRunning; });
        return launched && running->state() == QProcess::Running ? running : nullptr;
    }

    // The shown preferences windows.
    QStringList windows()
    {
        const auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", "^Pivolan Preferences$"});
        return found ? found->split('\n', Qt::SkipEmptyParts) : QStringList();
    }
    // The first shown preferences window once there is one, sized, at the screen's corner
    // and active; nothing when none showed.
    QString placedWindow()
    {
        if (!ProgramUnderTest::waitUntil([&] { return !windows().isEmpty(); }))
            return {};
        const QString window = windows().first();
        const bool placed = display.run("xdotool",
                                        {"windowsize", "--sync", window, QString::number(kWindowSize.width()),
                                         QString::number(kWindowSize.height())}) &&
            display.run("xdotool", {"windowmove", "--sync", window, "0", "0"}) &&
            display.run("xdotool", {"windowactivate", "--sync", window});
        return placed ? window : QString();
    }
    // "showpvlprefs" asks for a preferences window again, the one of the start set aside
    // first.
    bool askForPreferencesWindow()
    {
        return pvlMinimizePreferencesWindow(display) &&
            QProcess::execute("dbus-send",
                              {"--session", "--type=signal", "/", "org.pivolan.DistributedNotification.Posted",
                               "string:showpvlprefs", "string:com.diduzuro.pvlprefs", "string:{}"}) == 0;
    }
    // The window asked for, placed as placedWindow places it.
    QString openPreferencesWindow() { return askForPreferencesWindow() ? placedWindow() : QString(); }

    bool key(const QString& keys) { return display.run("xdotool", {"key", "--clearmodifiers", keys}).has_value(); }
    bool moveTo(const QString& window, QPoint at)
    {
        return display
            .run("xdotool", {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())})
            .has_value();
    }
    bool click(const QString& window, QPoint at, int button = 1)
    {
        return moveTo(window, at) && display.run("xdotool", {"click", QString::number(button)});
    }
    // A click in a loop that repeats it until the program shows it took effect: a click at
    // the same place within a second of the last one is left out, since two quick clicks
    // there are a double click to the program (in the action list it opens the action
    // selector, which then takes the next click and the keys).
    bool clickUnlessJustClicked(const QString& window, QPoint at)
    {
        if (m_lastClickAt == at && m_sinceLastClick.isValid() && !m_sinceLastClick.hasExpired(1000))
            return true;
        m_lastClickAt = at;
        m_sinceLastClick.start();
        return click(window, at);
    }
    // Presses the left button at from, drags in steps to to (the steps let the drag start
    // and follow), optionally rests there, then moves on to drop and releases.
    bool drag(const QString& window, QPoint from, QPoint to, double rest = 0, std::optional<QPoint> dropAt = {})
    {
        return drag(
            window, from, to,
            [&] {
                return rest <= 0 || display.run("xdotool", {"sleep", QString::number(rest)});
            },
            dropAt);
    }
    // The same, resting at to until restUntil holds: until the program shows that the
    // held drag did its work there, however long that takes on a loaded machine.
    bool drag(const QString& window, QPoint from, QPoint to, const std::function<bool()>& restUntil,
              std::optional<QPoint> dropAt)
    {
        if (!moveTo(window, from) || !display.run("xdotool", {"mousedown", "1"}))
            return false;
        for (int i = 1; i <= 8; ++i)
            if (!moveTo(window, from + (to - from) * i / 8))
                return false;
        if (!restUntil()) {
            display.run("xdotool", {"mouseup", "1"});
            return false;
        }
        if (dropAt) {
            for (int i = 1; i <= 6; ++i)
                if (!moveTo(window, to + (*dropAt - to) * i / 6))
                    return false;
        }
        moveTo(window, (dropAt ? *dropAt : to) + QPoint(1, 1));
        return display.run("xdotool", {"mouseup", "1"}).has_value();
    }

    // The trigger class at the index of the top menu's list, opened with its button at
    // typeButton.
    bool chooseTriggerClass(const QString& window, QPoint typeButton, int index, int tag)
    {
        const qsizetype mark = logSize();
        if (!click(window, typeButton))
            return false;
        for (int i = 0; i <= index; ++i)
            if (!key("Down"))
                return false;
        return key("Return") && waitForLog(QStringLiteral("DID SELECT TRIGGER TYPE %1").arg(tag), mark);
    }

    bool logged(const QString& text, qsizetype after = 0) const
    {
        return pivolan.logLines().mid(after).filter(text).size() > 0;
    }
    bool waitForLog(const QString& text, qsizetype after)
    {
        return ProgramUnderTest::waitUntil([&] { return logged(text, after); });
    }
    qsizetype logSize() const { return pivolan.logLines().size(); }
    std::string log() const { return pivolan.logLines().join('\n').toStdString(); }

    // A shot of the window kept as pivolan-<name>.png in the temporary folder.
    QImage screenshot(const QString& window, const QString& name)
    {
        return pvlWindowScreenshot(display, pivolan, window, name);
    }
    // Pixels of the area that are not the background's colour (at the area's corner).
    static int drawnPixels(const QImage& image, const QRect& area)
    {
        const QRect r = area.intersected(image.rect());
        if (r.isEmpty())
            return 0;
        const QRgb ground = image.pixel(r.bottomRight());
        int drawn = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                drawn += image.pixel(x, y) != ground;
        return drawn;
    }
    QString clipboard()
    {
        const auto out = display.run("xclip", {"-o", "-selection", "clipboard"});
        return out ? *out : QString();
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;

private:
    QPoint m_lastClickAt{-1, -1};
    QElapsedTimer m_sinceLastClick;
};
