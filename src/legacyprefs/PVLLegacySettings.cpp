/*
 * Carries out the legacy window's settings controls that need more than a stored value. Most
 * handlers are static and pass on to code shared with the settings window, or to hooks of
 * PVLSettingsServices, which run only when set. An object is needed for two things: the pointer
 * speeds last set through it, and whether the last write of the web server secret failed. That
 * flag links the two web server methods: the write updates it when its answer arrives, and
 * applying the changes is refused while it is set. Handlers that restart the program store or
 * remove their values first.
 */
#include "legacyprefs/PVLLegacySettings.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventFlags.h"
#include "platform/events/KeyLabels.h"
#include "platform/events/PointerSystem.h"
#include "preferences/settings/PVLLanguageRegion.h"
#include "preferences/settings/PVLPointerSpeed.h"
#include "preferences/settings/PVLSensitivityTables.h"
#include "preferences/settings/PVLSettingsPageParts.h"
#include "preferences/settings/PVLSettingsRemoteVCs.h"
#include "preferences/settings/PVLSettingsServices.h"
#include "preferences/settings/PVLSettingsSimpleVC.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr const char* kHTTPSecretService = "PVLHTTPServerSharedSecret";
constexpr double kDefaultMouseAcceleration = 5.0;
constexpr double kMaxTrackpadAcceleration = 3.0;
const QString kMouseScaling = QStringLiteral("com.apple.mouse.scaling");
const QString kTrackpadScaling = QStringLiteral("com.apple.trackpad.scaling");

// Not owned. Whoever sets a replacement keeps it alive until setShared is called again, since
// shared() hands out a reference to it.
PVLGlobalPreferences* s_globalPreferences = nullptr;

// Calling an empty std::function throws, so a service hook that was not set is skipped and the
// step has no effect.
void call(const std::function<void()>& fn)
{
    if (fn)
        fn();
}

// Shows an alert with localised texts; answers the index of the chosen button.
int ask(pvl::AlertStyle style, const char* title, const QString& text, std::initializer_list<const char*> buttons)
{
    // Title, text and buttons all go through the localisation table here, so callers pass the
    // table's keys. The answer is a position in the button list, so reordering a caller's buttons
    // changes what its answer numbers mean.
    pvl::AlertRequest alert;
    alert.style = style;
    alert.messageText = pvl::localizedString(title);
    alert.informativeText = pvl::localizedString(text);
    for (const char* button : buttons)
        alert.buttons << pvl::localizedString(button);
    return pvl::desktop().runModalAlert(alert).buttonIndex;
}

void restartProgram()
{
    // The flag has to be stored before the restart, because it is the next launch that needs it.
    pvl::UserDefaults::standard().setBool(QStringLiteral("showPrefsAtNextLaunch"), true);
    call(PVLSettingsServices::shared().restartApp);
}

} // namespace

// ---- global preferences

void PVLGlobalPreferences::writeFloat(const QString& domain, const QString& key, double value)
{
    PVLLog("TRACKPAD", "%1 (not kept on this system)", command(domain, key, value));
}

QString PVLGlobalPreferences::command(const QString& domain, const QString& key, double value)
{
    // The three-argument arg() fills all markers in one pass, so a percent sign inside a domain or
    // key is not taken for a marker. For "-g", "com.apple.trackpad.scaling" and 2.5 the text is
    // "defaults write -g com.apple.trackpad.scaling -float 2.500000".
    return QStringLiteral("defaults write %1 %2 -float %3").arg(domain, key, QString::number(value, 'f', 6));
}

PVLGlobalPreferences& PVLGlobalPreferences::shared()
{
    static PVLGlobalPreferences standard;
    // A replacement wins over the built-in object, and setShared(nullptr) brings the built-in one
    // back.
    return s_globalPreferences ? *s_globalPreferences : standard;
}

void PVLGlobalPreferences::setShared(PVLGlobalPreferences* preferences)
{
    s_globalPreferences = preferences;
}

