/*
 * Builds the trackpad, Magic Mouse, normal mouse and keyboard pages, each entirely in its
 * constructor. The check boxes are given a defaults key and no action, so a change does nothing
 * here beyond what the binding does with the key. Speed sliders and the restart, quit and reset
 * rows come from PVLSettingsPageParts, which keeps them alike on the pages that have them.
 */
#include "preferences/settings/PVLSettingsInputVCs.h"

#include "app/PivolanAppDelegate.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsPageParts.h"

#include <QLabel>

PVLSettingsTrackpadVC::PVLSettingsTrackpadVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "Trackpad");
    // This page carries two speed sliders, one for the mouse and one for the trackpad; the Magic
    // Mouse page has only the former.
    PVLSettingsPageParts::addSpeedSlider(form, PVLPointerSpeed::Device::Mouse);
    PVLSettingsPageParts::addSpeedSlider(form, PVLPointerSpeed::Device::Trackpad);
    form.checkBox("Recognize resting palms", QStringLiteral("PVLEnablePalmRecognition"));
    form.checkBox("Move windows with fn and one finger", QStringLiteral("tpFNMove"));
    form.checkBox("Resize windows with ctrl and one finger", QStringLiteral("tpCTRLResize"));
    PVLSettingsPageParts::addRestartQuitReset(form);
}

PVLSettingsMagicMouseVC::PVLSettingsMagicMouseVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "Magic Mouse");
    PVLSettingsPageParts::addSpeedSlider(form, PVLPointerSpeed::Device::Mouse);
    // The level is read once, while the page is built, and the text does not follow later changes.
    // Zero decimals round it: 87.4 is shown as "Battery: 87 %".
    form.note(pvl::localizedString("Battery: %1 %").arg(batteryLevel(), 0, 'f', 0));
    form.checkBox("Ignore touches at the left and right edge", QStringLiteral("PVLFilterMagicMouseLeftRightEdge"));
    form.checkBox("Block scrolling while clicked", QStringLiteral("PVLBlockMagicMouseScrollWhenClicked"));
    PVLSettingsPageParts::addRestartQuitReset(form);
}

double PVLSettingsMagicMouseVC::batteryLevel() const
{
    const PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    // Without an app delegate the level is 0, which the page shows like a real reading of 0 %.
    return delegate ? delegate->batteryLevel() : 0;
}

PVLSettingsNormalMouseVC::PVLSettingsNormalMouseVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "Normal Mouse");
    form.checkBox("Reverse scrolling on normal mice", QStringLiteral("PVLReverseScrollingOnNormalMice"));
    form.checkBox("Do not reverse scrolling the program posts", QStringLiteral("PVLDontReverseSyntheticScrollEvents"));
    form.checkBox("Resize windows by dragging their corners", QStringLiteral("w7DragResize"));
}

PVLSettingsKeyboardVC::PVLSettingsKeyboardVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "Keyboard");
    form.checkBox("Ignore caps lock for shortcuts", QStringLiteral("PVLIgnoreCapsLockForShortcuts"));
    form.checkBox("Delete the typed key sequence", QStringLiteral("PVLKeySequenceDeleteTyped"));
}
