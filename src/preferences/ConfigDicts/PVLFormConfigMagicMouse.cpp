/*
 * Builds the Magic Mouse gesture form and supplies the load and save rules that the trackpad form
 * uses as well. magicMouseItems lists the rows shared by both tabs first, then gives each further
 * row a rule that ties it to one tab. On saving, saveRepeatForm writes the repeat values into the
 * row and only then has the switch observer recompute its per-app state.
 */
#include "preferences/ConfigDicts/PVLFormConfigMagicMouse.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

const QString& kMainTab = PVLFormConfigMagicMouse::kMainTab;

// Tab 0 is the first tab, and any other number means the second. The rule goes through
// addHiddenRule instead of being assigned to isHiddenBlock, as rows from the shared builders may
// bring rules of their own.
PVLFormItemPtr onTab(PVLFormItemPtr i, int tab)
{
    addHiddenRule(i, tab == 0 ? onFirstTab(kMainTab) : onSecondTab(kMainTab));
    return i;
}

// The trigger-conditions rows, saved with the form (not at once) here.
PVLFormItemPtr whereToTrigger()
{
    PVLFormItemPtr g = PVLFormCommonItems::whereToTrigger();
    // Reaches the direct children only; a group nested inside this one would keep its own setting.
    for (const PVLFormItemPtr& child : g->childItems())
        child->autoSave = false;
    return g;
}

// The HUD rows with plain text fields.
PVLFormItemPtr hudRows()
{
    PVLFormItemPtr g = PVLFormCommonItems::hudGroup(localizedString("Show when gesture is triggered"));
    for (const PVLFormItemPtr& child : g->childItems())
        if (child->formFieldType == PVLFormTypeTextField)
            child->formOption = QVariant();
    return g;
}

} // namespace

void PVLFormConfigMagicMouse::loadRepeatForm(PVLFormValues& current, PVLFormValues&, pvl::ManagedObject* row)
{
    loadRepeatValues(current, row);
}

// The row is written before the recomputation, so that the observer works from the new repeat
// values.
void PVLFormConfigMagicMouse::saveRepeatForm(PVLFormValues& toSave, pvl::ManagedObject* row)
{
    PVLLog("FORM", "GESTURE SAVE BLOCK CALLED");
    saveRepeatValues(toSave, row);
    checkActivatedGesturesForCurrentApp();
}

void PVLFormConfigMagicMouse::checkActivatedGesturesForCurrentApp()
{
    // Without a delegate or an observer nothing happens, so a form can be saved where the
    // application object does not exist.
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (PVLSwitchObserver* observer = delegate ? delegate->switchObserver() : nullptr)
        observer->checkActivatedGesturesForCurrentApp();
}

QList<PVLFormItemPtr> PVLFormConfigMagicMouse::magicMouseItems()
{
    // Fetched once, so that the description and the selector below it form one band of the same
    // colour.
    const QVariant band = headerBackgroundColour();
    QList<PVLFormItemPtr> items;
    PVLFormItemPtr description =
        item(PVLFormTypeDescription, {}, {}, localizedString("Magic Mouse Gesture Configuration"));
    description->formLabel2 = QString("");
    description->formOption = QVariantMap{{QStringLiteral("BackgroundColor"), band}};
    items << description;

    // The form id and the attribute differ: the choice is SelectedGesture among the form values
    // but gestureType in the row.
    PVLFormItemPtr selector =
        item(PVLFormTypeSelectorPopover, QStringLiteral("SelectedGesture"), QStringLiteral("gestureType"));
    selector->formOption = QVariantMap{{QStringLiteral("SelectorType"), 1}, {QStringLiteral("BackgroundColor"), band}};
    selector->doubleClickFocus = true;
    selector->doubleClickActivate = true;
    selector->autoSave = true;
    items << selector;

    PVLFormItemPtr enabled = item(PVLFormTypeCheckbox, QStringLiteral("enabledNew"), QStringLiteral("enabledNew"),
                                  localizedString("Gesture is Enabled"));
    enabled->autoSave = true;
    items << enabled << PVLFormItem::separatorItem() << PVLFormCommonItems::notesGroup();
    items << tabs(kMainTab, localizedString("Basic Config"), localizedString("Advanced"));

    PVLFormItemPtr modifiers =
        item(PVLFormTypeModifiers, QStringLiteral("gestureModifiers"), QStringLiteral("modifierKeys"));
    modifiers->autoSave = true;
    // These rows have no enclosing group, so each needs its own tab rule, the separator included;
    // one without it would show on both tabs.
    items << onTab(titleRow(localizedString("Trigger only while holding these keys:")), 0) << onTab(modifiers, 0)
          << onTab(PVLFormItem::separatorItem(), 0);
    items << onTab(whereToTrigger(), 1);
    items << onTab(hudRows(), 0);
    items << onTab(repeatGroup(localizedString("Repeat assigned action while fingers are touching")), 0);

    // The shared helper returns loose rows, so the second tab's rule is attached to them one by
    // one.
    for (const PVLFormItemPtr& row : namedTriggerAfterReleaseRows())
        items << onTab(row, 1);
    return items;
}

// Neither argument is used: the form is the same for each gesture, and the row comes in later
// through the load and save blocks.
PVLFormDescription PVLFormConfigMagicMouse::configForTrigger(pvl::ManagedObject*, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("Magic Mouse Configuration"));
    form->header.insert(PVLFormTypeDetailTitleField, QString(""));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("magicmouse_pop"), false));
    form->items = magicMouseItems();
    form->loadingBlock = loadRepeatForm;
    form->saveBlock = saveRepeatForm;
    return form;
}
