/*
 * Builds the sync page and the clipboard manager page, and passes their buttons on to the service
 * slots. The sync switch lives in the defaults, and the handlers read it back from there through
 * syncOn rather than from the checkbox. A changed provider or a reset reaches a running sync by
 * stopping and starting it.
 */
#include "preferences/settings/PVLSettingsSyncVC.h"

#include "platform/core/UserDefaults.h"
#include "preferences/settings/PVLDefaultsBinding.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

namespace {

const QString kSyncActiveKey = QStringLiteral("PVLDropboxSyncActive");

// An unfilled slot is skipped, since calling an empty std::function throws.
void call(const std::function<void()>& fn)
{
    if (fn)
        fn();
}

void enableSync(bool on)
{
    if (const auto& f = PVLSettingsServices::shared().enableSync)
        f(on);
}

// A provider change or a reset takes effect in a running sync only.
void restartWhileOn()
{
    if (!PVLSettingsSyncVC::syncOn())
        return;
    enableSync(false);
    enableSync(true);
}

} // namespace

PVLSettingsSyncVC::PVLSettingsSyncVC(QWidget* parent) : QWidget(parent)
{
    PVLSettingsForm form(this, "Sync");
    form.note(tr("The configuration is kept in step through a folder that a file-sync client mirrors; each "
                 "computer writes its own part there."));
    m_enable = form.checkBox("Enable Sync", kSyncActiveKey, [] { changeSyncEnabledState(); });
    m_provider = form.comboBox("Provider");
    // The numbers are item data, not rows: iCloud Drive sits in row 1 but carries 2. Reordering
    // the rows is harmless, while renumbering them changes what a stored provider value means.
    m_provider->addItem(tr("Dropbox"), 0);
    m_provider->addItem(tr("iCloud Drive"), 2);
    PVLDefaultsBinding::bindComboBoxData(m_provider, QStringLiteral("PVLSyncCloudProvider"),
                                         [] { selectSyncProvider(); });
    form.lineEdit("Sync Folder", QStringLiteral("PVLSyncFolder"));
    form.button("Delete Cloud Data", [] { deleteCloudData(); });
    form.button("Reset Sync Status", [] { resetSyncStatus(); });
}

bool PVLSettingsSyncVC::syncOn()
{
    return pvl::UserDefaults::standard().boolForKey(kSyncActiveKey);
}

void PVLSettingsSyncVC::changeSyncEnabledState()
{
    // Stopping comes first in both cases, so a sync that is already running is not started a
    // second time. The new switch value must be in the defaults before this runs.
    enableSync(false);
    if (syncOn())
        enableSync(true);
}

void PVLSettingsSyncVC::selectSyncProvider()
{
    restartWhileOn();
}

void PVLSettingsSyncVC::deleteCloudData()
{
    call(PVLSettingsServices::shared().removeCloudData);
}

void PVLSettingsSyncVC::resetSyncStatus()
{
    // The reset comes before the restart, so that the sync started again begins after it.
    call(PVLSettingsServices::shared().resetSync);
    restartWhileOn();
}

PVLClipboardManagerSettingsVC::PVLClipboardManagerSettingsVC(QWidget* parent) : QWidget(parent)
{
    PVLSettingsForm form(this, "Clipboard Manager");
    auto* days = new QSpinBox;
    // Set before the binding: a spin box starts with the range 0 to 99, and a stored 365 loaded
    // under that would be cut to 99.
    days->setRange(1, 3650);
    PVLDefaultsBinding::bindSpinBox(days, QStringLiteral("PVLDaysToKeepHistory"));
    form.row("Days to keep the history", days);
    form.checkBox("Keep the window on top", QStringLiteral("PVLCMOnTop"));
    form.checkBox("Move pasted clips to the top", QStringLiteral("PVLMovePastedToTop"));
    form.button("Clear History", [] { clearAllHistory(); });
}

void PVLClipboardManagerSettingsVC::clearAllHistory()
{
    call(PVLSettingsServices::shared().clearClipboardHistory);
}
