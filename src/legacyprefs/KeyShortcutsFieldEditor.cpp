/*
 * Records one key press as a shortcut binding in a read-only line edit. Gaining the focus switches
 * recording on in the application delegate and the keyboard handler, and losing it switches both
 * off. A key press runs from keyPressEvent through keyDown to performKeyEquivalent, which stores
 * and announces the binding and then drops the focus, so that the focus-out path does the closing
 * work. The delegate may be null: the binding is then still recorded, without the shared state.
 */
#include "legacyprefs/KeyShortcutsFieldEditor.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLInputEngines.h"
#include "app/ui/PVLKeyBindings.h"
#include "input/keyboard/PVLKeyboardShortcutHandler.h"
#include "platform/core/Clock.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

void disableShortcutFetch(PivolanAppDelegate* delegate)
{
    if (PVLEventHandlerEngine* handler = delegate ? delegate->eventHandler() : nullptr)
        handler->disableShortcutFetch();
}

void setKeyboardRecording(PivolanAppDelegate* delegate, bool recording)
{
    // The cast gives null for a handler of another type, and the call is then skipped just as it
    // is without a delegate.
    if (auto* keyboard =
            delegate ? dynamic_cast<PVLKeyboardShortcutHandler*>(delegate->keyboardShortcutHandler()) : nullptr)
        keyboard->setRecordingShortcut(recording);
}

} // namespace

KeyShortcutsFieldEditor::KeyShortcutsFieldEditor(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("KeyShortcutsFieldEditor"));
    // Keys are recorded, never typed: the text is only ever a binding or its display.
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setPlaceholderText(tr("Click here, then press the shortcut"));
}

bool KeyShortcutsFieldEditor::performKeyEquivalent(QKeyEvent* event)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    // The current window's recorder has the keys while it records.
    if (!event || (delegate && delegate->currentlyRecordingShortcutNewUI()))
        return false;
    const QString binding = PVLKeyBindings::bindingForKeyEvent(*event);
    if (binding.isEmpty())
        return false;
    // Cleared before the signal, so a slot run directly by shortcutRecorded already finds the
    // delegate's flag off. The keyboard handler's own recording ends later, with the loss of
    // focus.
    if (delegate)
        delegate->setCurrentlyRecordingShortcut(false);
    PVLLog("keys", "pfke");
    setText(binding);
    emit shortcutRecorded(binding);
    // Editing ends: the field lets the focus go.
    if (hasFocus())
        clearFocus();
    disableShortcutFetch(delegate);
    if (delegate)
        delegate->setLastShortcutRecordingTime(pvl::clock().absoluteTime());
    return true;
}

void KeyShortcutsFieldEditor::keyDown(QKeyEvent* event)
{
    performKeyEquivalent(event);
    disableShortcutFetch(PivolanAppDelegate::shared());
}

void KeyShortcutsFieldEditor::becomeFirstResponder()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    setKeyboardRecording(delegate, true);
    if (delegate) {
        delegate->setLastShortcutRecordingTime(pvl::clock().absoluteTime());
        delegate->setCurrentlyRecordingShortcut(true);
    }
}

void KeyShortcutsFieldEditor::resignFirstResponder()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (delegate)
        delegate->setLastShortcutRecordingTime(pvl::clock().absoluteTime());
    setKeyboardRecording(delegate, false);
    if (delegate)
        delegate->setCurrentlyRecordingShortcut(false);
}

void KeyShortcutsFieldEditor::keyPressEvent(QKeyEvent* event)
{
    keyDown(event);
    // Accepted even when nothing was recorded, so that a modifier pressed alone does not travel on
    // to the parent widget.
    event->accept();
}

void KeyShortcutsFieldEditor::focusInEvent(QFocusEvent* event)
{
    becomeFirstResponder();
    QLineEdit::focusInEvent(event);
}

void KeyShortcutsFieldEditor::focusOutEvent(QFocusEvent* event)
{
    resignFirstResponder();
    QLineEdit::focusOutEvent(event);
}
