#include "preferences/ConfigDicts/PVLConfigDicts.h"

#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormConfigKeyboard.h"
#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"
#include "preferences/ConfigDicts/PVLFormDefaultAction.h"
#include "preferences/forms/PVLFormConfigBase.h"
#include "preferences/forms/PVLFormSheets.h"
#include "windows/PVLCustomResizeConfigurator.h"

void PVLRegisterConfigDicts()
{
    // Each family's form registers here as it is built. A slot left empty shows the
    // "No Selection" form and says so in the log.
    PVLFormBuilders& builders = PVLFormBuilders::shared();
    builders.setBuilder(PVLFormBuilderSlot::Separator, [](pvl::ManagedObject* row, bool) {
        return PVLFormCommonItems::separatorConfigForTrigger(row);
    });
    builders.setBuilder(PVLFormBuilderSlot::Group, [](pvl::ManagedObject* row, bool) {
        return PVLFormCommonItems::groupConfigForTrigger(row);
    });
    builders.setBuilder(PVLFormBuilderSlot::Keyboard, [](pvl::ManagedObject* row, bool isAction) {
        return PVLFormConfigKeyboard::configForTrigger(row, isAction);
    });
    builders.setBuilder(PVLFormBuilderSlot::TouchBar, [](pvl::ManagedObject* row, bool isAction) {
        return PVLFormConfigTouchBar::configForTrigger(row, isAction);
    });
    builders.setTouchBarMultiSelectionBuilder([](const QList<Gesture*>& rows, bool isAction) {
        return PVLFormConfigTouchBar::configForMultiSelection(rows, isAction);
    });
    builders.setBuilder(PVLFormBuilderSlot::DefaultAction, [](pvl::ManagedObject* row, bool isAction) {
        return PVLFormDefaultAction::configForTrigger(row, isAction);
    });
    // The custom move/resize sheet of the action form (the screen-capture sheet comes
    // with the capture library, which the program registers).
    PVLFormSheets::shared().registerSheet(QStringLiteral("PVLCustomResizeConfigurator"), [](Gesture* gesture) {
        return new PVLCustomResizeConfigurator(gesture);
    });
}
