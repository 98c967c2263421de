/*
 * Switches shortcut fetching through one callback shared by all fields. Gaining the focus turns it
 * on if the process is trusted for accessibility, and a key combination typed into the focused
 * field turns it off. Until a callback is set, switching does nothing.
 */
#include "input/keyboard/RecorderTextField.h"

#include "app/PVLLog.h"
#include "platform/permissions/Permissions.h"

#include <QKeyEvent>

namespace {

std::function<void(bool)>& shortcutFetch()
{
    static std::function<void(bool)> fetch;
    return fetch;
}

void switchFetch(bool on)
{
    if (shortcutFetch())
        shortcutFetch()(on);
}

} // namespace

RecorderTextField::RecorderTextField(QWidget* parent) : QLineEdit(parent) { }

void RecorderTextField::setShortcutFetch(std::function<void(bool)> fetch)
{
    shortcutFetch() = std::move(fetch);
}

bool RecorderTextField::becomeFirstResponder()
{
    if (pvl::permissions().isProcessTrusted()) {
        PVLLog(QStringLiteral("short"), "enable shortcut fetch");
        switchFetch(true);
    }
    return true;
}

bool RecorderTextField::performKeyEquivalent(QKeyEvent* event)
{
    if (!hasFocus())
        return false;
    // The field handles the key before the fetching ends.
    QLineEdit::keyPressEvent(event);
    switchFetch(false);
    return true;
}

bool RecorderTextField::resignFirstResponder()
{
    return true;
}

void RecorderTextField::focusInEvent(QFocusEvent* event)
{
    becomeFirstResponder();
    QLineEdit::focusInEvent(event);
}

bool RecorderTextField::event(QEvent* event)
{
    // A key with a modifier held is a key equivalent: the field takes it (the key
    // press follows as usual) and the fetching ends.
    if (event->type() == QEvent::ShortcutOverride && hasFocus()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift alone does not count: Shift+A is ordinary typing, while Ctrl+A ends the fetching.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            switchFetch(false);
            // Accepting the override makes Qt deliver the key as a normal key press instead of
            // running a shortcut bound to it.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}
