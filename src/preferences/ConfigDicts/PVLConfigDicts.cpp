#include "preferences/ConfigDicts/PVLConfigDicts.h"

#include "preferences/forms/PVLFormConfigBase.h"

void PVLRegisterConfigDicts()
{
    // Each family's form registers here as it is built
    // (PVLFormBuilders::shared().setBuilder(slot, ...)). A slot left empty shows the
    // "No Selection" form and says so in the log.
    PVLFormBuilders::shared();
}
