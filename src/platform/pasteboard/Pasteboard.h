#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

namespace pvl {

// What a pasteboard holds: data by MIME type, in the order the owner offered them.
using PasteboardContents = QList<QPair<QString, QByteArray>>;

// The general pasteboard (the desktop's clipboard): read, written, saved and put back.
// The real desktop's is the CLIPBOARD selection through Qt; tests use SimPasteboard.
// Called on the main thread.
class Pasteboard
{
public:
    static constexpr const char* kPlainText = "text/plain"; // UTF-8
    static constexpr const char* kRTF = "text/rtf";
    static constexpr const char* kHTML = "text/html";
    // Marks contents the program put back after borrowing the pasteboard: clipboard
    // histories skip them.
    static constexpr const char* kTransientType = "application/x-pivolan-transient";

    virtual ~Pasteboard() = default;

    // A copy of every type's data (the save).
    virtual PasteboardContents contents() const = 0;
    // Clears the pasteboard and writes the contents (none: the pasteboard ends empty).
    virtual void setContents(const PasteboardContents& contents) = 0;
    // Goes up with every change, by this program or another.
    virtual qint64 changeCount() const = 0;
    // Waits at most `seconds` until the change count differs from `since`; whether it
    // does.
    virtual bool waitForChange(qint64 since, double seconds) = 0;

    // The data of one type; empty when missing.
    QByteArray dataForType(const QString& type) const;
    // The plain text; a null string when there is none.
    QString string() const;
    // Replaces the contents by the plain text.
    void setString(const QString& text);
    void clearContents() { setContents({}); }
    // Puts saved contents back marked as transient.
    void restoreTransient(const PasteboardContents& saved);
};

// The pasteboard the program uses (never null: an in-memory one until the application
// installs the desktop's); tests install their own.
Pasteboard& generalPasteboard();
void setGeneralPasteboard(Pasteboard* pasteboard);

} // namespace pvl