namespace PVLTouchpadSpeed {

Setter& setter()
{
    // The reference lets the installer assign the function in place. It is empty until then, so
    // callers test it before the call.
    static Setter s;
    return s;
}

double libinputSpeed(double acceleration)
{
    // The negated comparison also catches NaN, which fails every comparison; NaN and negative
    // values both end as 0.
    if (!(acceleration >= 0))
        acceleration = 0;
    const double clamped = std::min(acceleration, kMaxTrackpadAcceleration);
    // Half the maximum, 1.5, is the neutral point: 0 gives -1, 1.5 gives 0 and 3 gives 1. An input
    // of 5 is first clamped to 3 and so gives 1 as well.
    return clamped / (kMaxTrackpadAcceleration / 2) - 1.0;
}

} // namespace PVLTouchpadSpeed

// ---- language and region

void PVLLegacySettings::updateLanguageButton(QComboBox* language)
{
    if (!language)
        return;
    // An empty pop-up is filled first. One that has its entries only moves its selection to the
    // tag of the stored "AppleLanguages", and keeps the selection it has when no tag comes back
    // for them. A tag without an entry makes findData answer -1, which clears the selection.
    if (language->count() == 0)
        PVLLanguageRegion::setUpLanguageButton(language);
    else if (const auto tag = PVLLanguageRegion::tagForStoredLanguages(
                 pvl::UserDefaults::standard().stringArrayForKey(QStringLiteral("AppleLanguages"))))
        language->setCurrentIndex(language->findData(*tag));
}

void PVLLegacySettings::changeLanguage(int tag)
{
    PVLLanguageRegion::changeLanguage(tag);
}

void PVLLegacySettings::updateRegionButton(QComboBox* region, const QString& preferredLanguage)
{
    if (!region)
        return;
    PVLLog("PREFS", "language %1", preferredLanguage);
    region->clear();
    region->addItem(pvl::localizedString("System Settings"));
    // Runs parallel to the menu entries: the empty string stands for "System Settings" at index 0,
    // and each later value sits at the index of its menu item. The index computed from this list
    // is used directly on the menu, so both must be extended together.
    QStringList values{QString()};
    const QMap<QString, QString> codes = pvl::PVLData::twoDigitLanguageCodes();
    // QMap iterates in key order, so the menu is sorted by key. The value is both the second half
    // of the text and the item's data, which is what changeRegion expects to receive.
    for (auto it = codes.cbegin(); it != codes.cend(); ++it) {
        region->addItem(QStringLiteral("%1 / %2").arg(it.key(), it.value()), it.value());
        values << it.value();
    }
    region->setCurrentIndex(PVLLanguageRegion::regionIndexToSelect(
        values, pvl::UserDefaults::standard().stringForKey(QStringLiteral("PVLLanguageOverride")), preferredLanguage));
}

void PVLLegacySettings::changeRegion(const QVariant& representedObject)
{
    // "System Settings" was added without data, so its represented object is an invalid variant
    // and becomes an empty string here.
    PVLLanguageRegion::changeRegion(representedObject.toString());
}

// ---- sliders and switches

void PVLLegacySettings::sensitivtySliderMMMoved(qint64 position)
{
    PVLSensitivityTables::apply(PVLSensitivityTables::magicMouseTable(), position);
}

void PVLLegacySettings::sensitivtySliderTPMoved(qint64 position)
{
    PVLSensitivityTables::apply(PVLSensitivityTables::trackpadTable(), position);
}

void PVLLegacySettings::toggleWindowSnappingEverything(bool on)
{
    PVLSettingsSimpleVC::toggleWindowSnappingEverything(on);
}

void PVLLegacySettings::resetAllKnownDevices()
{
    PVLSettingsPVLRemoteVC::resetAllKnownDevices();
}

void PVLLegacySettings::menubarIconStateChanged()
{
    call(PVLSettingsServices::shared().insertOrRemoveMenubarIcon);
}

void PVLLegacySettings::brightnessChangerStateChanged()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->addOrRemoveBrightnessRecognizer();
}

void PVLLegacySettings::activateAccessibility()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->showAccessibilityConfiguration();
}

// ---- the web server

