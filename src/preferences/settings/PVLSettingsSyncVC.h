#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;

// The "Sync" page: sync on and off, its provider, deleting the synced data and
// resetting the sync state. Sync is restarted after a change only while it is on.
class PVLSettingsSyncVC : public QWidget
{
    Q_OBJECT
public:
    explicit PVLSettingsSyncVC(QWidget* parent = nullptr);

    static bool syncOn();
    // Stops sync, then starts it when the switch is on.
    static void changeSyncEnabledState();
    // The provider is stored by its binding; a running sync starts again with it.
    static void selectSyncProvider();
    static void deleteCloudData();
    static void resetSyncStatus();

    QCheckBox* enableSyncButton() const { return m_enable; }
    QComboBox* providerButton() const { return m_provider; }

private:
    QCheckBox* m_enable = nullptr;
    QComboBox* m_provider = nullptr;
};

// The clipboard manager's settings: how long clips are kept, the window's behaviour and
// clearing the whole history.
class PVLClipboardManagerSettingsVC : public QWidget
{
    Q_OBJECT
public:
    explicit PVLClipboardManagerSettingsVC(QWidget* parent = nullptr);
    static void clearAllHistory();
};
