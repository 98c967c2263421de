/*
 * Drives the drawing overlay and fills it with templates read from the store. The window is made
 * lazily, and making it asks for the first fill. A refresh empties the templates at once and only
 * marks the refill as pending; the main queue or the view's hook before recognition carries it
 * out, whichever comes first. Work posted to the main thread holds a weak reference to a member,
 * so it does nothing after the controller is destroyed.
 */
#include "input/mouse/HLVStrokeController.h"

#include "app/PVLLog.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "input/mouse/PVLDrawingNeighbours.h"
#include "input/mouse/PVLGestureDrawView.h"
#include "input/mouse/PVLStrokeWindow.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"

#include <QGuiApplication>

namespace {

HLVStrokeController* g_shared = nullptr;

const QString kGlobalApp = QStringLiteral("PV.G");
constexpr qint64 kDrawingClass = 1000;
constexpr qint64 kTriggerGroup = 630;
constexpr qint64 kTouchBarClass = 12;

// The drawing rows of an app (its bundle identifier bound, never pasted into the text):
// rows of active presets, top level or inside a trigger group.
pvl::Predicate drawingRowsOf(const QString& bundleIdentifier)
{
    return pvl::Predicate::fromFormat(
        QStringLiteral("belongsToPreset.activated > 0 AND ANY gestures.bundleIdentifier like %@ AND isTouchpad == %@ "
                       "AND (parent == nil OR parent.gestureType == %@ AND isTouchpad != %@)"),
        {bundleIdentifier, kDrawingClass, kTriggerGroup, kTouchBarClass});
}

} // namespace

HLVStrokeController::HLVStrokeController(PVLDrawingNeighbours& neighbours) : m_n(neighbours)
{
    g_shared = this;
}

HLVStrokeController::~HLVStrokeController()
{
    // A newer controller may have taken the place: with A made before B, destroying A leaves B
    // installed.
    if (g_shared == this)
        g_shared = nullptr;
}

HLVStrokeController* HLVStrokeController::sharedInstance()
{
    return g_shared;
}

PVLStrokeWindow* HLVStrokeController::window()
{
    if (!m_window) {
        m_window = std::make_unique<PVLStrokeWindow>(m_n);
        // Lets a stroke that ends before the queued refill still be compared with the current
        // drawings.
        m_window->drawView()->beforeRecognition = [this] { refillIfPending(); };
        const pvl::UserDefaults& d = pvl::UserDefaults::standard();
        m_window->resize(int(d.floatForKey(QStringLiteral("PVLDrawingAreaWidth"))),
                         int(d.floatForKey(QStringLiteral("PVLDrawingAreaHeight"))));
        // Comes after the window is stored, because registering drawings does nothing without one.
        unregisterAllNotNeededForCurrentApp();
    }
    return m_window.get();
}

PVLGestureDrawView* HLVStrokeController::drawView()
{
    return window()->drawView();
}

bool HLVStrokeController::windowVisible() const
{
    // Asks the member, not window(), so that a mere query does not create the overlay.
    return m_window && m_window->isVisible();
}

void HLVStrokeController::showWindow(const QString& sender)
{
    PVLStrokeWindow* w = window();
    const pvl::UserDefaults& d = pvl::UserDefaults::standard();
    const int width = int(d.floatForKey(QStringLiteral("PVLDrawingAreaWidth")));
    const int height = int(d.floatForKey(QStringLiteral("PVLDrawingAreaHeight")));
    // The size is read again at each showing, so changed defaults take effect without a new
    // window.
    w->resize(width, height);
    const QPointF pointer = pvl::desktop().pointerLocation();
    // Half the size is taken off to centre the overlay: a width of 400 with the pointer at x 1000
    // puts the left edge at 800.
    w->move(int(pointer.x() - width / 2.0), int(pointer.y() - height / 2.0));
    w->setObjectName(QStringLiteral("RecognizeWindow"));
    w->drawView()->update();
    w->drawView()->startRecording();
    w->drawView()->setImmediatelyHighlight(sender == QLatin1String("immediatelyHighlight"));
    w->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        w->raise();
}

void HLVStrokeController::hideWindow()
{
    pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock() || !m_window)
            return;
        // Ending the recording recognises the stroke, and this happens while the overlay is still
        // showing.
        m_window->drawView()->stopRecording();
        m_window->hide();
    });
}