void PVLLegacySettings::updateSharedHTTPServerSecret(const QString& secret, std::function<void(bool ok)> done)
{
    PVLLog("PREFS", "update shared HTTP server secret");
    // The answer comes through a callback that may run after this object is gone. The weak pointer
    // to m_alive tells whether the member may still be written; the alert and done run either way.
    // Until the answer arrives, m_secretWriteFailed keeps the result of the previous write.
    PVLSettingsSecrets::storeOrRemove(
        kHTTPSecretService, secret, [alive = std::weak_ptr<bool>(m_alive), this, done](bool ok) {
            if (const auto a = alive.lock(); a && *a)
                m_secretWriteFailed = !ok;
            // The alert is modal, so on failure done runs only after the user has closed it.
            if (!ok)
                ask(pvl::AlertStyle::Warning, "The web server secret could not be saved",
                    "The keychain refused to store it. The web server keeps running with the previous secret.", {"OK"});
            if (done)
                done(ok);
        });
}

bool PVLLegacySettings::applyHTTPServerChanges()
{
    // Only a later write that succeeds clears the flag, so trying again without storing a secret
    // is refused again.
    if (m_secretWriteFailed) {
        PVLLog("PREFS", "the web server is not restarted: its secret could not be stored");
        ask(pvl::AlertStyle::Warning, "The web server was not restarted",
            "Its new secret could not be stored in the keychain.", {"OK"});
        return false;
    }
    PVLSettingsWebServerVC::applyHTTPServerChanges();
    return true;
}

// ---- icons

void PVLLegacySettings::dontShowMenubarIcon(QAbstractButton* checkBox)
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // Shared by the two answers that remove the icon. The value is stored before the restart so
    // that the new run reads it.
    const auto removeNow = [&defaults] {
        defaults.setBool(QStringLiteral("showicon"), false);
        restartProgram();
    };
    // The check box already shows the new state when this runs. A null check box counts as
    // switched off and leads to the question below.
    if (checkBox && checkBox->isChecked()) {
        defaults.setBool(QStringLiteral("showicon"), true);
        restartProgram();
        return;
    }
    // The text is looked up with its %1 still in place and the shortcut is filled in afterwards,
    // as the table key contains the marker.
    const QString openPreferences = pvl::KeyLabels::shortcutText(
        pvl::EventFlags::kControl | pvl::EventFlags::kOption | pvl::EventFlags::kCommand, QStringLiteral("O"));
    const int answer =
        ask(pvl::AlertStyle::Informational, "Menubar Icon",
            pvl::localizedString("This setting requires you to restart PVL. After restarting the menubar icon won't be "
                                 "shown anymore. You can access the PVL Preferences by pressing %1 or by using the "
                                 "Preference Pane")
                .arg(openPreferences),
            {"Remove the Menubar Icon now!", "Install Preference Pane then remove icon", "Cancel"});
    switch (answer) {
    case 0:
        removeNow();
        return;
    case 1:
        installPrefPane();
        removeNow();
        return;
    // Cancel, index 2, and any unexpected answer keep the icon: the stored value and the check box
    // both go back to on, without a restart.
    default:
        defaults.setBool(QStringLiteral("showicon"), true);
        if (checkBox)
            checkBox->setChecked(true);
        return;
    }
}

void PVLLegacySettings::installPrefPane()
{
    PVLLog("PREFS", "the preference pane is not available on this system");
}

void PVLLegacySettings::dockIconStateChanged(QWidget* window)
{
    // Reads the stored value, not an argument, so the switch must have written "showDockIcon"
    // before this is called.
    if (pvl::UserDefaults::standard().boolForKey(QStringLiteral("showDockIcon"))) {
        pvl::desktop().setActivationPolicy(pvl::ActivationPolicy::Regular);
        return;
    }
    call(PVLSettingsServices::shared().hideDockIconIfNecessary);
    // The window is brought back after a short delay, once the icon step has run. The QPointer
    // turns null if the window is destroyed in those 0.1 seconds, and a null window makes the
    // callback do nothing.
    pvl::clock().callAfter(0.1, [guarded = QPointer<QWidget>(window)] {
        if (!guarded)
            return;
        guarded->show();
        guarded->raise();
        guarded->activateWindow();
    });
}

// ---- pointer acceleration

