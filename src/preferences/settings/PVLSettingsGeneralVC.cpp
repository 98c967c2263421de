/*
 * Builds the "General" page from shared page parts and a status button that doubles as the display
 * of the program's own priority.
 */
#include "preferences/settings/PVLSettingsGeneralVC.h"

#include "model/vocabulary/PVLLocalization.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsPageParts.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QPushButton>

namespace {

void call(const std::function<void()>& fn)
{
    if (fn)
        fn();
}

} // namespace

PVLSettingsGeneralVC::PVLSettingsGeneralVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "General");
    PVLSettingsPageParts::addLoginAndUpdates(form);
    // The action takes no argument, so whatever setUpdateURL needs to know about the channel has
    // to come from the stored key.
    form.checkBox("Update to beta versions", QStringLiteral("updateToBeta"),
                  [] { call(PVLSettingsServices::shared().setUpdateURL); });
    PVLSettingsPageParts::addRestart(form);
    // The process-priority helper does not exist on this system: no buttons to install
    // or remove it; the program's own priority is still shown.
    form.heading("Process Priority");
    m_status = form.button("Check Status", [this] { checkStatus(); });
    m_status->setObjectName(QStringLiteral("priorityStatusButton"));
    // Run once while building, so the button shows a result from the start instead of its first
    // title.
    checkStatus();
}

void PVLSettingsGeneralVC::checkStatus()
{
    const auto& nice = PVLSettingsServices::shared().ownProcessNiceValue;
    // The hook is tested before it is called; without one the priority counts as not raised. A
    // nice value of -5 gives raised, 0 does not.
    m_raised = nice && isRaised(nice());
    m_status->setText(m_raised ? pvl::localizedString("Priority raised (check again)")
                               : pvl::localizedString("Priority not raised (check again)"));
}
