/*
 * Keeps a button's title equal to the current time. The factory stores the settings, from which a
 * pattern and a zone are chosen; starting then builds one or two formatters, arms a one-shot timer
 * that later creates the repeating one, and sets the title at once. A change of the system's zone
 * repeats everything from the choice onwards. Formatters and timers are replaced at each start,
 * while the last shown text survives it and spares an unchanged title.
 */
#include "widgets/PVLDateTimeWidgetButton.h"

#include "app/PVLWeakTimer.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "widgets/PVLSystemTimeZone.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cmath>

namespace {

// Zone values at or below this select the stored-description mode.
constexpr double kNoZoneAtOrBelow = 973;

} // namespace

std::unique_ptr<PVLTouchBarButton> PVLDateTimeWidgetButton::widgetWithGesture(Gesture* row)
{
    // The constructor is private, so make_unique could not reach it.
    std::unique_ptr<PVLDateTimeWidgetButton> button(new PVLDateTimeWidgetButton);
    button->setTitle(QString());
    button->setGesture(row);
    const Trait* trait = row ? row->trait() : nullptr;
    // A row without stored settings still gets a button, with an empty title and neither timers
    // nor observer.
    if (trait && !trait->bezierPath().isEmpty()) {
        // Kept as stored, nulls included.
        button->setJson(QJsonDocument::fromJson(trait->bezierPath()).object().toVariantMap());
        button->initializeWidget();
        PVLDateTimeWidgetButton* self = button.get();
        auto& center = pvl::NotificationCenter::defaultCenter();
        button->m_zoneObserver =
            pvl::ScopedObserver(center,
                                center.addObserver(QLatin1String(PVLSystemTimeZone::kDidChange), nullptr,
                                                   [self](const pvl::Notification&) { self->timeZoneChanged(); }));
    }
    button->adjustFrameForAttributedTitle();
    return button;
}

PVLDateTimeWidgetButton::~PVLDateTimeWidgetButton()
{
    // The observer's callback holds a plain pointer to this button, so it is removed before
    // anything else is taken down.
    m_zoneObserver.reset();
    m_alignTimer.cancel();
    m_updateTimer.cancel();
}

void PVLDateTimeWidgetButton::timeZoneChanged()
{
    initializeWidget();
}

void PVLDateTimeWidgetButton::initializeWidget()
{
    const QVariantMap settings = json();
    const PVLTouchBarItemSettings s(settings);
    const QString format = s.string(QStringLiteral("PVLTouchBarDateFormat")).value_or(QString());
    const QVariant location = settings.value(QStringLiteral("PVLTouchBarTimeZoneLocation"));
    // A location takes precedence over the numeric zone. A stored null counts as no location and
    // falls through to the number.
    if (location.isValid() && !location.isNull()) {
        startTime(format, -1, location.toString());
        return;
    }
    // Offsets are stored as hours + 1000, so 1002 means GMT+2 and the limit of 973 would be 27
    // hours behind GMT. A missing value reads as 0 and ends in the description mode below.
    const double zone = s.number(QStringLiteral("PVLTouchBarDateWidgetTimeZone")).value_or(0);
    if (zone > kNoZoneAtOrBelow) {
        startTime(format, zone, QString());
        return;
    }
    startTime(gesture() ? gesture()->desc() : QString(), -1, QLatin1String(kSystemTimeZone));
}

void PVLDateTimeWidgetButton::startTime(const QString& format, double zone, const QString& location)
{
    // A restart can find either timer active. A pending alignment shot would otherwise still fire
    // and set up the repeating timer a second time.
    m_alignTimer.cancel();
    m_updateTimer.cancel();
    m_updateTimer = {};

    const QString locale = PVLDateFormatter::preferredLocale();
    // Lines after the second are ignored; an empty format still gives one empty line.
    const QStringList lines = format.split(QLatin1Char('\n'));
    m_dateFormatter = std::make_unique<PVLDateFormatter>(lines.value(0), locale);
    m_dateFormatterLine2.reset();
    if (lines.size() >= 2)
        m_dateFormatterLine2 = std::make_unique<PVLDateFormatter>(lines.at(1), locale);

    const auto forEach = [this](const auto& fn) {
        fn(*m_dateFormatter);
        if (m_dateFormatterLine2)
            fn(*m_dateFormatterLine2);
    };
    if (!location.isEmpty()) {
        // An unknown name keeps the system's zone.
        const QString system = PVLSystemTimeZone::name();
        const bool named = location != QLatin1String(kSystemTimeZone);
        forEach([&](PVLDateFormatter& f) {
            if (!named || !f.setTimeZoneName(location))
                f.setTimeZoneName(system);
        });
    } else {
        // 1005.5 becomes 19800 seconds and 997 becomes -10800.
        const double offset = std::trunc((zone - 1000) * 3600);
        forEach([&](PVLDateFormatter& f) { f.setTimeZoneOffset(int(offset)); });
    }

    // The search covers the whole format, quoted text included: "HH:mm:ss" updates every second,
    // "HH:mm" every 5.
    m_updateInterval = format.contains(QLatin1Char('s'), Qt::CaseInsensitive) ? 1 : 5;

    // The timer starts on the next whole second, so the seconds change with the clock's.
    const double now = pvl::clock().now();
    // At a clock value of 12.3 the wait is about 0.7 s; on a whole second it is 0.
    const double delay = std::ceil(now) - now;
    QPointer<PVLDateTimeWidgetButton> self(this);
    m_alignTimer = pvl::clock().callAfter(delay, [self] {
        if (!self)
            return;
        self->m_updateTimer.cancel();
        self->m_updateTimer = PVLWeakTimer::scheduledTimerWithTimeInterval(
            self->m_updateInterval, self.data(),
            [](QObject* target) { static_cast<PVLDateTimeWidgetButton*>(target)->updateTime(); }, true);
    });
    // Fills the title now instead of leaving it until the first tick.
    updateTime();
}

void PVLDateTimeWidgetButton::updateTime()
{
    if (!m_dateFormatter)
        return;
    // Both lines format the same reading, so they cannot fall on different sides of a second or of
    // midnight.
    const double now = pvl::clock().now();
    QString text = m_dateFormatter->format(now);
    if (m_dateFormatterLine2)
        text += QLatin1Char('\n') + m_dateFormatterLine2->format(now);
    // With "HH:mm" and a tick every 5 s, about 11 of 12 ticks stop here and skip the title and
    // frame work.
    if (text == m_currentValue)
        return;
    setTitle(text);
    m_currentValue = title();
    adjustFrameForAttributedTitle();
}