void PVLLegacySettings::setMouseAccelerationTo(double acceleration)
{
    PVLPointerSpeed::shared().setMouseAccelerationTo(acceleration);
    PVLGlobalPreferences::shared().writeFloat(QStringLiteral("-globalDomain"), kMouseScaling, acceleration);
    // The variant is invalid until the first call, so it can tell "not set yet" from a speed of 0;
    // the plain double starts at 0 and cannot.
    m_acceleration = acceleration;
    m_accelerationDouble = acceleration;
}

std::optional<double> PVLLegacySettings::currentAcceleration(bool mouse)
{
    using Device = pvl::PointerSystem::AccelerationDevice;
    // A live value from the system wins over the remembered one: with 2.0 reported and 5.0 stored
    // the answer is 2.0. An invalid stored variant gives no value, not 0.
    if (const std::optional<double> now =
            pvl::pointerSystem().pointerAcceleration(mouse ? Device::Mouse : Device::Trackpad))
        return now;
    const QVariant stored =
        mouse ? PVLPointerSpeed::lastMouseAcceleration() : PVLPointerSpeed::lastTouchpadAcceleration();
    return stored.isValid() ? std::optional<double>(stored.toDouble()) : std::nullopt;
}

void PVLLegacySettings::setTouchpadAccelerationTo(double acceleration)
{
    PVLLog("TRACKPAD", "SETTING TRACKPAD SPEED");
    m_touchpadAcceleration = acceleration;
    // Remembered before the touchpads are tried and whatever they answer, so the chosen speed is
    // kept when no setter is installed or no device takes it. The value is stored as given,
    // without clamping.
    pvl::UserDefaults::standard().setDouble(QStringLiteral("lastTpAcc"), acceleration);
    const PVLTouchpadSpeed::Setter& set = PVLTouchpadSpeed::setter();
    if (!set || !set(acceleration))
        PVLLog("TRACKPAD", "no touchpad took the speed; it is remembered");
    PVLGlobalPreferences::shared().writeFloat(QStringLiteral("-g"), kTrackpadScaling, acceleration);
}

void PVLLegacySettings::disableAcceleration()
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // Only the key's presence counts; a stored false also stops the method here.
    if (defaults.hasKey(QStringLiteral("disableMouseAcceleration")))
        return;
    double acceleration = defaults.doubleForKey(QStringLiteral("lastAcc"));
    // 0 is read as "no speed stored", so a speed of exactly 0 is replaced by 5.0 too. The default
    // is stored as well, so that later readers of "lastAcc" find the speed that was applied.
    if (acceleration == 0) {
        acceleration = kDefaultMouseAcceleration;
        defaults.setDouble(QStringLiteral("lastAcc"), acceleration);
    }
    if (!pvl::pointerSystem().setPointerAcceleration(pvl::PointerSystem::AccelerationDevice::Mouse, acceleration))
        PVLLog("TRACKPAD", "the pointer speed %1 could not be set", acceleration);
    PVLGlobalPreferences::shared().writeFloat(QStringLiteral("-globalDomain"), kMouseScaling, acceleration);
}

// ---- reset

void PVLLegacySettings::reset()
{
    PVLLog("RESET", "RESET");
    const int answer = ask(
        pvl::AlertStyle::Informational, "Really Reset?",
        "Do you really want to reset ALL Pivolan settings? (there is no undo). \nIf you have created multiple presets "
        "you'll have to reimport them from ~/Library/Application Support/Pivolan. \nAfter hitting yes PVL will restart "
        "and all settings will be like when you first installed it. \nYour gestures won't be deleted but you may need "
        "to reimport them like shown above.",
        {"No", "Yes, reset everything", "NOT RELEVANT / OBSOLETE"});
    // Only the explicit answer resets: the third button is left over and cancels.
    if (answer != 1)
        return;
    PVLSettingsPageParts::removeAllSettings();
    // Calls the hook directly and not through restartProgram, which would write
    // "showPrefsAtNextLaunch" into the settings that were just emptied.
    call(PVLSettingsServices::shared().restartApp);
}

void PVLLegacySettings::restartApp()
{
    restartProgram();
}
