#pragma once

#include <QLineEdit>

#include <functional>

class QKeyEvent;

// The plain text field in which the legacy preferences record a shortcut: while it has
// the focus the event handler fetches shortcuts (so that the keys reach the field instead
// of running triggers), and a key equivalent typed into it ends the fetching.
class RecorderTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit RecorderTextField(QWidget* parent = nullptr);

    // How the field switches the event handler's shortcut fetching on (YES) and off.
    static void setShortcutFetch(std::function<void(bool)> fetch);

    // Starts the fetching when the accessibility API is enabled; then takes the focus.
    bool becomeFirstResponder();
    // Outside the focus: NO. Otherwise the field handles the key, the fetching ends and
    // the answer is YES.
    bool performKeyEquivalent(QKeyEvent* event);
    bool resignFirstResponder();
    static bool checkAccessibilityAPI() { return true; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
};
