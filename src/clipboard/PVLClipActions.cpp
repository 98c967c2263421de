/*
 * Carries out single-clip requests: back to the pasteboard, flattened text, a file in the system's
 * temporary folder, or a picture handed to an outside editor. askFileName returns the typed name
 * unchecked; writeClipFile validates it, picks one of three contents, and reports its failures
 * itself through the log and a modal alert. Markup holds at most one edit, whose results arrive
 * through the callback, driven by signals of the object m_edit owns.
 */
#include "clipboard/PVLClipActions.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "capture/PVLExternalImageEdit.h"
#include "capture/PVLImageEditor.h"
#include "clipboard/PVLClipFiles.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "clipboard/PVLClipboardOverviewVC.h"
#include "clipboard/PVLRTFWriter.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/TextPrompt.h"
#include "platform/pasteboard/Pasteboard.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString& logTag()
{
    static const QString tag = QLatin1String(PVLClipboardCoreData::kLogTag);
    return tag;
}

// QSaveFile writes to a temporary file and only commit() puts it in place, so a failed open or
// short write leaves an existing file at the path as it was.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void tell(const QString& message, const QString& information)
{
    pvl::AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = information;
    alert.buttons = {QStringLiteral("OK")};
    pvl::desktop().runModalAlert(alert);
}

// Fresh copies of the stored items (a type without data left out).
pvl::PasteboardItems freshCopies(const pvl::PasteboardItems& items)
{
    pvl::PasteboardItems out;
    for (const pvl::PasteboardItem& item : items) {
        pvl::PasteboardItem copy;
        // Tests for null, not empty: a type stored with zero bytes is still copied. An item whose
        // types all lack data stays in the list as an empty item.
        for (const QString& type : item.types())
            if (const QByteArray data = item.dataForType(type); !data.isNull())
                copy.setDataForType(data, type);
        out << copy;
    }
    return out;
}

} // namespace

