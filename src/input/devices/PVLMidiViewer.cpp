/*
 * Appends each text both to a read-only view and to m_text, which keeps it exactly as given for
 * text(), and passes button clicks on to the callback handed in at construction.
 */
#include "input/devices/PVLMidiViewer.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

PVLMidiViewer::PVLMidiViewer(std::function<void()> showMIDISettings, QWidget* parent)
    : QWidget(parent, Qt::Window), m_textView(new QPlainTextEdit(this)), m_showMIDISettings(std::move(showMIDISettings))
{
    setWindowTitle(tr("MIDI Viewer"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_textView->setReadOnly(true);
    auto* button = new QPushButton(tr("MIDI Settings…"), this);
    connect(button, &QPushButton::clicked, this, &PVLMidiViewer::showMIDISettings);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_textView);
    layout->addWidget(button, 0, Qt::AlignRight);
    resize(560, 360);
}

void PVLMidiViewer::appendLine(const QString& text)
{
    m_text += text;
    // A cursor of its own writes at the end, so a selection in the view is not replaced. No line
    // break is added; the caller's text must bring it.
    QTextCursor end(m_textView->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    m_textView->verticalScrollBar()->setValue(m_textView->verticalScrollBar()->maximum());
}

QString PVLMidiViewer::text() const
{
    return m_text;
}

void PVLMidiViewer::showMIDISettings()
{
    if (m_showMIDISettings)
        m_showMIDISettings();
}
