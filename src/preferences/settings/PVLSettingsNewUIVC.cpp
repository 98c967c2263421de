/*
 * Builds the user-interface page on a settings form and applies the changes that cannot wait for a
 * restart. Most controls are tied to a settings key, and some also run a handler that reads the
 * new state back from the settings or asks a service to act. The sidebar colour is loaded and
 * stored by hand, because it is kept as an archive.
 */
#include "preferences/settings/PVLSettingsNewUIVC.h"

#include "input/mouse/PVLDrawingArchive.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "preferences/settings/PVLDefaultsBinding.h"
#include "preferences/settings/PVLLanguageRegion.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsPageParts.h"
#include "preferences/settings/PVLSettingsServices.h"
#include "preferences/settings/PVLSettingsWC.h"

#include <QComboBox>
#include <QSpinBox>

namespace {

const QString kSidebarColorKey = QStringLiteral("PVLCustomSideBarBackground");
constexpr double kBringBackDelay = 0.1;

} // namespace

PVLSettingsNewUIVC::PVLSettingsNewUIVC(QWidget* parent) : QWidget(parent)
{
    PVLSettingsForm form(this, "User Interface");
    form.checkBox("Show status icon", QStringLiteral("showicon"), [] {
        if (const auto& f = PVLSettingsServices::shared().insertOrRemoveMenubarIcon)
            f();
    });
    form.checkBox("Show in task bar (Dock icon)", QStringLiteral("showDockIcon"), [] { dockIconStateChanged(); });
    QComboBox* mode = form.comboBox("Sidebar Color");
    // The entries carry 0 and 1 as data, so the stored mode does not depend on the translated
    // texts.
    mode->addItem(tr("Standard"), 0);
    mode->addItem(tr("Custom color"), 1);
    PVLDefaultsBinding::bindComboBoxData(mode, QStringLiteral("PVLNewUISidebarColorMode"));
    m_colorWell = form.colorWell("Custom Sidebar Color", 0);
    // The stored colour is shown before the handler below is attached, so opening the page does
    // not write it back.
    m_colorWell->setColor(PVLDrawingArchive::colorForKey(kSidebarColorKey, QColor()));
    m_colorWell->onColorPicked = [](PVLSettingsColorWell& well) {
        PVLSettingsPageParts::storeColor(kSidebarColorKey, well.color());
    };
    auto* fontSize = new QSpinBox;
    // The value is an offset, so a negative one makes the list font smaller.
    fontSize->setRange(-4, 10);
    fontSize->setSuffix(tr(" pt"));
    PVLDefaultsBinding::bindSpinBox(fontSize, QStringLiteral("PVLNewUIBaseFontSize"));
    form.row("List Font Size (added points)", fontSize);
    form.heading("Language & Region");
    m_language = form.comboBox("Language");
    m_region = form.comboBox("Region");
    PVLLanguageRegion::connectButtons(m_language, m_region);
    PVLSettingsPageParts::addRestart(form);
}

// Takes the state from the settings, not from an argument, so the checkbox must have stored the
// new value before this runs. Turning the icon on only changes the activation policy; turning it
// off goes through the service, if one is set.
void PVLSettingsNewUIVC::dockIconStateChanged()
{
    if (pvl::UserDefaults::standard().boolForKey(QStringLiteral("showDockIcon"))) {
        pvl::desktop().setActivationPolicy(pvl::ActivationPolicy::Regular);
        return;
    }
    if (const auto& hide = PVLSettingsServices::shared().hideDockIconIfNecessary)
        hide();
    // The settings window is raised a tenth of a second later, after the hiding has been asked
    // for. It is looked up when the timer fires, so a window that no longer exists by then is
    // simply skipped.
    pvl::clock().callAfter(kBringBackDelay, [] {
        if (PVLSettingsWC* settings = PVLSettingsWC::existing())
            settings->makeKeyAndOrderFront();
    });
}
