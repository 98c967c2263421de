/*
 * Undoes or redoes the last change in the delegate's store context, then saves the store. The undo
 * manager is looked up anew on each call, so without a delegate, context or manager both functions
 * return false.
 */
#include "preferences/PVLStoreUndo.h"

#include "app/PivolanAppDelegate.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/UndoManager.h"

namespace PVLStoreUndo {

pvl::UndoManager* undoManager()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    return context ? context->undoManager() : nullptr;
}

namespace {

void saveStore()
{
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
}

} // namespace

bool undo()
{
    pvl::UndoManager* manager = undoManager();
    // With nothing to undo, the store is not saved either.
    if (!manager || !manager->canUndo())
        return false;
    manager->undo();
    saveStore();
    return true;
}

bool redo()
{
    pvl::UndoManager* manager = undoManager();
    if (!manager || !manager->canRedo())
        return false;
    manager->redo();
    saveStore();
    return true;
}

} // namespace PVLStoreUndo
