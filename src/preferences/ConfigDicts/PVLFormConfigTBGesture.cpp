/*
 * Builds one group of settings whose visibility is decided when its hide rule runs, from the type
 * of the trigger handed to the rule. The touch bar form can therefore add the group for every
 * trigger and let it appear once the type becomes a swipe.
 */
#include "preferences/ConfigDicts/PVLFormConfigTBGesture.h"

#include "preferences/ConfigDicts/PVLTouchBarFormItems.h"

#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLTouchBarFormItems;

PVLFormItemPtr PVLFormConfigTBGesture::gestureSettingsForTouchbarTrigger(pvl::ManagedObject*)
{
    PVLFormItemPtr mods = item(PVLFormTypeModifiers, QStringLiteral("tbGestureMods"));
    // The modifiers are given an id but no key path, so without this flag they would have nowhere
    // to be saved to by path alone.
    mods->canSaveWithoutKeyPath = true;
    mods->autoSave = true;
    PVLFormItemPtr global = checkbox(QStringLiteral("tbGestureGlobal"),
                                     localizedString("Global gesture - works even PVL Touch Bar is hidden."));
    global->autoSave = true;

    PVLFormItemPtr g = plainGroup(
        {numberField(QStringLiteral("tbGestureRepeat"), localizedString("Retrigger after sliding"),
                     QStringLiteral("%")),
         PVLFormItem::separatorItem(), titleRow(localizedString("Only trigger while holding modifier keys:")), mods,
         PVLFormItem::separatorItem(), global,
         titleRow(localizedString("Only enable the global checkbox if you absolutely need the gesture to work on the "
                                  "system Touch Bar. Activating the global option will make the gestures a bit less "
                                  "responsive."),
                  true),
         PVLFormItem::separatorItem(), titleRow(localizedString("Hint (Advanced):")),
         titleRow(localizedString("If you assign the \"Run Script (async in background)\" action, PVL will automatically "
                                  "pass the moved percentage to the script."),
                  true)});
    // The rule tests its own trigger parameter and captures nothing, so the group holds no pointer
    // to the row it was built for.
    g->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject* trigger) {
        return !pvl::PVLData::isTouchBarGesture(typeOf(trigger));
    };
    return g;
}
