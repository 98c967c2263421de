#pragma once

#include "app/PVLApplication.h"

#include <QLineEdit>

// The field editor of the legacy window's shortcut fields: while it has the focus, one
// key press becomes the field's text as a keyboard-shortcut binding string ("59,55,12"
// for Control-Command-Q) and ends the recording. Key presses reach it through the
// application's key routing (performKeyEquivalent) or as its own key events (keyDown).
// Focus sets the recording state: the application delegate's shortcut-recording flag,
// the keyboard handler's recording and the last-recording time.
class KeyShortcutsFieldEditor : public QLineEdit, public PVLKeyEquivalentHandler
{
    Q_OBJECT
public:
    explicit KeyShortcutsFieldEditor(QWidget* parent = nullptr);

    // Turns the key press into the field's binding; false (and nothing done) while a
    // shortcut recorder of the current preferences window records, and for a modifier
    // key pressed alone.
    bool performKeyEquivalent(QKeyEvent* event) override;
    // The same, then shortcut fetching ends once more.
    void keyDown(QKeyEvent* event);

    // becomeFirstResponder / resignFirstResponder.
    void becomeFirstResponder();
    void resignFirstResponder();

signals:
    // A binding was recorded into the field (the field's value is committed).
    void shortcutRecorded(const QString& binding);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
