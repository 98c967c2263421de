/*
 * Relays a row selection in the apps table to the apps controller, then updates the remove
 * button's state and calls the window's callback.
 */
#include "legacyprefs/AppsViewController.h"

#include "legacyprefs/PVLPreferencesAppsController.h"
#include "model/APP.h"

AppsViewController::AppsViewController(PVLPreferencesAppsController* controller, QObject* parent)
    : QObject(parent), m_controller(controller)
{ }

void AppsViewController::tableViewSelectionDidChange(int selectedRow)
{
    m_controller->selectAppAtIndex(selectedRow);
    if (APP* app = m_controller->selectedApp(); app && !m_controller->allApps().isEmpty()) {
        const bool enabled = app->name() != QLatin1String(PVLPreferencesAppsController::kGlobalName);
        // Emits only on a change, so moving between two ordinary apps sends no signal.
        if (enabled != m_removeButtonEnabled) {
            m_removeButtonEnabled = enabled;
            emit removeButtonEnabledChanged(enabled);
        }
    }
    if (appSelectionChanged)
        appSelectionChanged();
}
