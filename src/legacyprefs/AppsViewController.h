#pragma once

#include <QObject>

#include <functional>

class PVLPreferencesAppsController;

// The delegate of the legacy window's apps table: a table selection selects the app,
// enables the remove button for every row but "Global", and lets the window refetch
// the selected app's triggers.
class AppsViewController : public QObject
{
    Q_OBJECT
public:
    explicit AppsViewController(PVLPreferencesAppsController* controller, QObject* parent = nullptr);

    PVLPreferencesAppsController* pvlAppController() const { return m_controller; }
    bool removeButtonEnabled() const { return m_removeButtonEnabled; }
    // The table's selected row (-1: none).
    void tableViewSelectionDidChange(int selectedRow);

    std::function<void()> appSelectionChanged;

signals:
    void removeButtonEnabledChanged(bool enabled);

private:
    PVLPreferencesAppsController* m_controller;
    bool m_removeButtonEnabled = false;
};
