/*
 * Passes store access and saving on to the application delegate, looked up anew on each call;
 * without a delegate the store is null and saving does nothing.
 */
#include "input/mouse/PVLDrawingNeighbours.h"

#include "app/PivolanAppDelegate.h"

pvl::ObjectContext* PVLStoreDrawingNeighbours::managedObjectContext()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    return d ? d->managedObjectContext() : nullptr;
}

void PVLStoreDrawingNeighbours::saveAction()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->saveAction();
}

PVLStoreDrawingNeighbours& PVLStoreDrawingNeighbours::shared()
{
    static PVLStoreDrawingNeighbours neighbours;
    return neighbours;
}
