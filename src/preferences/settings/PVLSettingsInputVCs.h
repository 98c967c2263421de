#pragma once

#include "preferences/settings/PVLSettingsBaseVC.h"

class QLabel;

// The pages of the pointing devices and the keyboard: their controls are bound to the
// keys the input subsystems read; the trackpad and Magic Mouse pages also set the
// pointer speeds and reset all settings.

class PVLSettingsTrackpadVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsTrackpadVC(QWidget* parent = nullptr);
};

class PVLSettingsMagicMouseVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsMagicMouseVC(QWidget* parent = nullptr);
    // The Magic Mouse battery percentage the program last read.
    double batteryLevel() const;
};

class PVLSettingsNormalMouseVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsNormalMouseVC(QWidget* parent = nullptr);
};

class PVLSettingsKeyboardVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsKeyboardVC(QWidget* parent = nullptr);
};
