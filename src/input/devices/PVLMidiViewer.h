#pragma once

#include <QWidget>

#include <functional>

class QPlainTextEdit;

// The window that lists incoming MIDI messages, one line each, so the user sees what a
// device sends; its button opens the MIDI page of the settings.
class PVLMidiViewer : public QWidget
{
    Q_OBJECT
public:
    explicit PVLMidiViewer(std::function<void()> showMIDISettings, QWidget* parent = nullptr);

    // Appends the text and scrolls to the end.
    void appendLine(const QString& text);
    // Everything appended, as given.
    QString text() const;
    QPlainTextEdit* textView() const { return m_textView; }
    void showMIDISettings();

private:
    QPlainTextEdit* m_textView;
    QString m_text; // as appended (the text view shows no-break spaces as spaces)
    std::function<void()> m_showMIDISettings;
};
