#pragma once

#include "preferences/settings/PVLSettingsBaseVC.h"

#include <QString>

class PVLSettingsColorWell;
class QCheckBox;
class QListWidget;

namespace pvl {
struct MidiSource;
}

// The Touch Bar strip page: its switches refresh the strip after a change.
class PVLSettingsTouchBarVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    static constexpr double kRefreshDelay = 0.1;

    explicit PVLSettingsTouchBarVC(QWidget* parent = nullptr);

    static void toggleESC();
    static void toggleHideControlStrip();
    static void toggleShowPVLIconInControlStrip();
    static void cancel();
};

// The drawings page: the stroke (tag 3) and background (tag 4) colours of the drawing
// window.
class PVLSettingsDrawingsVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsDrawingsVC(QWidget* parent = nullptr);

    // Stores the well's colour by its tag and lets the drawing window apply it; another
    // tag changes nothing.
    static void setColor(const PVLSettingsColorWell& well);

    PVLSettingsColorWell* strokeWell() const { return m_stroke; }
    PVLSettingsColorWell* backgroundWell() const { return m_background; }

private:
    PVLSettingsColorWell* m_stroke = nullptr;
    PVLSettingsColorWell* m_background = nullptr;
};

// The MIDI page: one switch per MIDI device, remembered under "PVLAutoConnectMIDI_<name>"
// (absent: connect) and connecting or disconnecting the device at once.
class PVLSettingsMIDIVC : public QWidget
{
    Q_OBJECT
public:
    explicit PVLSettingsMIDIVC(QWidget* parent = nullptr);

    static QString autoConnectKey(const QString& displayName);
    // The switch state shown for a device: the stored value, on when absent.
    static bool autoConnectState(const QString& displayName);
    // Stores the state and connects or disconnects the device as needed.
    static void toggleDeviceConnect(const pvl::MidiSource& device, bool on);

    void reloadData();
    QListWidget* tableView() const { return m_table; }
    // The switch of a row.
    QCheckBox* deviceSwitch(int row) const;

private:
    QListWidget* m_table;
};
