#pragma once

#include "preferences/settings/PVLSettingsBaseVC.h"

class QComboBox;
class QSlider;

// The "Basic" page: language and region, login item and updates, the two sensitivity
// sliders, the pointer speeds and one switch for all of window snapping.
class PVLSettingsSimpleVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsSimpleVC(QWidget* parent = nullptr);

    // The eight keys the snapping switch turns on together.
    static const QStringList& windowSnappingKeys();
    // On: every snapping key true; off: only "windowSnappingEnabled" false.
    static void toggleWindowSnappingEverything(bool on);

    QComboBox* languageSelectionButton() const { return m_language; }
    QComboBox* regionSettingsButton() const { return m_region; }
    QSlider* magicMouseSensitivitySlider() const { return m_mm; }
    QSlider* trackpadSensitivitySlider() const { return m_tp; }
    QSlider* mouseSpeedSlider() const { return m_mouseSpeed; }

private:
    QComboBox* m_language = nullptr;
    QComboBox* m_region = nullptr;
    QSlider* m_mm = nullptr;
    QSlider* m_tp = nullptr;
    QSlider* m_mouseSpeed = nullptr;
};
