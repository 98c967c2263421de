#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <memory>
#include <optional>

class PVLActionTarget;
class PivolanAppDelegate;
class QPropertyAnimation;
class QStackedWidget;
class QWidget;

// The permission onboarding window: consent to the privacy statement, the accessibility
// permission (watched until it is granted), the screen-recording permission where the
// system has one, the input-monitoring permissions, and a restart at the end. The page
// shown follows the permission state: it is checked every half second, on every
// accessibility notification and once when the window loads. Main thread only.
class PVLAccessibilityWarningWC : public QObject
{
    Q_OBJECT
public:
    // Page identifiers.
    static constexpr const char* kPageConsent = "GDPR";
    static constexpr const char* kPageCrashReports = "Crashlogs";
    static constexpr const char* kPageAccessibility = "1";
    static constexpr const char* kPageScreenRecording = "Screenrecording";
    static constexpr const char* kPageGranted = "2";
    // Desktops that grant control without asking (grantsControlWithoutAsking) show these
    // between the consent and the last page, each only while what it asks for is missing:
    // the accessibility bus switched off, touchpads the user may not read.
    static constexpr const char* kPageAccessibilityBus = "AccessibilityBus";
    static constexpr const char* kPageInputGroup = "InputGroup";

    // A new controller, its window not yet loaded or shown. appState gives the system
    // flags (null: all NO); delegate receives "openPrivacyStatement:", "quitPVL" and
    // "restartApp:" (null: nobody).
    static std::unique_ptr<PVLAccessibilityWarningWC> accessibilityWarningWC(const PivolanAppDelegate* appState,
                                                                             PVLActionTarget* delegate);
    ~PVLAccessibilityWarningWC() override;

    // The interface the window is built from, chosen by the system flags.
    QString windowNibName() const { return m_windowNibName; }
    // The window, loaded (and set up) on first use.
    QWidget* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    bool isWindowVisible() const;
    void showWindow();

    QString selectedPage() const;
    void selectTabViewItemWithIdentifier(const QString& identifier);

    bool accessibilityEnabled() const { return m_accessibilityEnabled; }
    bool didAskForScreenRecording() const { return m_didAskForScreenRecording; }
    // Where the window stood before it was moved aside for the settings, while it is.
    std::optional<QPoint> originalPosition() const { return m_originalPosition; }

    // ---- the state check
    void accessibilityChanged();
    void checkInputMonitoringPersmissionsRepeat();

    // ---- the actions of the window's buttons
    void continueToUsePVL();
    void showPrivacyStatement();
    void quitPVL();
    void openAccessibilityPane();
    void enableAccessibilityPreMavericks();
    void showAccessibilityDocumentation();
    void openScreenRecordingSettings();
    void screenRecordingDone();
    void requestInputPermissions();
    void continueWithoutInputMonitoring();
    void startUsingPVL();
    void enableAccessibilityBus();
    void skipAccessibilityBus();
    void continueAfterInputGroup();
    // The close button: closes when the accessibility permission is granted, else asks
    // whether to quit.
    void closeWindowWithMessage();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PVLAccessibilityWarningWC(const PivolanAppDelegate* appState, PVLActionTarget* delegate, QString nibName);

    void windowDidLoad();
    void windowWillClose();
    void buildWindow();
    bool accessibilityTest() const;
    // Whether the close button may close the window.
    bool closeAllowed() const;
    void askWhetherToQuit();
    // The page after consent while the permission is granted.
    QString grantedPage() const;
    void selectNextPage();
    // Closes the window and opens the preferences for the first triggers.
    void finishWithoutRestart();
    void moveWindowAnimated(const QPoint& to);
    void sendToDelegate(const char* action);

    const PivolanAppDelegate* m_appState;
    PVLActionTarget* m_delegate;
    QString m_windowNibName;
    QWidget* m_window = nullptr;
    QStackedWidget* m_tabView = nullptr;
    QPointer<QPropertyAnimation> m_moveAnimation;

    pvl::Timer m_accessibilityTimer;
    pvl::ObserverId m_accessibilityObserver = 0;
    std::optional<QPoint> m_originalPosition;
    bool m_accessibilityEnabled = false;
    bool m_didAskForScreenRecording = false;
    bool m_closeApproved = false;
    bool m_passedAccessibilityBus = false;
    bool m_passedInputGroup = false;
};