void HLVStrokeController::startRecordingMouseGesture()
{
    // On the main thread the overlay starts at once: the press's positions go to it next,
    // and a release handled right after finds it recording.
    const auto start = [this] {
        // An overlay that is already showing is left alone, so a second call does not restart its
        // recording.
        if (!windowVisible())
            showWindow();
    };
    if (pvl::MainThread::isMainThread())
        return start();
    pvl::MainThread::post([start, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            start();
    });
}

// ---- templates -----------------------------------------------------------------------------

void HLVStrokeController::unregisterAllNotNeededForCurrentApp()
{
    // The old templates go at once, so none of them can match while the refill waits.
    unregisterAll();
    // The drawings come back on the main queue, once however many refreshes were asked
    // for before it ran; a stroke that ends before then registers them first, so it never
    // meets an empty list (a save right before a drawing clears it).
    m_refillPending = true;
    pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            refillIfPending();
    });
}

void HLVStrokeController::refillIfPending()
{
    // Each refresh posts its own call, but the first to run clears the mark: after three refreshes
    // in a row, one call refills and the other two return here.
    if (!m_refillPending)
        return;
    // Cleared before the registering, so that a refresh asked for meanwhile sets it again and is
    // not lost.
    m_refillPending = false;
    registerAllGlobalDrawings();
    registerAllForCurrentApp();
}

void HLVStrokeController::registerAllGlobalDrawings()
{
    // While the program is disabled for the frontmost app, neither the global drawings nor the
    // app's own are registered, so after a refresh the list stays empty.
    if (!m_n.pvlDisabled())
        registerDrawingsOf(kGlobalApp);
}

void HLVStrokeController::registerAllForCurrentApp()
{
    const QString front = m_n.frontmostApp();
    if (!m_n.pvlDisabled() && !front.isEmpty())
        registerDrawingsOf(front);
}

void HLVStrokeController::registerDrawingsOf(const QString& bundleIdentifier)
{
    pvl::ObjectContext* store = m_n.managedObjectContext();
    // Without a store or a window nothing is registered, and no error is reported. A refill used
    // up before the window exists does no harm, since window() asks for another.
    if (!store || !m_window)
        return;
    const QList<Gesture*> rows =
        store->fetch<Gesture>(pvl::FetchRequest(Gesture::entityName(), drawingRowsOf(bundleIdentifier)));
    for (Gesture* row : rows) {
        Trait* trait = row->trait();
        // Drawings have no switch of their own: the windows make their rows without one,
        // so only a row stored as switched off (by a preset, say) stays unregistered.
        if (!row->isEnabledNumber().value_or(true) || row->action() == 0 || !trait)
            continue;
        const QString name = trait->bezierName();
        if (trait->bezierPath().isEmpty())
            continue;
        QString why;
        const auto paths = PVLDrawingArchive::pathsFromData(trait->bezierPath(), &why);
        if (!paths) {
            // A drawing that cannot be read is logged and skipped, and the remaining rows are
            // still registered.
            PVLLog("DRAW", "drawing %1 skipped: %2", name, why);
            continue;
        }
        // For a drawing, this trait field is read as the two-way flag (anything but 0 means yes)
        // and the next one as the required score.
        const bool bidirectional = trait->comeRSSI().toInt() != 0;
        const double required = trait->leaveRSSI().toDouble();
        // Each variation becomes a template of its own under the same name: a drawing with three
        // paths registers three, and a match with any one gives that name.
        for (const QPainterPath& p : *paths)
            m_window->drawView()->registerUnistrokeWithName(name, p, bidirectional, required);
    }
}

void HLVStrokeController::unregisterAll()
{
    if (m_window)
        m_window->drawView()->unregisterAll();
}

void HLVStrokeController::registerUnistrokeWithName(const QString& name, const QPainterPath& path, double requiredScore)
{
    // Going through drawView() makes the window if there is none yet. The template added here
    // lasts until the next unregisterAll(), which a refresh also calls.
    drawView()->registerUnistrokeWithName(name, path, requiredScore);
}

void HLVStrokeController::registerUnistrokeWithName(const QString& name, const QPainterPath& path, bool bidirectional,
                                                    double requiredScore)
{
    drawView()->registerUnistrokeWithName(name, path, bidirectional, requiredScore);
}

void HLVStrokeController::updateStrokeColor()
{
    // A colour change alone does not create the window.
    if (m_window)
        m_window->drawView()->updateStrokeColor();
}

void HLVStrokeController::updateBackgroundColor()
{
    if (m_window)
        m_window->updateBackgroundColor();
}
