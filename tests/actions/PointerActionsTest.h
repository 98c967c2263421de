/*
 * Lets the pointer primitives run without a real desktop and turns what they do into lines of text
 * that a test can compare. A test calls makePointer(), which builds the primitives on the fake
 * neighbours and registers them on the Pointer and System routers. Operations sent to those topics
 * then reach the primitives first, and unclaimed ones fall through to the recording topics. The
 * fake and the fixture write to the same log, so the order of calls across them can be checked
 * too.
 */
#pragma once

// The pointer primitives over recording neighbours, the simulated input system and the
// simulated desktop: the neighbours' calls, the taps and the posted events land in the
// fixture's one log; the primitives answer the pointer and system topics' operations
// and pass the rest to the recording topics.

#include "ActionsTestSupport.h"
#include "PvlPrinters.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLPointerActions.h"
#include "platform/events/PointerSystem.h"
#include "platform/sim/SimPointerSystem.h"

#include <QApplication>
#include <QStyleHints>

namespace pointertest {

// Commands are written to the log, while questions are answered from the public fields, which a
// test sets beforehand to steer the primitives.
class RecordingPointerNeighbours : public PVLPointerNeighbours
{
public:
    explicit RecordingPointerNeighbours(actionstest::Log& log) : m_log(log) { }
    QRectF windowRectForCurrentlyActiveWindowViaCGS() override { return activeWindow; }
    void startRelativeWindowMoving() override { m_log.add("wm:startRelativeWindowMoving"); }
    void stopRelativeWindowMoving() override { m_log.add("wm:stopRelativeWindowMoving"); }
    // Logs the check but not its argument; the field decides whether a title-bar action counts as
    // having run.
    bool checkTitlebarAndPerformAction(bool) override
    {
        m_log.add("wm:checkTitlebar");
        return titlebarTriggerRuns;
    }
    bool isAPIActivated() override { return apiActivated; }
    // Logs the click type alone, as in "handler:windowButton 2"; the event itself is ignored.
    bool executeWindowButtonAction(const pvl::SyntheticEvent&, int clickType) override
    {
        m_log.add(QStringLiteral("handler:windowButton %1").arg(clickType));
        return windowButtonTriggerRuns;
    }
    void enableSynthDrag(int dragType) override { m_log.add(QStringLiteral("handler:synthDrag %1").arg(dragType)); }
    void disableSynthDrag() override { m_log.add("handler:synthDrag off"); }
    bool isCmdDown() override { return cmdDown; }
    void setWindowMoving(bool moving) override { m_log.add(QStringLiteral("handler:windowMoving %1").arg(moving)); }
    void disableEventTapMouseMoved() override { m_log.add("handler:mouseMovedTap off"); }
    void invalidateDrawingTimer() override { m_log.add("handler:drawingTimer off"); }
    void setTrackpadMoving(bool moving) override { m_log.add(QStringLiteral("trackpad:moving %1").arg(moving)); }
    // Keeps the flag in step with the log, so drawingWindowVisible() reflects the last show or
    // hide.
    void showDrawingWindow(bool highlight) override
    {
        m_log.add(QStringLiteral("drawing:show %1").arg(highlight));
        drawingVisible = true;
    }
    void hideDrawingWindow() override
    {
        m_log.add("drawing:hide");
        drawingVisible = false;
    }
    bool drawingWindowVisible() override { return drawingVisible; }
    PVLWindowButtonUse windowButtonUse() override { return use; }

    QRectF activeWindow;
    bool apiActivated = true;
    bool titlebarTriggerRuns = false;
    bool windowButtonTriggerRuns = false;
    bool cmdDown = false;
    bool drawingVisible = false;
    PVLWindowButtonUse use;

private:
    // Refers to the fixture's log, which must outlive this object.
    actionstest::Log& m_log;
};

class PointerActionsTest : public actionstest::ActionsTest
{
protected:
    static constexpr qint64 kAppPid = 40;

    void SetUp() override
    {
        ActionsTest::SetUp();
        pvl::setPointerSystem(&system);
        // One screen whose second rectangle leaves out a strip of 25 at the top: 25 + 1055 = 1080.
        desktop.setScreens({pvl::Screen{QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), "main"}});
        desktop.setPointerLocation(QPointF(500, 400));
        // The owner of the windows the tests put under the pointer.
        desktop.launchApplication(pvl::RunningApplication{"org.example.app", "App", kAppPid, {}});
        // The interval is an application-wide style hint, so it is set for each test rather than
        // taken from the platform or an earlier test.
        setDoubleClickInterval(0.5);
        for (PVLActionTopicId id : {PVLActionTopicId::Pointer, PVLActionTopicId::System}) {
            // Operations the router does not have go to the recording topic, and the neighbours
            // see the router in that topic's place.
            routers[size_t(id)].setFallback(&topic(id));
            neighbours.setTopic(id, &routers[size_t(id)]);
        }
    }
    void TearDown() override
    {
        // Destroyed while the simulated pointer system is still installed.
        pointer.reset();
        pvl::setPointerSystem(nullptr);
        ActionsTest::TearDown();
    }
    // Call it after SetUp. The returned reference is valid until TearDown or the next call, which
    // replaces the object.
    PVLPointerActions& makePointer()
    {
        make();
        pointer = std::make_unique<PVLPointerActions>(*actions, neighbours, fake);
        pointer->addOperationsTo(routers[size_t(PVLActionTopicId::Pointer)], routers[size_t(PVLActionTopicId::System)]);
        log.take();
        return *pointer;
    }
    // The log since the last call without the reset that ends every action sequence.
    QStringList takeWithoutTail()
    {
        // Removes every reset line wherever it stands, so a test about the reset itself must use
        // take().
        QStringList lines = take();
        lines.removeAll(QStringLiteral("text:resetState()"));
        return lines;
    }
    static void setDoubleClickInterval(double seconds)
    {
        // Qt wants whole milliseconds: 0.5 becomes 500, and any fraction is cut off.
        QApplication::styleHints()->setMouseDoubleClickInterval(int(seconds * 1000));
    }
    // The mouse events posted since the last call: "leftDown c1", "leftUp c2", ...
    QStringList clicks()
    {
        QStringList out;
        // Taking the events also empties the poster, so the next call starts afresh.
        for (const pvl::SyntheticEvent& e : poster.takePostedEvents()) {
            const QString d = actionstest::describe(e);
            // Keeps the first and third blank-separated fields of the description and leaves out
            // the one between.
            out << d.section(' ', 0, 0) + ' ' + d.section(' ', 2, 2);
        }
        return out;
    }

    pvl::SimPointerSystem system{&desktop};
    // Indexed by topic id; SetUp connects the Pointer and System slots.
    std::array<PVLActionTopicRouter, kPVLActionTopicCount> routers;
    RecordingPointerNeighbours fake{log};
    std::unique_ptr<PVLPointerActions> pointer;
};

} // namespace pointertest
