#pragma once

namespace pvl {
class UndoManager;
}

// Undo and redo of the preferences lists: the last change of the application delegate's
// store context, through the context's own undo manager (every change made through the
// context is recorded there, one group per user action). What is undone or redone is
// saved at once, as every other change of the lists is: the store on disk never lags
// behind what the window shows.
namespace PVLStoreUndo {

// The store context's undo manager; none without a store.
pvl::UndoManager* undoManager();
// Undoes (redoes) the last change, after the context processed its pending changes, and
// saves the store; whether there was one to undo (redo).
bool undo();
bool redo();

} // namespace PVLStoreUndo
