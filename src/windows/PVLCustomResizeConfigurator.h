#pragma once

#include "platform/core/Clock.h"
#include "windows/PVLCustomResizeSettings.h"

#include <QDialog>

class Gesture;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// The sheet in which the user edits one custom move-and-resize action (251): which
// window, which screen, the new size and the new position. It opens with the row's
// JSON and name; Save writes them back (and makes the row action 251), Cancel leaves the
// row as it was. While the screen-frame field is being edited, the space bar puts the
// frame of the screen under the pointer into it instead of typing a blank.
class PVLCustomResizeConfigurator : public QDialog
{
    Q_OBJECT
public:
    // Dialog results.
    static constexpr int kSaved = 1;
    static constexpr int kCancelled = -1;
    // How often the frame of the screen under the pointer is read while the
    // screen-frame choice is on.
    static constexpr double kMousePollInterval = 0.07;

    explicit PVLCustomResizeConfigurator(Gesture* gesture, QWidget* parent = nullptr);
    ~PVLCustomResizeConfigurator() override;

    const PVLCustomResizeSettings& settings() const { return m_settings; }
    QString name() const { return m_name; }
    bool showWindowTitleField() const { return m_showWindowTitleField; }
    bool showDirectionsField() const { return m_showDirectionsField; }
    bool showScreenFrameField() const { return m_showScreenFrameField; }
    bool mouseMoveTimerRunning() const { return m_mouseMoveTimer.isValid(); }
    QLineEdit* specificRectField() const { return m_frameField; }
    QString specificScreenRectTemp() const { return m_specificScreenRectTemp; }

    // The window and screen choices changed: the dependent fields follow 10 ms later.
    void changedWindowDropdown();
    void changedScreensDropdown();
    void updateMousePosition();
    void putCurrentPositionInTextFields();
    void removeMonitors();
    void save();
    void cancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void showSettings();
    void readControls();
    void updateVisibility();

    Gesture* m_gesture;
    PVLCustomResizeSettings m_settings;
    QString m_name;
    bool m_showWindowTitleField = false;
    bool m_showDirectionsField = false;
    bool m_showScreenFrameField = false;
    QString m_specificScreenRectTemp;
    pvl::Timer m_mouseMoveTimer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);

    QLineEdit* m_nameField = nullptr;
    QComboBox* m_window = nullptr;
    QLineEdit* m_titleField = nullptr;
    QComboBox* m_screens = nullptr;
    QSpinBox* m_screenCount = nullptr;
    QComboBox* m_direction = nullptr;
    QComboBox* m_originDisplay = nullptr;
    QLineEdit* m_frameField = nullptr;
    QCheckBox* m_visibleFrame = nullptr;
    struct SizeControls
    {
        QCheckBox* change = nullptr;
        QComboBox* mode = nullptr;
        QDoubleSpinBox* absolute = nullptr;
        QDoubleSpinBox* percent = nullptr;
        QDoubleSpinBox* add = nullptr;
        QCheckBox* fill = nullptr;
    } m_width, m_height;
    struct PositionControls
    {
        QCheckBox* change = nullptr;
        QCheckBox* relative = nullptr;
        QDoubleSpinBox* absolute = nullptr;
        QDoubleSpinBox* percent = nullptr;
    } m_x, m_y;
    QComboBox* m_screenOrigin = nullptr;
    QComboBox* m_useAsOrigin = nullptr;
};
