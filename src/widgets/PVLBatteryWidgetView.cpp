/*
 * Builds the battery button from a gesture's stored settings and keeps its title, icon and width
 * in step with the power sources. widgetWithGesture applies the settings before startMonitoring,
 * which sets up a change observer and a repeating timer; both lead to updateStatusItem. That
 * method uses the title shown as its memory of the last state and replaces text and icon only when
 * the title has to change. scheduleResize then folds any number of requests into one sizeToFit on
 * a later clock callback.
 */
#include "widgets/PVLBatteryWidgetView.h"

#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/VariantTypes.h"
#include "platform/power/PowerSources.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarItemSettings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <cmath>

namespace {

const QString kUnknownTime = QStringLiteral("?:??");
const QString kUnknownPercent = QStringLiteral("??%");
const QString kUnlimited = QStringLiteral("∞");

// A description's value when it has the kind the key needs; missing otherwise.
std::optional<double> number(const QVariantMap& source, const char* key)
{
    return pvl::finiteNumber(source.value(QLatin1String(key)));
}

// A boolean counts as it is and a finite number counts as true unless it is 0, so a source may
// report either 1 or true. Anything else gives false.
bool truth(const QVariantMap& source, const char* key)
{
    const QVariant v = source.value(QLatin1String(key));
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const std::optional<double> n = number(source, key);
    return n && *n != 0;
}

} // namespace

std::unique_ptr<PVLTouchBarButton> PVLBatteryWidgetView::widgetWithGesture(Gesture* row)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<PVLBatteryWidgetView> button(new PVLBatteryWidgetView);
    button->setIconNamed(kChargingIcon);
    button->setTitle(kUnknownTime, button->image());
    button->setGesture(row);
    const Trait* trait = row ? row->trait() : nullptr;
    if (trait && !trait->bezierPath().isEmpty())
        // Kept as stored, nulls included.
        button->setJson(QJsonDocument::fromJson(trait->bezierPath()).object().toVariantMap());
    const PVLTouchBarItemSettings s(button->json());
    button->m_showPercentage = s.truth(QStringLiteral("PVLTouchBarShowBatteryPercentage"));
    button->m_showRemainingTime = s.truth(QStringLiteral("PVLTouchBarShowRemainingBatteryTime"));
    button->m_hideBatteryIcon = s.truth(QStringLiteral("PVLTouchBarHideBatteryIcon"));
    // The icon is removed before the percent placeholder is set, because setTitle takes the image
    // along with the text.
    if (button->m_hideBatteryIcon)
        button->setIconNamed(nullptr);
    if (button->m_showPercentage && !button->m_showRemainingTime)
        button->setTitle(kUnknownPercent, button->image());
    button->startMonitoring();
    button->sizeToFit();
    return button;
}

PVLBatteryWidgetView::~PVLBatteryWidgetView()
{
    if (m_changeObserver)
        pvl::powerSources().removeChangeObserver(m_changeObserver);
    m_updateTimer.cancel();
    m_resizeTimer.cancel();
}

void PVLBatteryWidgetView::startMonitoring()
{
    // Keeps a second call from registering a second observer; the timer has its own check below.
    // With neither option stored the remaining time is switched on, which is what titleFor falls
    // back to anyway.
    if (!m_initialized) {
        if (!m_showPercentage && !m_showRemainingTime)
            m_showRemainingTime = true;
        QPointer<PVLBatteryWidgetView> self(this);
        m_changeObserver = pvl::powerSources().addChangeObserver([self] {
            if (self)
                self->updateStatusItem();
        });
        m_initialized = true;
    }
    updateStatusItem();
    if (!m_updateTimer.isValid()) {
        // Holds the widget weakly; the tolerance lets the system coalesce the wake-ups.
        QPointer<PVLBatteryWidgetView> self(this);
        m_updateTimer = pvl::clock().callEvery(kUpdateInterval, kUpdateTolerance, [self] {
            if (self)
                self->updateStatusItem();
        });
    }
}

QString PVLBatteryWidgetView::placeholderTitle() const
{
    return m_showPercentage && !m_showRemainingTime ? kUnknownPercent : kUnknownTime;
}

// Percent and minutes are padded to two digits, hours are not. With 85 percent and 2 hours 5
// minutes, both options give "85% (2:05h)", the percentage alone "85%", and the time alone "2:05".
QString PVLBatteryWidgetView::titleFor(qint64 hours, qint64 minutes) const
{
    if (m_showPercentage && m_showRemainingTime)
        return QString::asprintf("%02lld%% (%lld:%02lldh)", m_currentPercent, hours, minutes);
    if (m_showPercentage)
        return QString::asprintf("%02lld%%", m_currentPercent);
    return QString::asprintf("%lld:%02lld", hours, minutes);
}

void PVLBatteryWidgetView::setIconNamed(const char* name)
{
    if (!name) {
        m_iconName.clear();
        setImage(QImage(), true);
        return;
    }
    m_iconName = QLatin1String(name);
    setImage(PVLImageHelpers::imageNamed(m_iconName), true);
}

