/*
 * Turns each request into one text line and the state it would leave behind, with no screen
 * involved. The touch-bar and function-bar calls share present() and minimize() and differ only in
 * the word recorded. Calls that change the bar or the tray item record first, then update the
 * state, and call stateChanged() last, so that an override reads the finished state. The enabling,
 * layout, presence and mouse calls do not notify.
 */
#include "platform/touchbar/TouchBarPresenter.h"

namespace pvl {

namespace {
QString yesNo(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

void RecordingTouchBarPresenter::setAllowsTouchesDuringTrackingLoops(bool allow)
{
    record(QStringLiteral("allowTouchesDuringTrackingLoops ") + yesNo(allow));
}

void RecordingTouchBarPresenter::enableSystemAppModal(int enable)
{
    record(QStringLiteral("enableSystemAppModal %1").arg(enable));
}

void RecordingTouchBarPresenter::setSystemModalShowsCloseBoxWhenFrontMost(int show)
{
    record(QStringLiteral("closeBoxWhenFrontMost %1").arg(show));
}

void RecordingTouchBarPresenter::setTouchBarLayoutDirection(const TouchBarContent&, int direction)
{
    record(QStringLiteral("layoutDirection %1").arg(direction));
}

void RecordingTouchBarPresenter::present(const TouchBarContent& bar, qint64 placement, const QString& tray,
                                         const char* kind)
{
    // The tray identifier is filled in last, so a percent sign in it is not taken for a marker by
    // a later arg().
    record(QStringLiteral("%1 %2 %3").arg(QLatin1String(kind)).arg(placement).arg(tray));
    m_bar = bar;
    m_presented = true;
    m_placement = placement;
    stateChanged();
}

void RecordingTouchBarPresenter::minimize(const TouchBarContent& bar, const char* kind)
{
    record(QLatin1String(kind));
    m_bar = bar;
    // m_placement keeps the value of the last presentation; only the flag tells that the bar is
    // down.
    m_presented = false;
    stateChanged();
}

void RecordingTouchBarPresenter::presentSystemModalTouchBar(const TouchBarContent& bar, qint64 placement,
                                                            const QString& systemTrayItemIdentifier)
{
    present(bar, placement, systemTrayItemIdentifier, "present");
}

void RecordingTouchBarPresenter::minimizeSystemModalTouchBar(const TouchBarContent& bar)
{
    minimize(bar, "minimize");
}

void RecordingTouchBarPresenter::presentSystemModalFunctionBar(const TouchBarContent& bar, qint64 placement,
                                                               const QString& systemTrayItemIdentifier)
{
    present(bar, placement, systemTrayItemIdentifier, "presentFunctionBar");
}

void RecordingTouchBarPresenter::minimizeSystemModalFunctionBar(const TouchBarContent& bar)
{
    minimize(bar, "minimizeFunctionBar");
}

void RecordingTouchBarPresenter::addSystemTrayItem(const TouchBarTrayItem& item)
{
    record(QStringLiteral("addTray ") + item.identifier);
    m_trayItem = item;
    stateChanged();
}

void RecordingTouchBarPresenter::removeSystemTrayItem(const TouchBarTrayItem& item)
{
    record(QStringLiteral("removeTray ") + item.identifier);
    // Removing another identifier leaves the current item in place, yet the line is recorded and
    // stateChanged() still runs.
    if (m_trayItem.identifier == item.identifier)
        m_trayItem = {};
    stateChanged();
}

void RecordingTouchBarPresenter::setControlStripPresenceForIdentifier(const QString& identifier, bool present)
{
    // Both values go into one arg() call, so an identifier that contains "%2" is not expanded.
    record(QStringLiteral("presence %1 %2").arg(identifier, yesNo(present)));
    m_presences.insert(identifier, present);
}

void RecordingTouchBarPresenter::postEventWithMouseActivity(int activity, double x, double y)
{
    record(QStringLiteral("mouse %1 %2 %3").arg(activity).arg(x).arg(y));
}

QStringList RecordingTouchBarPresenter::takeCalls()
{
    QStringList out;
    // The swap leaves m_calls empty, so the next take starts with the call after this one.
    out.swap(m_calls);
    return out;
}

} // namespace pvl
