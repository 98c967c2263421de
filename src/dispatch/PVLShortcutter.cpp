// The dispatcher object, its neighbours, the dispatch entries and the delayed dispatch.

#include "dispatch/PVLShortcutter.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLDispatchContext.h"
#include "dispatch/PVLEventSource.h"
#include "dispatch/PVLTrackpadInput.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLocale>

#include <exception>

namespace {

// Stand-in neighbours until the real ones are installed: they answer neutrally and do
// nothing, so the dispatcher never needs to test for a missing neighbour.
class IdleTrackpadInput : public PVLTrackpadInput
{
public:
    int getLastUsedTrackpadType() const override { return 0; }
    qint64 getLastTap() const override { return 0; }
    void setNamedTrigger(const QString&) override { }
    void setNoTouchTimeout(double) override { }
    void startRepeatTimer(Gesture*) override { }
    void actuatey(int) override { }
};

IdleTrackpadInput g_idleTrackpad;

// Trigger classes of touch and remote input, whose rows may repeat or arm a no-touch
// named trigger while the touch lasts.
bool isTouchClass(qint64 c)
{
    return c == 0 || c == 1 || c == 4 || c == 5 || c == 8 || c == -20;
}

// A row inside a parent of this type still counts as top-level when several rows match.
constexpr qint64 kTouchBarGroup = 630;

} // namespace

// Both the event source and the touch input are set from the start, so code here may use
// m_eventSource and m_touch without a null test; the setters keep that rule.
PVLShortcutter::PVLShortcutter() : m_eventSource(std::make_unique<PVLEventSource>()), m_touch(&g_idleTrackpad) { }

PVLShortcutter::~PVLShortcutter()
{
    // The timer's callback captures this, so a pending one must not outlive the object.
    stopDelayTimer();
}

// The local static is initialised once even if threads race for the first call. Since the object
// outlives its neighbours, the owner of one set by raw pointer has to take it back before
// destroying it, as SwitchObserverEngine does with the tracker and the usage log.
PVLShortcutter* PVLShortcutter::sharedInstance()
{
    // Never destroyed: recognisers may still call in while the process ends.
    static PVLShortcutter* const instance = new PVLShortcutter;
    return instance;
}

// ---- neighbours --------------------------------------------------------------------

void PVLShortcutter::setPerform(std::unique_ptr<PVLActionEngine> engine)
{
    m_perform = std::move(engine);
    if (m_perform)
        m_perform->setupWithSource(m_eventSource.get());
}

void PVLShortcutter::setEventSource(std::unique_ptr<PVLEventSource> source)
{
    // Null brings back a default source. The assignment frees the old source, and the engine was
    // given only a raw pointer to it, so it is handed the new one straight away.
    m_eventSource = source ? std::move(source) : std::make_unique<PVLEventSource>();
    if (m_perform)
        m_perform->setupWithSource(m_eventSource.get());
}

void PVLShortcutter::setTouchObserver(PVLTrackpadInput* input)
{
    m_touch = input ? input : &g_idleTrackpad;
}

void PVLShortcutter::setHotKeyCenter(PVLHotKeyCenter* center)
{
    m_hotKeys = center;
}

void PVLShortcutter::setSwitchObserver(PVLDispatchContext* context)
{
    // The release store makes a fully built context visible to a thread that reads the pointer
    // with acquire order.
    m_context.store(context, std::memory_order_release);
}

void PVLShortcutter::setWindowInspector(PVLWindowInspector* inspector)
{
    m_windows = inspector;
}

void PVLShortcutter::setUsageLog(PVLUsageLog* log)
{
    m_usageLog = log;
}

void PVLShortcutter::setManagedObjectContext(pvl::ObjectContext* context)
{
    m_store = context;
}

QString PVLShortcutter::lastGestureDescription() const
{
    // The copy is made under the lock, so a reader on another thread never sees a half-written
    // string.
    std::lock_guard<std::mutex> lock(m_descriptionMutex);
    return m_lastGestureDescription;
}

