#pragma once

#include <QTextEdit>

#include <functional>

// The preview text of the clipboard window. Every change the user makes (typing, input
// methods, paste, drop, cut, delete, undo, redo, from keys or the context menu) is first
// put to shouldChangeText, which may refuse it; changes the program makes itself
// (setting the shown clip) are not asked about.
class PVLClipboardTextView : public QTextEdit
{
public:
    // The range about to change (position and length in the text) and what replaces it.
    struct Change
    {
        int position = 0;
        int length = 0;
        QString replacement;
    };
    using ShouldChangeText = std::function<bool(const Change& change)>;

    explicit PVLClipboardTextView(QWidget* parent = nullptr);

    void setShouldChangeText(ShouldChangeText ask) { m_shouldChangeText = std::move(ask); }
    // Whether a key press edits the text (rather than moving, selecting or copying).
    static bool isEditingKey(const QKeyEvent& event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Asks about a change of the current selection; a change already asked about (a
    // paste from the menu reaching insertFromMimeData) is not asked again.
    bool mayChange(const QString& replacement, int extendBack = 0, int extendForward = 0);

    ShouldChangeText m_shouldChangeText;
    bool m_approved = false;
};
