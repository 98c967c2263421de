// The action form of two action rows in a real configuration column on an X display,
// for the real-desktop test: the custom text of action 118 (with a placeholder chosen
// from the insert menu), the window layout of action 268 (captured from a simulated
// window list), the JavaScript editor of action 253 after a run and the shell editor of
// action 206. For each the program tells "form <action> <x> <y> <w> <h>" (the column on
// screen) and waits for the file "<action>.seen" in the exchange folder (PVL_PROBE_DIR).
// Then the shell editor pops out: "popout <x> <y> <w> <h>", and the file "popout.seen".

#include "PvlActivateWindow.h"
#include "../forms/ActionFormTestSupport.h"
#include "../forms/FormCellHarness.h"
#include "FormProbeOutput.h"
#include "PvlWaitUntil.h"

#include "preferences/forms/PVLClickAndTextInsertCells.h"
#include "preferences/forms/PVLFormScriptCells.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gmock/gmock.h>

#include <cstdio>

class ActionFormOnDisplay : public FormCellHarness
{
protected:
    // Shows the action form for a stored row of the action and waits until the test saw it.
    void showAndWait(qint64 action, const std::function<void(Gesture*)>& fill, const std::function<void()>& edit)
    {
        useForm(&PVLFormDefaultAction::configForTrigger);
        Gesture* g = addStoredTrigger();
        g->setAction(action);
        g->setShortcut("-1");
        fill(g);
        selectAndBuild(g);
        edit();
        advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
        QWidget* window = pane()->window();
        window->resize(1100, 900);
        window->move(0, 0);
        ASSERT_TRUE(pvlActivateWindow(window));
        tell(QStringLiteral("form %1 ").arg(action) + place(pane()));
        const QString seen = qEnvironmentVariable("PVL_PROBE_DIR") + QStringLiteral("/%1.seen").arg(action);
        ASSERT_TRUE(pvlWaitUntil([&] { return QFile::exists(seen); }, 60000));
    }
};

TEST_F(ActionFormOnDisplay, CustomTextThenWindowLayout)
{
    ASSERT_FALSE(qEnvironmentVariable("PVL_PROBE_DIR").isEmpty());
    showAndWait(
        118,
        [](Gesture* g) {
            g->setLaunchPath("Kind regards,\nAda ");
            g->setAdditionalInteger("3");
        },
        [this] {
            auto* insert = qobject_cast<PVLFormCustomTextInsertDropDown*>(cellFor("customTextInsert"));
            ASSERT_NE(insert, nullptr);
            insert->menuWillOpen(insert->menu());
            insert->menu()->actions().at(2)->menu()->actions().at(1)->trigger();
        });

    PvlSimWindowManager windows(desktop);
    desktop.launchApplication(pvl::RunningApplication{"org.example.Editor", "Editor", 10, "/usr/bin/editor"});
    desktop.addWindow(pvl::WindowInfo{1, 10, "notes.txt", {100, 80, 640, 480}});
    showAndWait(
        268, [](Gesture* g) { g->setLaunchPath("Desk"); },
        [this] {
            if (PVLFormItemPtr capture = bridge->service().formItemWithID("captured"))
                bridge->service().changeValueForFormElement(
                    capture, capture->actionBlock(&bridge->service(), bridge->service().currentlyEditingGesture()));
        });
}

TEST_F(ActionFormOnDisplay, ScriptEditors)
{
    ASSERT_FALSE(qEnvironmentVariable("PVL_PROBE_DIR").isEmpty());
    showAndWait(
        253, [](Gesture* g) { g->setLaunchPath("// the answer\nconst answer = 6 * 7;\nanswer"); },
        [this] {
            auto* cell = qobject_cast<PVLFormAppleScriptCell*>(cellFor("scriptSettings"));
            ASSERT_NE(cell, nullptr);
            // An in-process run shows its result under the source.
            cell->runScript();
            ASSERT_TRUE(pvlWaitUntil([&] { return cell->resultView()->toPlainText() == "42"; }, 20000));
            advance(PVLFormAppleScriptCell::kStatePollInterval);
        });
    showAndWait(
        206,
        [](Gesture* g) {
            g->setLaunchPath("echo \"$BASH_VERSION\"\nprintenv FOO");
            g->setAdditionalActionString("/bin/bash:::-c:::-:::FOO=1");
        },
        [] {});

    // The shell editor popped out into a window of its own over the form.
    auto* cell = qobject_cast<PVLFormShellScriptCell*>(cellFor("shellScriptSettings"));
    ASSERT_NE(cell, nullptr);
    cell->undockButton()->click();
    QWidget* popout = nullptr;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("PVLPopoutWindow") && w->isVisible() && w->isActiveWindow())
                    popout = w;
            return popout != nullptr;
        },
        20000));
    tell(QStringLiteral("popout ") + place(popout));
    const QString seen = qEnvironmentVariable("PVL_PROBE_DIR") + QStringLiteral("/popout.seen");
    ASSERT_TRUE(pvlWaitUntil([&] { return QFile::exists(seen); }, 60000));
    popout->close();
}

// On the display the environment names (no offscreen platform here).
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