QString PVLShortcutter::lastActionDescription() const
{
    std::lock_guard<std::mutex> lock(m_descriptionMutex);
    return m_lastActionDescription;
}

void PVLShortcutter::setLastActionDescription(const QString& text)
{
    std::lock_guard<std::mutex> lock(m_descriptionMutex);
    m_lastActionDescription = text;
}

// ---- dispatch ------------------------------------------------------------------------

bool PVLShortcutter::performShortcutOrActionForGestureID(qint64 gestureId, bool checkOnly)
{
    return performShortcutOrActionForGestureID(gestureId, checkOnly, QString(), QVariant());
}

bool PVLShortcutter::performShortcutOrActionForGestureID(qint64 gestureId, bool checkOnly,
                                                         const QString& additionalString,
                                                         const QVariant& additionalNumber,
                                                         const QString& bezierPathName)
{
    bool result = false;
    // The block writes result by reference and it is read right after, so this relies on the block
    // having finished when the call returns.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        result = performShortcutOrActionForGestureIDMT(gestureId, checkOnly, additionalString, additionalNumber,
                                                       bezierPathName);
    });
    return result;
}

// Despite its name, this takes the full route: the hop to the main thread, then both lookups.
bool PVLShortcutter::performShortcutOrActionForGestureIDReal(qint64 gestureId)
{
    return performShortcutOrActionForGestureID(gestureId, false);
}

bool PVLShortcutter::performShortcutOrActionForGestureIDReal(qint64 gestureId, bool checkOnly,
                                                             const QString& additionalString,
                                                             const QVariant& additionalNumber)
{
    return performShortcutOrActionForGestureID(gestureId, checkOnly, additionalString, additionalNumber);
}

bool PVLShortcutter::performShortcutOrActionForGestureIDMT(qint64 gestureId, bool checkOnly,
                                                           const QString& additionalString,
                                                           const QVariant& additionalNumber,
                                                           const QString& bezierPathName)
{
    // First the frontmost app's, activation groups' and global rows; when its row declines
    // to run, the global rows alone. (When the first lookup found no rows at all, the
    // global rows are known to be none as well.)
    bool foundRows = false;
    bool result =
        dispatchWithFetchType(gestureId, checkOnly, additionalString, additionalNumber, bezierPathName, 0, &foundRows);
    // A second pass needs rows found and none run. For example, an app row whose run returns false
    // leads to fetch type 1, while an empty first lookup ends here. A run that throws also counts
    // as declined.
    if (!result && foundRows)
        result =
            dispatchWithFetchType(gestureId, checkOnly, additionalString, additionalNumber, bezierPathName, 1, nullptr);
    // A check-only call that finds a row is recorded too, not just a real run.
    if (result && viewOnly()) {
        QString language = pvl::UserDefaults::standard().stringForKey(QStringLiteral("PVLLanguageOverride"));
        if (language.isEmpty()) {
            const QStringList preferred = QLocale::system().uiLanguages();
            language = preferred.isEmpty() ? QString() : preferred.first();
        }
        const QLocale locale = language.isEmpty() ? QLocale::system() : QLocale(language);
        // Seconds and milliseconds only: 14:03:07.045 gives "07:045" in a locale with Western
        // digits.
        const QString stamp =
            locale.toString(pvl::clock().currentDateTime().toLocalTime().time(), QStringLiteral("ss:zzz"));
        const QString text = stamp + QLatin1Char(' ') + pvl::PVLData::getGestureNameForID(gestureId);
        std::lock_guard<std::mutex> lock(m_descriptionMutex);
        m_lastGestureDescription = text;
    }
    return result;
}

// Unlike the overloads above, this does a single lookup of the given type and does not change
// threads, so off the main thread it returns false.
bool PVLShortcutter::performShortcutOrActionForGestureIDReal(qint64 gestureId, bool checkOnly,
                                                             const QString& additionalString,
                                                             const QVariant& additionalNumber,
                                                             const QString& bezierPathName, qint64 fetchType)
{
    return dispatchWithFetchType(gestureId, checkOnly, additionalString, additionalNumber, bezierPathName, fetchType,
                                 nullptr);
}

