/*
 * Holds the shared hook set and reaches the store through the application delegate.
 */
#include "preferences/PVLChooserEnvironment.h"

#include "app/PivolanAppDelegate.h"

PVLChooserEnvironment& PVLChooserEnvironment::shared()
{
    // Constructed on the first call; later calls return the same object, so hooks set once stay
    // visible.
    static PVLChooserEnvironment environment;
    return environment;
}

pvl::ObjectContext* PVLChooserEnvironment::storeContext()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    return delegate ? delegate->managedObjectContext() : nullptr;
}

void PVLChooserEnvironment::saveStore()
{
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
}
