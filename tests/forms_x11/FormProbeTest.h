#pragma once

// A test that runs a form probe program on a private X display (Xvfb with openbox) and
// follows what it tells on standard output; the probe ends by pid.

#include "PvlScreenShot.h"
#include "PvlWaitUntil.h"
#include "PvlXDisplayFixture.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>

class FormProbeTest : public ::testing::Test
{
protected:
    // Checks the outside tools the test uses and starts the display.
    void startDisplay(std::initializer_list<const char*> tools)
    {
        for (const char* tool : tools)
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is listed in scripts/common.sh";
        ASSERT_TRUE(exchange.isValid());
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }
    void TearDown() override
    {
        if (probe) {
            probe->kill();
            probe->waitForFinished(5000);
        }
        display.stop();
    }
    // Starts the probe on the display, with the exchange folder as PVL_PROBE_DIR.
    void startProbe(const QString& program)
    {
        probe = std::make_unique<QProcess>();
        QProcessEnvironment env = display.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("PVL_PROBE_DIR", exchange.path());
        probe->setProcessEnvironment(env);
        probe->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe->start(program, {});
        ASSERT_TRUE(probe->waitForStarted());
    }
    // The probe's next line that starts with the word (its test runner's own lines are
    // passed on to the log); empty when the probe ended or said nothing in time.
    QStringList expectLine(const QString& word, int timeoutMs = PvlXDisplay::kTimeoutMs)
    {
        for (;;) {
            const bool got =
                pvlWaitUntil([&] { return probe->canReadLine() || probe->state() == QProcess::NotRunning; }, timeoutMs);
            if (!got || !probe->canReadLine())
                return {};
            const QString line = QString::fromUtf8(probe->readLine()).trimmed();
            const QStringList words = line.split(' ');
            if (words.value(0) == word)
                return words;
            std::fprintf(stderr, "probe: %s\n", qPrintable(line));
        }
    }
    // The rectangle told by the words from index first on (x, y, width, height).
    static QRect area(const QStringList& words, int first = 1)
    {
        return QRect(words.value(first).toInt(), words.value(first + 1).toInt(), words.value(first + 2).toInt(),
                     words.value(first + 3).toInt());
    }
    // The screen cut to the area; kept as pivolan-<name>.png in the temporary folder.
    QImage shot(const QRect& area, const QString& name)
    {
        const QString png = QDir::temp().filePath("pivolan-" + name + ".png");
        const QImage screen = pvlScreenShot(display, QString(), png);
        if (screen.isNull())
            return {};
        QImage cut = screen.copy(area);
        cut.save(png);
        return cut;
    }

    // Whether the window the words place (x y w h from index 1) comes out drawn on the
    // screen within the time limit: some dark text and lines on a mostly light ground.
    // Its shot is kept under the name; `ink` holds the last count for the failure message.
    bool shownDrawn(const QStringList& words, const QString& name)
    {
        const QRect where = area(words);
        return pvlWaitUntil(
            [&] {
                ink = pvlInk(shot(where, name));
                return ink.dark > 100 && ink.light * 8 > where.width() * where.height();
            },
            PvlXDisplay::kTimeoutMs);
    }

    PvlXDisplay display;
    QTemporaryDir exchange;
    PvlInk ink;
    std::unique_ptr<QProcess> probe;
};