void PVLBatteryWidgetView::updateStatusItem()
{
    const pvl::PowerSources& power = pvl::powerSources();
    const double estimate = power.timeRemainingEstimate();
    const bool known =
        estimate != pvl::PowerSources::kTimeRemainingUnknown && estimate != pvl::PowerSources::kTimeRemainingUnlimited;
    // Both special estimates are replaced by 0 so that they are never split into a time. A known
    // estimate of 7500 seconds gives 2 hours and (7500 % 3600) / 60 = 5 minutes.
    const qint64 seconds = known ? qint64(estimate) : 0;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;

    // All present sources share one title and one percentage, so with several of them a later one
    // overrides an earlier one.
    for (const QVariantMap& source : power.powerSourcesInfo()) {
        if (!truth(source, pvl::PowerSources::kIsPresentKey))
            continue;
        // A source without a usable full capacity keeps the last percentage.
        const std::optional<double> current = number(source, pvl::PowerSources::kCurrentCapacityKey);
        const std::optional<double> max = number(source, pvl::PowerSources::kMaxCapacityKey);
        // The current capacity is cut to a whole number before the division and the result is cut
        // again: 4321.7 of 5000 becomes 4321 / 5000 * 100 = 86.42 and is stored as 86.
        if (current && max && *max > 0)
            m_currentPercent = qint64(std::trunc(std::trunc(*current) / *max * 100));

        const bool charging = truth(source, pvl::PowerSources::kIsChargingKey);
        const bool onBattery = source.value(QLatin1String(pvl::PowerSources::kPowerSourceStateKey)).toString() ==
            QLatin1String(pvl::PowerSources::kBatteryPowerValue);
        // On battery without a usable estimate an earlier time would be out of date, so the
        // placeholder replaces it, unless a placeholder is shown already.
        if (onBattery && !charging && !known) {
            if (title() == kUnknownTime || title() == kUnknownPercent)
                continue;
            if (!m_hideBatteryIcon)
                setIconNamed(kFullIcon);
            m_currentlyCharging = false;
            setTitle(placeholderTitle(), image());
            scheduleResize();
        } else if (estimate == pvl::PowerSources::kTimeRemainingUnlimited) {
            m_currentlyCharging = true;
            if (charging) {
                // This value is split as minutes, while the estimate above is in seconds: 95
                // becomes 1:35. A missing, zero or negative value leaves the present title and
                // icon in place.
                const qint64 toFull = qint64(number(source, pvl::PowerSources::kTimeToFullChargeKey).value_or(0));
                if (toFull <= 0)
                    continue;
                const QString text = titleFor(toFull / 60, toFull % 60);
                if (text != title()) {
                    if (!m_hideBatteryIcon)
                        setIconNamed(kChargingIcon);
                    setTitle(text, image());
                    scheduleResize();
                }
            } else if (title() != kUnlimited) {
                if (!m_hideBatteryIcon)
                    setIconNamed(kChargingIcon);
                setTitle(kUnlimited, image());
                scheduleResize();
            }
        } else {
            m_currentlyCharging = false;
            const QString text = titleFor(hours, minutes);
            if (text != title()) {
                // Below 20 percent the empty icon is chosen, from 20 to 69 the half one, from 70
                // the full one. The choice is made again only when the text changes.
                if (!m_hideBatteryIcon)
                    setIconNamed(m_currentPercent < 20 ? kEmptyIcon : m_currentPercent < 70 ? kHalfIcon : kFullIcon);
                setTitle(text, image());
                scheduleResize();
            }
        }
    }
    // Requested even when no title changed, since a change of m_currentlyCharging alone can alter
    // the width that sizeToFit picks.
    scheduleResize();
}

void PVLBatteryWidgetView::scheduleResize()
{
    if (m_resizeScheduled)
        return;
    m_resizeScheduled = true;
    QPointer<PVLBatteryWidgetView> self(this);
    m_resizeTimer = pvl::clock().callAfter(0, [self] {
        if (!self)
            return;
        // Cleared before sizing, so that a request raised while sizeToFit runs is queued anew and
        // not dropped.
        self->m_resizeScheduled = false;
        // The old width is kept to detect a widget that vanishes or comes back: 0 to 60 is posted,
        // 60 to 72 is not.
        const double width = self->frame().width();
        self->sizeToFit();
        // The title's width rule announces its own changes; a hidden widget's is told here.
        if (self->frame().width() != width && (self->frame().width() == 0 || width == 0))
            pvl::NotificationCenter::defaultCenter().post(
                QLatin1String(PVLTouchBarContainerView::kForceUpdateTouchBarFrames));
    });
}

void PVLBatteryWidgetView::sizeToFit()
{
    const PVLTouchBarItemSettings s(json());
    // The hidden frame keeps its x position. The early return matters, because the title rule
    // below would give the widget its width back.
    if (m_currentlyCharging && s.truth(QStringLiteral("PVLTouchBarBatteryHideOnCharging"))) {
        setFrame(QRectF(frame().x(), 0, 0, 0));
        return;
    }
    adjustFrameForAttributedTitle();
}
