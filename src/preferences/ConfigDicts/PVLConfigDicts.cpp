#include "preferences/ConfigDicts/PVLConfigDicts.h"

#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormConfigKeyboard.h"
#include "preferences/forms/PVLFormConfigBase.h"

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
}
