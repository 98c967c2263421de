/*
 * Puts user edits of the text to a callback before QTextEdit carries them out. The event handlers
 * work out whether an event would change the text, ask through mayChange, and hand the event to
 * the base class only on a yes. While the base class runs, m_approved is set, so an edit that
 * passes through a second handler is not asked about twice. The context menu's editing actions are
 * rewired to take the same path. Without a callback, changes go ahead unasked.
 */
#include "clipboard/PVLClipboardTextView.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextCursor>

PVLClipboardTextView::PVLClipboardTextView(QWidget* parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("clipboardDetailTextView"));
    setAcceptRichText(true);
}

bool PVLClipboardTextView::isEditingKey(const QKeyEvent& event)
{
    static const QKeySequence::StandardKey kEditing[] = {
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfLine,
        QKeySequence::DeleteCompleteLine,
        QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator,
    };
    // The standard chords are tried first because they depend on the platform's key bindings, so
    // Control+V counts as editing although the modifier test further down would reject it.
    for (const QKeySequence::StandardKey key : kEditing)
        if (event.matches(key))
            return true;
    // These keys count as editing whatever modifiers are held, since they are tested before the
    // modifiers.
    if (event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete || event.key() == Qt::Key_Return ||
        event.key() == Qt::Key_Enter || event.key() == Qt::Key_Tab)
        return true;
    // Printable text typed without a command modifier.
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    // Arrow keys carry no text and Escape carries a control character, so neither counts as
    // typing.
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool PVLClipboardTextView::mayChange(const QString& replacement, int extendBack, int extendForward)
{
    if (m_approved || !m_shouldChangeText)
        return true;
    const QTextCursor cursor = textCursor();
    Change change;
    // A selection is itself the range that changes, and the extensions apply only to a bare
    // cursor. With the cursor at 5, Backspace (extendBack 1) gives position 4 and length 1, and
    // Delete (extendForward 1) gives position 5 and length 1. A selection from 3 to 7 gives
    // position 3 and length 4. At the start of the text the position stays at 0.
    change.position = qMax(0, cursor.selectionStart() - (cursor.hasSelection() ? 0 : extendBack));
    change.length = cursor.selectionEnd() - change.position + (cursor.hasSelection() ? 0 : extendForward);
    change.replacement = replacement;
    return m_shouldChangeText(change);
}

void PVLClipboardTextView::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly() || !isEditingKey(*event))
        return QTextEdit::keyPressEvent(event);
    const QTextCursor cursor = textCursor();
    // Keys that would change nothing are not asked about.
    const bool atStart = !cursor.hasSelection() && cursor.atStart();
    const bool atEnd = !cursor.hasSelection() && cursor.atEnd();
    // The question can have effects of its own: textViewShouldChangeText starts a new clip on the
    // first one. A key with nothing to undo, cut or delete must therefore go straight to the base
    // class.
    if ((event->matches(QKeySequence::Undo) && !document()->isUndoAvailable()) ||
        (event->matches(QKeySequence::Redo) && !document()->isRedoAvailable()) ||
        (event->matches(QKeySequence::Cut) && !cursor.hasSelection()) ||
        ((event->key() == Qt::Key_Backspace || event->matches(QKeySequence::DeleteStartOfWord)) && atStart) ||
        ((event->key() == Qt::Key_Delete || event->matches(QKeySequence::DeleteEndOfWord)) && atEnd))
        return QTextEdit::keyPressEvent(event);
    const bool back = event->key() == Qt::Key_Backspace;
    const bool forward = event->key() == Qt::Key_Delete;
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return is reported as a newline because the key event's own text would be a carriage return.
    // Deletions report an empty replacement.
    const QString replacement = back || forward ? QString() : lineBreak ? QStringLiteral("\n") : event->text();
    if (!mayChange(replacement, back ? 1 : 0, forward ? 1 : 0)) {
        // A refused key counts as handled, otherwise it would travel on to the parent widget.
        event->accept();
        return;
    }
    // The rollback restores the earlier value on leaving, so the next key is asked about again. In
    // between, a paste chord reaches insertFromMimeData with the approval already given.
    QScopedValueRollback<bool> approved(m_approved, true);
    QTextEdit::keyPressEvent(event);
}

void PVLClipboardTextView::inputMethodEvent(QInputMethodEvent* event)
{
    // Only committed text changes the document; the pre-edit text is shown beside it.
    if (!isReadOnly() && (!event->commitString().isEmpty() || event->replacementLength() > 0) &&
        !mayChange(event->commitString())) {
        event->accept();
        return;
    }
    QScopedValueRollback<bool> approved(m_approved, true);
    QTextEdit::inputMethodEvent(event);
}

void PVLClipboardTextView::insertFromMimeData(const QMimeData* source)
{
    if (!source || !mayChange(source->text()))
        return;
    QScopedValueRollback<bool> approved(m_approved, true);
    QTextEdit::insertFromMimeData(source);
}

void PVLClipboardTextView::dropEvent(QDropEvent* event)
{
    if (!isReadOnly() && event->mimeData() && !mayChange(event->mimeData()->text())) {
        // Ignoring the event tells the drag's source that the drop was not taken.
        event->ignore();
        return;
    }
    QScopedValueRollback<bool> approved(m_approved, true);
    QTextEdit::dropEvent(event);
}

void PVLClipboardTextView::contextMenuEvent(QContextMenuEvent* event)
{
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    if (!menu)
        return;
    // The menu's editing entries go through the same question as the keys.
    struct Entry
    {
        const char* name;
        std::function<void()> run;
        QString replacement;
    };
    const Entry entries[] = {
        {"edit-undo", [this] { undo(); }, {}},
        {"edit-redo", [this] { redo(); }, {}},
        {"edit-cut", [this] { cut(); }, {}},
        {"edit-paste", [this] { paste(); }, {}},
        {"edit-delete", [this] { textCursor().removeSelectedText(); }, {}},
    };
    for (const Entry& e : entries) {
        QAction* action = menu->findChild<QAction*>(QLatin1String(e.name));
        if (!action)
            continue;
        // The menu's own connections have to go first, or the action would also edit directly,
        // whatever the answer to the question.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        // The handler copies the function, so it does not depend on the loop's entry.
        connect(action, &QAction::triggered, this, [this, run = e.run] {
            if (!mayChange(QString()))
                return;
            QScopedValueRollback<bool> approved(m_approved, true);
            run();
        });
    }
    // The menu runs its own event loop here, so the chosen action is triggered while the menu
    // still exists. The menu is deleted on return.
    menu->exec(event->globalPos());
}
