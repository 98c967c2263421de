// The program's item in the control strip: made on the first wanted request, registered
// with the system twice, reconfigured for the frontmost app's control-strip trigger,
// removed when not wanted, and what a tap on it does.

#include "touchbar/PVLTouchBarCenter.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarBuild.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarHost.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

constexpr double kDebounceSeconds = 0.15;
constexpr double kFirstRegistrationSeconds = 0.1;
constexpr double kSecondRegistrationSeconds = 0.3;
constexpr double kPresenceAfterRemovalSeconds = 0.1;
constexpr int kIconPoints = 22;

bool showControlStripItemDefault()
{
    return pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLShowControlStripItem"));
}

// The program's icon for the control strip at the bar's icon size.
QImage defaultIcon()
{
    const QImage source = PVLImageHelpers::imageNamed(QStringLiteral("PVL-icon8"));
    if (source.isNull())
        return {};
    QImage out = source.scaled(QSize(kIconPoints, kIconPoints) * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(2);
    return out;
}

} // namespace

Gesture* PVLTouchBarCenter::firstControlStripTrigger() const
{
    const QList<Gesture*> rows = m_build->currentControlStripButtons();
    return rows.isEmpty() ? nullptr : rows.first();
}

pvl::TouchBarTrayItem PVLTouchBarCenter::trayItem() const
{
    return {QLatin1String(kSystemStaticIcon), m_sysTrayButton.get()};
}

// The presence follows the item in the control strip: withdrawn (NO) when the item is
// taken out for good, YES when it is registered or taken out only to be added again.
// (Keying it on the item object alone would leave a removed item present: the object is
// kept until the program ends.)
void PVLTouchBarCenter::removeTrayItemAndSetPresence(bool addedAgain)
{
    m_presenter.removeSystemTrayItem(trayItem());
    m_presenter.setControlStripPresenceForIdentifier(QLatin1String(kSystemStaticIcon), addedAgain);
    if (addedAgain)
        m_presenter.addSystemTrayItem(trayItem());
}

void PVLTouchBarCenter::registerTrayItem()
{
    m_presenter.setControlStripPresenceForIdentifier(QLatin1String(kSystemStaticIcon), true);
    m_presenter.addSystemTrayItem(trayItem());
}

void PVLTouchBarCenter::showSysTrayIcon()
{
    m_showSystrayBlock.cancel();
    m_showSystrayBlock = laterTimer(kDebounceSeconds, [](PVLTouchBarCenter& c) {
        Gesture* trigger = c.firstControlStripTrigger();
        c.showSysTrayIcon(false, trigger, trigger == nullptr);
    });
}

std::optional<QVariantMap> PVLTouchBarCenter::itemSettings(Gesture* row) const
{
    Trait* trait = row ? row->trait() : nullptr;
    const QByteArray data = trait ? trait->bezierPath() : QByteArray();
    if (data.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        PVLLog("TB", "error %1", error.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        PVLLog("TB", "error %1", QStringLiteral("the item settings are not a JSON object"));
        return std::nullopt;
    }
    return doc.object().toVariantMap();
}

void PVLTouchBarCenter::showSysTrayIcon(bool, Gesture* trigger, bool ignoreGesture)
{
    if (m_host.sleeping())
        return;
    const bool wanted =
        trigger || ignoreGesture || !m_build->currentControlStripButtons().isEmpty() || showControlStripItemDefault();
    if (!wanted) {
        if (m_sysTrayButton)
            later(0, [](PVLTouchBarCenter& c) { c.removeTrayItemAndSetPresence(false); });
        return;
    }
    const std::optional<QVariantMap> settings = itemSettings(trigger);
    const QImage icon = trigger ? m_build->resizedIconForGesture(trigger, settings.value_or(QVariantMap())) : QImage();
    const bool toShow = trigger ? true : showControlStripItemDefault();
    if (toShow) {
        if (!m_sysTrayButton) {
            auto button = std::make_unique<PVLTouchBarButton>();
            if (!icon.isNull())
                button->setImage(icon, true);
            else
                button->setImage(defaultIcon(), false);
            connect(button.get(), &PVLTouchBarButton::clicked, this, &PVLTouchBarCenter::triggerControlStripAction);
            button->setBezelColor(Qt::red);
            button->setTag(kControlStripButtonTag);
            button->setObjectName(QLatin1String(kSystemStaticIcon));
            // The control strip's appearance goes on the item's current view, which has
            // none yet; then the button becomes the view.
            button->resize(int(pvl::TouchBarPresenter::kControlStripWidth), int(pvl::TouchBarPresenter::kScreenHeight));
            m_sysTrayButton = std::move(button);
        }
        later(kFirstRegistrationSeconds, [](PVLTouchBarCenter& c) { c.registerTrayItem(); });
        later(kSecondRegistrationSeconds, [](PVLTouchBarCenter& c) { c.registerTrayItem(); });
    } else if (m_sysTrayButton) {
        later(0, [](PVLTouchBarCenter& c) { c.removeTrayItemAndSetPresence(false); });
    }
    if (!m_sysTrayButton)
        return;
    PVLTouchBarButton& button = *m_sysTrayButton;
    if (trigger) {
        button.setRepresentedObject(trigger);
        m_build->configureTouchBarButton(&button, trigger, settings.value_or(QVariantMap()));
        if (trigger->uniqueIdentifier() != m_lastControlStripIdentifier) {
            later(0, [](PVLTouchBarCenter& c) { c.removeTrayItemAndSetPresence(true); });
        }
        m_lastControlStripIdentifier = trigger->uniqueIdentifier();
        button.setImage(icon, true);
    } else {
        button.setImage(defaultIcon(), true);
        button.setBackgroundColor(QColor::fromRgbF(0.212f, 0.212f, 0.212f, 1.0f));
        button.setCornerRadius(0, 0);
        button.setRepresentedObject(nullptr);
    }
}

void PVLTouchBarCenter::removeControlStripIcon()
{
    m_presenter.removeSystemTrayItem(trayItem());
    m_withdrawPresences.cancel();
    m_withdrawPresences = laterTimer(kPresenceAfterRemovalSeconds, [](PVLTouchBarCenter& c) { c.withdrawPresences(); });
}

// The item is gone from the control strip: its presence and that of the bar's tray
// identifier are withdrawn (the item object itself is kept).
void PVLTouchBarCenter::withdrawPresences()
{
    m_presenter.setControlStripPresenceForIdentifier(QLatin1String(kSystemStaticIcon), false);
    m_presenter.setControlStripPresenceForIdentifier(QLatin1String(kUsedForTB), false);
}

void PVLTouchBarCenter::triggerControlStripAction(PVLTouchBarButton* button)
{
    Gesture* trigger = button ? button->representedObject() : nullptr;
    if (trigger && trigger->action() >= -1) {
        m_host.performActionForGesture(trigger);
        return;
    }
    if (trigger && !trigger->shortcut().isEmpty() && trigger->shortcut() != QLatin1String("-1")) {
        m_host.performActionForGesture(trigger);
        return;
    }
    toggleTouchBar(true);
}
