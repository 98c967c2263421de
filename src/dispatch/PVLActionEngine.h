#pragma once

#include "dispatch/PVLReply.h"

#include <QList>
#include <QString>

class Gesture;
class PVLEventSource;

// The action primitives the dispatcher hands every action to (the dispatcher's
// `perform`). The action engine implements it; the dispatcher owns the one instance.
class PVLActionEngine
{
public:
    virtual ~PVLActionEngine() = default;

    // Gives every synthetic event the engine prepares the dispatcher's event source and
    // with it the program's own-event marker. Called once, when the engine is installed.
    virtual void setupWithSource(PVLEventSource* source) = 0;

    // Runs predefined action `action` for row `info` on the main thread. `remaining` are
    // the rows of the sequence still to run (neither run nor removed here). The reply is
    // called when the action has finished, unless the action delivers it later itself.
    virtual void performActionReal(qint64 action, Gesture* info, const QList<Gesture*>& remaining,
                                   const PVLReply& reply) = 0;

    // Posts the keyboard shortcut of a binding string through the event source;
    // upThemNot leaves the user's physically held modifier keys alone.
    virtual void performShortcutForBinding(const QString& binding, bool upThemNot) = 0;

    // The virtual key code that produces `character` (a key name or one character) in
    // the current keyboard layout; 0xFFFF for an empty string.
    virtual quint16 keyCodeForCharacter(const QString& character) = 0;

    // Moves the pointer by the given fractions of the first screen's size.
    virtual void tabletMoveToX(double x, double y) = 0;

    // Shows the row's HUD overlay (its trait's HUD texts) on every screen.
    virtual void showHUDForGesture(Gesture* row) = 0;

    // The user clicked (a mouse button was released): an overview the program opened is
    // no longer its to close.
    virtual void clicked() = 0;
    // Presses or lets go of the middle or right mouse button at the pointer (a trackpad
    // click held as such a click).
    virtual void middleMouseDown() = 0;
    virtual void middleMouseUp() = 0;
    virtual void rightMouseDown() = 0;
    virtual void rightMouseUp() = 0;
    // Lets go of the modifier keys of the mask that the engine holds down synthetically
    // (a modifier-down action's); a key the user holds stays down.
    virtual void releaseSyntheticModifiers(quint64 mask) = 0;
};