namespace PVLClipActions {

QString oneLine(const QString& text)
{
    QStringList parts;
    // Each \n and \r splits on its own, so "a\r\n b" gives "a", "" and "b" and comes out as "a",
    // two blanks, "b".
    for (QString part : text.split(QRegularExpression(QStringLiteral("[\\n\\r]")))) {
        while (!part.isEmpty() && (part.front() == QLatin1Char(' ') || part.front() == QLatin1Char('\t')))
            part.remove(0, 1);
        while (!part.isEmpty() && (part.back() == QLatin1Char(' ') || part.back() == QLatin1Char('\t')))
            part.chop(1);
        parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

bool restoreClip(const PVLClip& clip)
{
    // Without dumps the pasteboard is left untouched; a present but empty list still counts as
    // restored.
    const auto dumps = clip.pasteboardDumps();
    if (!dumps)
        return false;
    pvl::generalPasteboard().restoreTransient(freshCopies(*dumps));
    return true;
}

bool isPlainFileName(const QString& name)
{
    // Keeps the joined path directly inside the temporary folder: "../x" fails on its slash, while
    // ".." has none and needs its own test.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
        !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

std::optional<QString> askFileName(bool hasPicture)
{
    pvl::desktop().activateIgnoringOtherApps();
    pvl::TextPromptRequest prompt;
    prompt.messageText = QStringLiteral("Please enter a file name");
    prompt.buttons = {QStringLiteral("Ok"), QStringLiteral("Cancel")};
    prompt.text = hasPicture ? QStringLiteral("pasted.png") : QStringLiteral("pasted.txt");
    const pvl::TextPromptResponse answer = pvl::textPrompter().runModalTextPrompt(prompt);
    if (answer.buttonIndex != 0)
        return std::nullopt;
    return answer.text;
}

QString writeClipFile(PVLClip& clip, const QString& name, const QImage& picture)
{
    if (!isPlainFileName(name)) {
        PVLLog(logTag(), "paste as file: \"%1\" is no file name", name);
        tell(QStringLiteral("Not a file name"), QStringLiteral("\"%1\" names no file in a folder.").arg(name));
        return {};
    }
    const QString path = QDir(QDir::tempPath()).filePath(name);
    std::optional<PVLAttributedString> rich;
    // The styled text is fetched only for these endings, matched case-sensitively: "a.RTF" goes on
    // to the picture or plain text. The same happens when the clip yields no styled text.
    if (name.endsWith(QLatin1String(".rtf")) || name.endsWith(QLatin1String(".rtfd")))
        rich = clip.attributedStringForItem();
    bool written = false;
    if (rich) {
        written = writeAtomically(path, PVLRTFWriter::write(*rich));
    } else if (!picture.isNull()) {
        written = PVLClipboardOverviewVC::saveImage(picture, path);
    } else {
        // Null means no text at all; an empty but non-null text passes the check below and writes
        // an empty file.
        const QString text = clip.stringForItem();
        // A clip without text leaves no file.
        if (text.isNull()) {
            PVLLog(logTag(), "paste as file: the clip has nothing to write into %1", path);
            tell(QStringLiteral("The file could not be written"), path);
            return {};
        }
        written = writeAtomically(path, text.toUtf8());
    }
    if (!written) {
        PVLLog(logTag(), "paste as file: %1 could not be written", path);
        tell(QStringLiteral("The file could not be written"), path);
        return {};
    }
    return path;
}

void tellNoPicture()
{
    pvl::AlertRequest alert;
    alert.messageText = QStringLiteral("Not Found");
    alert.informativeText = QStringLiteral("Screenshot Error");
    alert.buttons = {QStringLiteral("OK"), QString()};
    pvl::desktop().runModalAlert(alert);
}

// Defined here because the header only forward-declares PVLExternalImageEdit, and unique_ptr needs
// the complete type to destroy it.
Markup::Markup() = default;
Markup::~Markup() = default;

QString Markup::folder()
{
    return PVLImageEditor::temporaryImageFolder();
}

bool Markup::editing() const
{
    // m_edit stays set after the editor has ended, so that copyPath still answers; a non-null
    // pointer alone doesn't mean an edit is running.
    return m_edit && m_edit->editorRunning();
}

QString Markup::copyPath() const
{
    return m_edit ? m_edit->path() : QString();
}

bool Markup::edit(const QImage& picture, std::function<void(const QImage&)> done)
{
    if (editing()) {
        PVLLog(logTag(), "Markup: the image editor is still open");
        return false;
    }
    // splitCommand only separates program and arguments, honouring double quotes; no shell expands
    // anything. An unset default gives an empty list.
    const QStringList command =
        QProcess::splitCommand(pvl::UserDefaults::standard().stringForKey(QLatin1String(kCommandKey)));
    QString error;
    std::unique_ptr<PVLExternalImageEdit> edit(
        PVLExternalImageEdit::start(picture, folder(), command, {}, nullptr, &error));
    if (!edit) {
        // Only the first of several failures in a row is logged; a successful start resets the
        // flag.
        if (!std::exchange(m_toldMissing, true))
            PVLLog(logTag(), "Markup: not available on this system (%1)", error);
        return false;
    }
    m_toldMissing = false;
    // Shared by both handlers below and outliving this call, so that the end of the edit can tell
    // whether a picture was ever delivered.
    auto saved = std::make_shared<bool>(false);
    QObject::connect(edit.get(), &PVLExternalImageEdit::edited, edit.get(), [done, saved](const QImage& edited) {
        *saved = true;
        done(edited);
    });
    // The edit object is also the connection's context, so replacing or destroying m_edit drops
    // both handlers and their copies of done.
    QObject::connect(edit.get(), &PVLExternalImageEdit::ended, edit.get(), [done, saved] {
        if (*saved)
            return;
        PVLLog(logTag(), "Markup: the image editor ended without an image");
        done(QImage());
    });
    // One edit at a time: an earlier editor's saves no longer count (its copy stays).
    m_edit = std::move(edit);
    return true;
}

} // namespace PVLClipActions
