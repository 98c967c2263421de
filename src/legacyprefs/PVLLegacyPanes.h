#pragma once

#include "legacyprefs/PVLLegacySettings.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class DBPrefsWindowController;
class PVLLegacySmallCommands;
class PVLLegacyWebView;
class PVLSettingsColorWell;
class PVLSettingsForm;
class QColor;
class PVLSecretField;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;
class QTabWidget;

// The legacy window's panes besides the triggers: basic and advanced settings, the mouse
// and trackpad speeds, the about pane and the shared web view of the documentation,
// usage and news panes; and the two toolbar layouts that show them.
class PVLLegacyPanes
{
public:
    static constexpr const char* kBasicSettings = "Basic Settings";
    static constexpr const char* kAdvancedSettings = "Advanced Settings";
    static constexpr int kSimpleSpace = 500;
    static constexpr int kAdvancedSpace = 380;
    // The speed sliders' steps per acceleration unit.
    static constexpr double kSpeedSteps = 10.0;

    // window: the legacy window (brought back to the front by the Dock icon switch).
    // commands: the window's small commands, which the settings' buttons, check boxes,
    // colour wells and the store chooser run (none: those controls do nothing).
    // remotePassword: the remote app's password field, placed in the remote settings.
    explicit PVLLegacyPanes(QWidget* window, PVLLegacySmallCommands* commands = nullptr,
                            QLineEdit* remotePassword = nullptr);
    ~PVLLegacyPanes();

    // Fills the window's toolbar with the simple or advanced layout (the toggle first),
    // the dark pictures in dark mode, then takes the animation flags and resets.
    void setupToolbar(DBPrefsWindowController& window, QWidget* gestureView, QWidget* advancedToggle, bool advanced,
                      bool dark);
    // The picture of a toolbar item by identifier, as last laid out (for checks).
    QString imageForItem(const QString& identifier) const { return m_images.value(identifier); }
    // The file of a toolbar picture: light or dark variant; "Mouse" and "Touchpad" have
    // none.
    static QString imageName(const QString& name, bool dark);

    // Loads the page of a web pane ("docs", "news", "usage", any case); other panes load
    // nothing. Answers whether it was a web pane.
    bool loadWebPane(const QString& identifier);
    // Selects the advanced settings' tab by its title or identifier.
    void selectAdvancedTab(const QString& titleOrIdentifier);

    PVLLegacySettings& settings() { return m_settings; }
    QWidget* easyView() const { return m_easyView; }
    QWidget* snappingView() const { return m_snappingView; }
    QWidget* advMouseView() const { return m_advMouseView; }
    QWidget* advTrackpadView() const { return m_advTrackpadView; }
    QWidget* aboutView() const { return m_aboutView; }
    QWidget* newsView() const { return m_newsView; }
    PVLLegacyWebView* newsWebView() const { return m_newsWebView; }
    QTabWidget* advancedSettingsTabView() const { return m_advancedSettingsTabView; }
    QComboBox* languageSelectorButton() const { return m_language; }
    QComboBox* regionSelectorButton() const { return m_region; }
    QSlider* mouseSpeedSlider() const { return m_mouseSpeed; }
    QSlider* trackpadSpeedSlider() const { return m_trackpadSpeed; }
    PVLSecretField* httpSecretField() const { return m_httpSecret; }
    QCheckBox* menubarIconCheckBox() const { return m_menubarIcon; }
    // The colour well of a colour tag (1 to 4 as the small commands count them).
    PVLSettingsColorWell* colorWell(int tag) const;
    QComboBox* storeChooser() const { return m_storeChooser; }

private:
    QWidget* buildEasyView();
    QWidget* buildSnappingView(QLineEdit* remotePassword);
    QWidget* buildSpeedView(bool mouse);
    QWidget* buildAboutView();
    QWidget* buildNewsView();
    void addSettingsSwitches(class PVLSettingsForm& form);
    // The controls of the small commands in the advanced settings' tabs.
    void addProgramControls(PVLSettingsForm& form);
    void addSnapAreaControls(PVLSettingsForm& form);
    void addRemoteControls(PVLSettingsForm& form, QLineEdit* remotePassword);
    void addDrawingControls(PVLSettingsForm& form);
    void addSyncControls(PVLSettingsForm& form);
    PVLSettingsColorWell* addColorWell(PVLSettingsForm& form, const char* title, int tag, const char* key,
                                       const QColor& fallback);
    // A button named `name` that runs the small command.
    class QPushButton* commandButton(PVLSettingsForm& form, const char* title, const char* name,
                                     void (PVLLegacySmallCommands::*command)());
    // Runs fn with the small commands, when there are any.
    void run(const std::function<void(PVLLegacySmallCommands&)>& fn) const;

    QPointer<QWidget> m_window;
    PVLLegacySmallCommands* m_commands = nullptr;
    PVLLegacySettings m_settings;
    QHash<QString, QString> m_images;
    QPointer<QWidget> m_easyView, m_snappingView, m_advMouseView, m_advTrackpadView, m_aboutView, m_newsView;
    PVLLegacyWebView* m_newsWebView = nullptr;
    QTabWidget* m_advancedSettingsTabView = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_region = nullptr;
    QSlider* m_mouseSpeed = nullptr;
    QSlider* m_trackpadSpeed = nullptr;
    PVLSecretField* m_httpSecret = nullptr;
    QCheckBox* m_menubarIcon = nullptr;
    QComboBox* m_storeChooser = nullptr;
};
