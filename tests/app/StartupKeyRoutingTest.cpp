/*
 * Checks where PVLApplication::routeKeyDown() sends a key press while the delegate records a
 * shortcut or a key sequence. A provider closure names the possible targets, and the delegate's
 * two flags choose the kind of recording. All widgets write to one shared log, so the order of its
 * lines is the order of the routing. The provider is held by the application class and not by the
 * fixture, so it has to be cleared after each test.
 */
#include "PvlTest.h"
#include "QtPrinters.h"

#include "app/PVLApplication.h"
#include "app/PivolanAppDelegate.h"

#include <QKeyEvent>
#include <QWidget>

namespace {

// Records the key-downs it gets, as a window or as a recorder that takes them or not.
class KeySink : public QWidget, public PVLKeyEquivalentHandler
{
public:
    // The log is held by reference and has to outlive the widget; the fixture's member does, as
    // the widgets are locals of the test. The last argument is the answer given to every key
    // equivalent.
    KeySink(QString name, QStringList& log, bool accepts = true)
        : m_name(std::move(name)), m_log(log), m_accepts(accepts)
    { }
    bool performKeyEquivalent(QKeyEvent*) override
    {
        // Logged before the answer, so a target that refuses the key leaves a trace too.
        m_log << m_name + " equivalent";
        return m_accepts;
    }

protected:
    bool event(QEvent* e) override
    {
        // Tells a key press that arrives as an ordinary event from one offered through
        // performKeyEquivalent().
        if (e->type() == QEvent::KeyPress)
            m_log << m_name + " key";
        return QWidget::event(e);
    }

private:
    QString m_name;
    QStringList& m_log;
    bool m_accepts;
};

// A plain widget with the focus.
class PlainWidget : public QWidget
{
public:
    explicit PlainWidget(QStringList& log) : m_log(log) { }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            m_log << "focus key";
        return QWidget::event(e);
    }

private:
    QStringList& m_log;
};

} // namespace

class StartupKeyRoutingTest : public PvlTest
{
protected:
    void TearDown() override
    {
        // The providers capture widgets on the test's stack by reference, so one left in place
        // would point to destroyed objects.
        PVLApplication::setKeyRecordingTargetsProvider(nullptr);
        PvlTest::TearDown();
    }
    // Delivers a key-down to receiver the way the application object does.
    void press(QObject* receiver)
    {
        // May live on the stack, since sendEvent() delivers it before returning. Normal delivery
        // follows only if the routing did not use up the event.
        QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
        if (!PVLApplication::routeKeyDown(receiver, &e))
            QCoreApplication::sendEvent(receiver, &e);
    }
    QStringList log;
};

TEST_F(StartupKeyRoutingTest, RoutesKeyDownsWhileRecording)
{
    PivolanAppDelegate delegate;
    PlainWidget focus(log);
    KeySink recorder("recorder", log, false), appEditor("sheet editor", log, false), editor("field editor", log, false);
    KeySink window("window", log), sheet("sheet", log);
    PVLApplication::setKeyRecordingTargetsProvider([&] {
        return PVLKeyRecordingTargets{&recorder, &appEditor, &editor, &window, &sheet};
    });

    struct Case
    {
        const char* name;
        bool shortcut;
        bool sequence;
        QStringList expected;
    };
    // While a shortcut is recorded, the three editors are asked in turn and refuse, then the
    // window and the sheet get the press as a plain event, and the focused widget comes last.
    // While a sequence is recorded, no widget sees the key.
    const Case cases[] = {
        {"not recording", false, false, {"focus key"}},
        {"recording a shortcut, nobody takes it",
         true,
         false,
         {"recorder equivalent", "sheet editor equivalent", "field editor equivalent", "window key", "sheet key",
          "focus key"}},
        {"recording a key sequence", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.setCurrentlyRecordingShortcut(c.shortcut);
        delegate.setCurrentlyRecordingKeySequence(c.sequence);
        log.clear();
        press(&focus);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(StartupKeyRoutingTest, FirstTakerEndsTheRouting)
{
    PivolanAppDelegate delegate;
    PlainWidget focus(log);
    // The second target takes the key, so the third must not be asked although it would accept as
    // well, and the focused widget gets nothing.
    KeySink recorder("recorder", log, false), appEditor("sheet editor", log, true), editor("field editor", log, true);
    PVLApplication::setKeyRecordingTargetsProvider([&] {
        return PVLKeyRecordingTargets{&recorder, &appEditor, &editor};
    });
    delegate.setCurrentlyRecordingShortcut(true);
    press(&focus);
    EXPECT_EQ(log, (QStringList{"recorder equivalent", "sheet editor equivalent"}));

    // Program shortcuts do not fire while recording.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
    // Starts from a refused event, so that the acceptance checked below can come only from the
    // routing.
    override.ignore();
    EXPECT_TRUE(PVLApplication::routeKeyDown(&focus, &override));
    EXPECT_TRUE(override.isAccepted());
}

TEST_F(StartupKeyRoutingTest, FocusedRecorderGetsTheKeyAlone)
{
    PivolanAppDelegate delegate;
    // The focused widget refuses and the other would accept, yet the key must not move on to the
    // other one.
    KeySink focusedRecorder("focused recorder", log, false), recorder("recorder", log);
    PVLApplication::setKeyRecordingTargetsProvider([&] { return PVLKeyRecordingTargets{&recorder}; });
    focusedRecorder.show();
    focusedRecorder.activateWindow();
    focusedRecorder.setFocusPolicy(Qt::StrongFocus);
    focusedRecorder.setFocus();
    processEvents();
    // Some platforms give a test window no focus, and then there is nothing to check here.
    if (QApplication::focusWidget() != &focusedRecorder)
        GTEST_SKIP() << "the platform gives no focus";
    delegate.setCurrentlyRecordingShortcut(true);
    press(&focusedRecorder);
    EXPECT_EQ(log, QStringList{"focused recorder equivalent"});
}