bool PVLShortcutter::dispatchWithFetchType(qint64 gestureId, bool checkOnly, const QString& additionalString,
                                           const QVariant& additionalNumber, const QString& bezierPathName,
                                           qint64 fetchType, bool* foundRows)
{
    if (!pvl::MainThread::isMainThread())
        return false;
    try {
        QList<Gesture*> rows =
            mainFindGesturesWith({gestureId}, additionalString, additionalNumber, bezierPathName, -1, fetchType, false);
        // Set before anything runs, so the caller can tell "no rows" from "rows that declined".
        if (foundRows)
            *foundRows = !rows.isEmpty();
        if (rows.isEmpty()) {
            if (viewOnly())
                setLastActionDescription(QString(""));
            return false;
        }
        // Must stay ahead of the menu, the touch arming and the run, so that a check has none of
        // these effects.
        if (checkOnly)
            return true;
        if (rows.size() > 1) {
            // The parent clause of the lookup already keeps only top-level rows and rows
            // inside a Touch Bar group; keep the list honest all the same.
            rows.removeIf([](Gesture* g) { return g->parent() && g->parent()->gestureType() != kTouchBarGroup; });
            showMenuForMultipleGestures(rows, false);
            return true;
        }
        Gesture* row = rows.first();
        // isTouchpad() yields a class number here, not a yes or no.
        if (isTouchClass(row->isTouchpad()) && m_touch->getLastTap() > 0) {
            if (Trait* trait = row->trait()) {
                const QString named = trait->named_trigger();
                // Passed on even when null, so this row's value replaces one set by an earlier
                // row.
                m_touch->setNamedTrigger(named);
                // Tests null, not empty: an empty but non-null name still sets the timeout.
                if (!named.isNull())
                    m_touch->setNoTouchTimeout(trait->noTouchTimeout());
            }
            if (row->repeatRate() > 0.001)
                m_touch->startRepeatTimer(row);
        }
        // Nudge the event loop so that whatever the run changes on screen is handled
        // promptly.
        if (QCoreApplication::instance())
            if (QAbstractEventDispatcher* d =
                    QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
                d->wakeUp();
        return performActionForGesture(row);
    } catch (const std::exception& e) {
        logException(e);
        return false;
    }
}

// ---- delayed dispatch ------------------------------------------------------------------

bool PVLShortcutter::performShortcutOrActionForGestureIDDelayedBy(qint64 gestureId, double seconds)
{
    const float delay = float(seconds);
    // The timer is requested whether or not a row matches. The return value only says whether one
    // matches now, not that it ran.
    pvl::MainThread::post([this, gestureId, delay] { createDelayTimerWithArguments(gestureId, delay); });
    return performShortcutOrActionForGestureID(gestureId, true);
}

void PVLShortcutter::createDelayTimerWithArguments(qint64 gestureId, double seconds)
{
    std::lock_guard<std::mutex> lock(m_delayMutex);
    // There is one delay slot, and a new request replaces the pending one. With A delayed by 0.5 s
    // at time 0 and B by 0.5 s at 0.2 s, only B runs, at about 0.7 s.
    m_delayTimer.cancel();
    m_delayTimer = pvl::clock().callAfter(
        seconds, [this, gestureId] { performShortcutOrActionForGestureNumberObject(gestureId); });
}

void PVLShortcutter::performShortcutOrActionForGestureNumberObject(qint64 gestureId)
{
    // The rows are looked up afresh when the timer fires, so the frontmost app and the rows of
    // that moment decide, not those at the request.
    performShortcutOrActionForGestureID(gestureId, false);
}

void PVLShortcutter::stopDelayTimer()
{
    std::lock_guard<std::mutex> lock(m_delayMutex);
    // May run when no delay was ever set, as from the destructor, so cancelling a default timer
    // has to be harmless.
    m_delayTimer.cancel();
    m_delayTimer = pvl::Timer();
}
