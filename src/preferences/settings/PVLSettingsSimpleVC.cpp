/*
 * Builds the basic settings page out of form helpers and page parts shared with other pages. A
 * moved sensitivity slider passes its value, 1 to 5, to the table of its device. The snapping
 * checkbox stands for a group of keys, so its start state is read by hand and later changes go
 * through toggleWindowSnappingEverything.
 */
#include "preferences/settings/PVLSettingsSimpleVC.h"

#include "platform/core/UserDefaults.h"
#include "preferences/settings/PVLLanguageRegion.h"
#include "preferences/settings/PVLSensitivityTables.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsPageParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>

PVLSettingsSimpleVC::PVLSettingsSimpleVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "Basic");
    m_language = form.comboBox("Language");
    m_region = form.comboBox("Region");
    PVLLanguageRegion::connectButtons(m_language, m_region);
    PVLSettingsPageParts::addRestart(form);
    PVLSettingsPageParts::addLoginAndUpdates(form);
    form.heading("Sensitivity");
    m_mm = form.slider("Magic Mouse Sensitivity", 1, 5, QStringLiteral("simpleMMSensitivity"),
                       [this] { PVLSensitivityTables::apply(PVLSensitivityTables::magicMouseTable(), m_mm->value()); });
    m_tp = form.slider("Trackpad Sensitivity", 1, 5, QStringLiteral("simpleTPSensitivity"),
                       [this] { PVLSensitivityTables::apply(PVLSensitivityTables::trackpadTable(), m_tp->value()); });
    form.heading("Pointer Speed");
    m_mouseSpeed = PVLSettingsPageParts::addSpeedSlider(form, PVLPointerSpeed::Device::Mouse);
    PVLSettingsPageParts::addSpeedSlider(form, PVLPointerSpeed::Device::Trackpad);
    form.heading("Window Snapping");
    QCheckBox* snapping = form.checkBox("Enable Window Snapping");
    snapping->setObjectName(QStringLiteral("windowSnappingSwitch"));
    // Set before the connect below, so that opening the page does not run the handler. With
    // snapping on, it would otherwise switch all eight keys on again and overwrite choices made
    // one by one elsewhere.
    snapping->setChecked(pvl::UserDefaults::standard().boolForKey(QStringLiteral("windowSnappingEnabled")));
    connect(snapping, &QCheckBox::toggled, this, [](bool on) { toggleWindowSnappingEverything(on); });
}

const QStringList& PVLSettingsSimpleVC::windowSnappingKeys()
{
    // "windowSnappingEnabled" has to stay first, because switching off writes just the first
    // entry.
    static const QStringList keys = {"windowSnappingEnabled",
                                     "dragMaxLeft",
                                     "dragMaxTop",
                                     "dragMaxRight",
                                     "maxLeft",
                                     "maxTop",
                                     "maxRight",
                                     "cornerSnap"};
    return keys;
}

void PVLSettingsSimpleVC::toggleWindowSnappingEverything(bool on)
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // The other seven keys keep their values here, yet switching on again does not bring back a
    // mixed state: with "cornerSnap" false, off and then on leaves it true.
    if (!on) {
        defaults.setBool(windowSnappingKeys().first(), false);
        return;
    }
    for (const QString& key : windowSnappingKeys())
        defaults.setBool(key, true);
}
