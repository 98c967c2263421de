#pragma once

#include "capture/PVLScreencaptureOptions.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class Gesture;
class PVLScreencaptureProxy;
class PVLScreenshotUploadConfigurator;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;

// The window in which the user composes a screen capture's options. As a sheet for one
// action row (made with the row) Save writes the row as the configurable capture and
// ends with 1, Cancel with -1; as the tool window (no row) it shows the last capture's
// options. In both the capture button captures at once with the current options.
// Main thread.
class PVLScreencaptureConfig : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSaved = 1;
    static constexpr int kCancelled = -1;
    static constexpr qint64 kConfigurableCaptureAction = 169;

    explicit PVLScreencaptureConfig(Gesture* gesture = nullptr, QWidget* parent = nullptr);
    ~PVLScreencaptureConfig() override;

    void setupWithString(const QString& string, const QString& dateFormat);
    QStringList commandForCurrentlySelectedOptions() const;
    QString saveableString() const;
    QString actionString() const { return m_actionString; }
    QString dateFormatString() const { return m_dateFormatString; }

    // The controls' state, read from and written to the widgets.
    PVLScreencaptureControls controls() const;
    void setControls(const PVLScreencaptureControls& c);

    // Actions.
    void takeScreenshot();
    void save();
    void cancel();
    void choosePath();
    void chooseApplication();
    void selectWindow(qint64 windowNumber);
    void configureIMGUR();
    void configureTerminalCommand();
    // Fills the window menu from the desktop's windows on screen.
    void reloadWindowList();

    bool modalConfig() const { return m_modalConfig; }
    QComboBox* windowListButton() const { return m_windowListButton; }
    QComboBox* whatToDo() const { return m_whatToDo; }
    QTabWidget* tabMode() const { return m_tabMode; }
    QPushButton* saveButton() const { return m_saveButton; }
    // The runner of a capture taken from this window, until it has finished.
    std::shared_ptr<PVLScreencaptureProxy> screencaptureProxy() const { return m_screencaptureProxy; }

private:
    QCheckBox* checkbox(const QString& title);

    Gesture* m_gesture = nullptr;
    bool m_modalConfig = false;
    bool m_showInteractiveToolbar = false;
    QString m_selectedPath;
    QString m_bundleIdentifier;
    QString m_actionString;
    QString m_dateFormatString;
    std::shared_ptr<PVLScreencaptureProxy> m_screencaptureProxy;
    QPointer<PVLScreenshotUploadConfigurator> m_uploadConfigurator;

    QTabWidget* m_tabMode;
    QCheckBox* m_onlyWindowSelectionMode;
    QCheckBox* m_startInteractionInWindowSelectionMode;
    QCheckBox* m_doNotCaptureAttachedWindows;
    QCheckBox* m_doNotCaptureWindowShadow;
    QCheckBox* m_captureScreen;
    QCheckBox* m_onlyMainMonitor;
    QCheckBox* m_cursorAndScreen;
    QCheckBox* m_cursorAndScreen_rect;
    QLineEdit* m_xField;
    QLineEdit* m_yField;
    QLineEdit* m_widthField;
    QLineEdit* m_heightField;
    QCheckBox* m_doNotCapture;
    QComboBox* m_windowListButton;
    QLineEdit* m_windowNumberField;
    QCheckBox* m_dontPlaySounds;
    QCheckBox* m_metaData;
    QCheckBox* m_alsoClipboard;
    QCheckBox* m_delayScreenshot;
    QLineEdit* m_delayTime;
    QSlider* m_delaySlider;
    QComboBox* m_fileType;
    QComboBox* m_whatToDo;
    QCheckBox* m_additionallyCopyToCleipboard;
    QLineEdit* m_fileName;
    QLineEdit* m_pathField;
    QLineEdit* m_dateformat;
    QPushButton* m_saveButton;
    QPushButton* m_cancelButton;
};
