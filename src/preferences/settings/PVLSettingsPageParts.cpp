/*
 * Supplies the controls and actions that several settings pages have in common. The add functions
 * put ready-wired controls on the form they are given, and the handlers look up the shared
 * services when they run, not when the page is built. Resetting is a fixed sequence: ask, remove
 * every stored key, write the settings out, then restart.
 */
#include "preferences/settings/PVLSettingsPageParts.h"

#include "app/PVLLog.h"
#include "app/PVLRegisteredDefaults.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/archive/Archive.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "preferences/settings/PVLHelpSearchHandler.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QSlider>

#include <cmath>

namespace PVLSettingsPageParts {

namespace {

// A service that nobody has set is an empty function, and calling that would throw; here it does
// nothing.
void call(const std::function<void()>& fn)
{
    if (fn)
        fn();
}

} // namespace

QSlider* addSpeedSlider(PVLSettingsForm& form, PVLPointerSpeed::Device device)
{
    const bool mouse = device == PVLPointerSpeed::Device::Mouse;
    QSlider* slider = form.slider(mouse ? "Mouse Speed" : "Trackpad Speed", 1, 100);
    slider->setObjectName(mouse ? QStringLiteral("mouseSpeedSlider") : QStringLiteral("trackpadSpeedSlider"));
    const QVariant stored =
        mouse ? PVLPointerSpeed::lastMouseAcceleration() : PVLPointerSpeed::lastTouchpadAcceleration();
    // The remembered speed comes first, then the system's current one, then 1.0 if the system
    // gives none.
    const double shown =
        stored.isValid() ? stored.toDouble() : pvl::pointerSystem().pointerAcceleration(device).value_or(1.0);
    // Rounded to the nearest tenth: a speed of 2.54 becomes position 25, and 1.0 becomes 10. The
    // slider limits the result to 1 to 100, which means speeds from 0.1 to 10.0. The value is set
    // before the connection below, so showing a speed does not change it.
    slider->setValue(int(std::lround(shown * kSpeedSteps)));
    QObject::connect(slider, &QSlider::valueChanged, slider, [mouse](int position) {
        // kSpeedSteps is a double, so position 25 gives 2.5 and not 2.
        const double value = position / kSpeedSteps;
        if (mouse)
            PVLPointerSpeed::shared().setMouseAccelerationTo(value);
        else
            PVLPointerSpeed::shared().setTouchpadAccelerationTo(value);
    });
    return slider;
}

void addLoginAndUpdates(PVLSettingsForm& form)
{
    form.checkBox("Launch Pivolan on Startup", QStringLiteral("launchOnStartup"),
                  [] { pvl::clock().callAfter(0, [] { call(PVLSettingsServices::shared().synchronizeLoginItem); }); });
    form.checkBox("Automatically check for updates",
                  QLatin1String(PVLRegisteredDefaults::kAutomaticallyChecksForUpdatesKey));
}

void addRestart(PVLSettingsForm& form)
{
    form.button("Restart Pivolan", [] { call(PVLSettingsServices::shared().restartApp); });
}

void addRestartQuitReset(PVLSettingsForm& form)
{
    addRestart(form);
    form.button("Quit Pivolan", [] { call(PVLSettingsServices::shared().quitPVL); });
    form.button("Reset All Settings", [] { resetAll(); });
}

void resetAll()
{
    pvl::AlertRequest alert;
    alert.messageText = pvl::localizedString("Reset Everything?");
    alert.informativeText = pvl::localizedString(
        "This will reset all Pivolan settings (not only the Trackpad settings. It will NOT delete your gestures and "
        "triggers though.");
    alert.buttons = {pvl::localizedString("Cancel"), pvl::localizedString("Reset")};
    // The index follows the order of the buttons above: 0 is Cancel and 1 is Reset. Any answer
    // other than 1 leaves the settings alone, so reordering the buttons means changing this number
    // too.
    if (pvl::desktop().runModalAlert(alert).buttonIndex != 1) {
        PVLLog("NEWUI", "cancel reset");
        return;
    }
    // The settings are emptied and written out before the restart, so that the new run starts from
    // the registered defaults.
    removeAllSettings();
    call(PVLSettingsServices::shared().restartApp);
}

void removeAllSettings()
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // The loop walks this copy, so removing keys from the settings does not disturb the iteration.
    const QVariantMap stored = defaults.persistentDomain();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        defaults.removeObjectForKey(it.key());
    defaults.synchronize();
}

void storeColor(const QString& key, const QColor& color)
{
    pvl::UserDefaults::standard().setObject(key, pvl::Archive::archivedDataWithRootObject(QVariant(color)));
}

void openDocumentation(const char* path)
{
    pvl::desktop().openURL(PVLHelpSearchHandler::documentationURL(QLatin1String(path)));
}

} // namespace PVLSettingsPageParts
