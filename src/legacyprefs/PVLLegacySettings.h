#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QAbstractButton;
class QComboBox;
class QWidget;

// Where the pointer speeds are also remembered for the desktop's next session (the
// global preferences' "scaling" values). This system keeps no such file: the standard
// implementation only logs the step; tests record it.
class PVLGlobalPreferences
{
public:
    virtual ~PVLGlobalPreferences() = default;
    // domain: "-globalDomain" or "-g"; key e.g. "com.apple.mouse.scaling".
    virtual void writeFloat(const QString& domain, const QString& key, double value);

    // The text of the step: "defaults write <domain> <key> -float <value with six decimals>".
    static QString command(const QString& domain, const QString& key, double value);

    static PVLGlobalPreferences& shared();
    static void setShared(PVLGlobalPreferences* preferences);
};

// The speed of touchpads where the desktop keeps one (X input devices with a
// "libinput Accel Speed" property). The program installs the X11 setter; without it the
// value is only remembered.
namespace PVLTouchpadSpeed {
// Sets the touchpads' speed from the trackpad acceleration (0 to 3); false when no
// touchpad took it.
using Setter = std::function<bool(double acceleration)>;
Setter& setter();
// The libinput speed (-1 to 1) for a trackpad acceleration (0 to 3, clamped).
double libinputSpeed(double acceleration);
} // namespace PVLTouchpadSpeed

// The settings controls of the legacy window that act in code (the rest are bound to
// their defaults keys): language and region, the sensitivity sliders, the snapping
// switch, the web server's secret and restart, the menu-bar and Dock icons, pointer
// acceleration and reset. The slider tables, language codes, snapping keys, secrets and
// services are the settings window's, so both windows write the same.
class PVLLegacySettings
{
public:
    // ---- language and region
    // The language pop-up's tags: -1 system order, 0 "en", 1 "de", 2 "zh-hans", 3 "ja".
    static void updateLanguageButton(QComboBox* language);
    static void changeLanguage(int tag);
    // The region menu: "System Settings", then "<code> / <name>" for every two-letter
    // language of the vocabulary; the selection follows "PVLLanguageOverride", else the
    // first preferred language.
    static void updateRegionButton(QComboBox* region, const QString& preferredLanguage);
    static void changeRegion(const QVariant& representedObject);

    // ---- sliders and switches
    static void sensitivtySliderMMMoved(qint64 position);
    static void sensitivtySliderTPMoved(qint64 position);
    static void toggleWindowSnappingEverything(bool on);
    static void resetAllKnownDevices();
    static void menubarIconStateChanged();
    static void brightnessChangerStateChanged();
    static void activateAccessibility();

    // ---- the web server
    // Stores the secret in the keychain (an empty text removes it); done(ok) runs when the
    // keychain answered. A failure is reported to the user; the secret is never logged.
    void updateSharedHTTPServerSecret(const QString& secret, std::function<void(bool ok)> done = {});
    // Restarts the web server with the current settings; refused (and said so) while the
    // last secret could not be stored, so the server never runs with an old secret.
    bool applyHTTPServerChanges();
    bool lastSecretWriteFailed() const { return m_secretWriteFailed; }

    // ---- icons
    // The menu-bar icon check box: on stores the icon and restarts; off asks (remove now,
    // install the companion pane first, cancel). Cancel checks the box again.
    static void dontShowMenubarIcon(QAbstractButton* checkBox);
    // The companion preference pane does not exist on this system: logs it.
    static void installPrefPane();
    // "showDockIcon": the regular activation policy at once; else the program's icon goes
    // when no window needs it and `window` comes back to the front 0.1 s later.
    static void dockIconStateChanged(QWidget* window);

    // ---- pointer acceleration
    void setMouseAccelerationTo(double acceleration);
    void setTouchpadAccelerationTo(double acceleration);
    double getAccel() const { return m_accelerationDouble; }
    // The pointer acceleration of mice (or trackpads) as the system has it now, else the
    // one last set here; none when neither is known.
    static std::optional<double> currentAcceleration(bool mouse);
    QVariant acceleration() const { return m_acceleration; }
    QVariant touchpadAcceleration() const { return m_touchpadAcceleration; }
    // Applies "lastAcc" again (5.0 when there is none), unless "disableMouseAcceleration"
    // holds any value. The properties stay.
    static void disableAcceleration();

    // ---- reset
    // Asks; "Yes, reset everything" removes every stored setting and restarts. "No" and
    // the obsolete third button change nothing.
    static void reset();
    // Opens the preferences again after the restart.
    static void restartApp();

private:
    double m_accelerationDouble = 0;
    QVariant m_acceleration;
    QVariant m_touchpadAcceleration;
    bool m_secretWriteFailed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
