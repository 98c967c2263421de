/*
 * Gives a settings page a background that follows the light or dark appearance, recolouring it
 * from the palette that comes with each appearance notification.
 */
#include "preferences/settings/PVLSettingsBaseVC.h"

#include "model/PVLData.h"
#include "preferences/PVLPreferencesNotifications.h"

PVLSettingsBaseVC::PVLSettingsBaseVC(QWidget* parent) : QWidget(parent)
{
    // Without this, Qt would not fill a child widget with the Window colour that updateAppearance
    // sets.
    setAutoFillBackground(true);
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_appearanceObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(PVLPreferencesNotifications::kAppearanceChanged), nullptr,
                                               [this](const pvl::Notification& n) { updateAppearance(n); }));
}

QColor PVLSettingsBaseVC::backgroundColor(bool dark)
{
    return QColor::fromRgbF(dark ? 0.1f : 0.925f, dark ? 0.1f : 0.925f, dark ? 0.1f : 0.925f, 1.0f);
}

void PVLSettingsBaseVC::updateAppearance(const pvl::Notification& n)
{
    // The cast is unchecked, so a poster must pass a QWidget or null; null falls back to the
    // page's own palette.
    const auto* view = static_cast<const QWidget*>(n.object);
    const QPalette viewPalette = view ? view->palette() : palette();
    QPalette p = palette();
    p.setColor(QPalette::Window, backgroundColor(pvl::PVLData::isDarkMode(&viewPalette)));
    setPalette(p);
    update();
}
