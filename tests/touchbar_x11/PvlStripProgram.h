#pragma once

// The program with its strip switched on, on a private X display (Xvfb with openbox): the
// store a test writes, the program's start waited out, and what the tests read back.

#include "../e2e/ProgramStore.h"
#include "../e2e_x11/PvlXevWindow.h"
#include "PvlStripShots.h"

#include "platform/core/UserDefaults.h"

#include <QRegularExpression>

class PvlStripProgramTest : public ::testing::Test
{
protected:
    static constexpr int kScreenWidth = 1920;
    static constexpr int kScreenHeight = 1080;
    static constexpr int kStripWidth = 1085;
    static constexpr int kStripHeight = 30;
    static constexpr int kControlStripWidth = 80;

    void SetUp() override
    {
        ASSERT_FALSE(pivolan.program.isEmpty()) << "PVL_PIVOLAN names the program to start";
        ASSERT_TRUE(display.start()) << display.error().toStdString();
    }
    void TearDown() override
    {
        pivolan.endAll();
        display.stop();
    }

    // The store with the rows the function adds, and settings that show the strip with the
    // bar whether or not it has items.
    void writeStore(const std::function<void(pvl::ObjectContext&, Preset*, APP*)>& rows)
    {
        pvlWriteProgramStore(pivolan, rows);
        pvlWriteStripShownDefaults(pivolan);
    }

    // Starts the program and waits until its start is over: the strip shown in full width,
    // the preferences window the program opens at start set aside, the activation of that
    // window handled by the program, and the keyboard shortcut handler made (a second
    // after the launch). An app change rebuilds the bar (and closes an open group), and
    // the handler's start resets the strip's gestures, so a test that acted before either
    // could see its work undone.
    void startProgram()
    {
        running = pivolan.startOnDisplay(display.name());
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            strip = pvlStripWindow(display);
            return !strip.isEmpty() || running->state() == QProcess::NotRunning;
        }));
        ASSERT_FALSE(strip.isEmpty()) << pivolan.logLines().join('\n').toStdString();
        ASSERT_TRUE(pvlMinimizePreferencesWindow(display));
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            static const QRegularExpression named("^\\(\\[<'[^']+'>\\],\\)$");
            return command("get_string_variable", "{'variableName': <'PVLActiveAppBundleIdentifier'>}")
                       .contains(named) ||
                running->state() == QProcess::NotRunning;
        })) << "the program saw no app activation";
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            const auto w = display.windowInfo(strip);
            return w && w->client.width() == kStripWidth && w->client.x() == (kScreenWidth - kStripWidth) / 2;
        }));
        ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
            return !logMatching("\\|short\\|init\\|").isEmpty() || running->state() == QProcess::NotRunning;
        })) << "the keyboard shortcut handler never started";
    }

    QString command(const QString& name, const QString& parameters) { return pvlScriptingCommand(name, parameters); }

    QStringList logMatching(const QString& pattern) const
    {
        return pivolan.logLines().filter(QRegularExpression(pattern));
    }

    PvlXDisplay display;
    ProgramUnderTest pivolan;
    QProcess* running = nullptr;
    QString strip;
};
