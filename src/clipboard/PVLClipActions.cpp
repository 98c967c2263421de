#include "clipboard/PVLClipActions.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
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
#include <QTemporaryDir>

namespace {

const QString& logTag()
{
    static const QString tag = QLatin1String(PVLClipboardCoreData::kLogTag);
    return tag;
}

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
    const auto dumps = clip.pasteboardDumps();
    if (!dumps)
        return false;
    pvl::generalPasteboard().restoreTransient(freshCopies(*dumps));
    return true;
}

bool isPlainFileName(const QString& name)
{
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
    if (name.endsWith(QLatin1String(".rtf")) || name.endsWith(QLatin1String(".rtfd")))
        rich = clip.attributedStringForItem();
    bool written = false;
    if (rich) {
        written = writeAtomically(path, PVLRTFWriter::write(*rich));
    } else if (!picture.isNull()) {
        written = PVLClipboardOverviewVC::saveImage(picture, path);
    } else {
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

Markup::Markup() = default;
Markup::~Markup() = default;

bool Markup::edit(const QImage& picture, std::function<void(const QImage&)> done)
{
    QStringList words = QProcess::splitCommand(pvl::UserDefaults::standard().stringForKey(QLatin1String(kCommandKey)));
    if (words.isEmpty()) {
        if (!std::exchange(m_toldMissing, true))
            PVLLog(logTag(), "Markup: not available on this system (no image editor in %1)",
                   QLatin1String(kCommandKey));
        return false;
    }
    if (m_process && m_process->state() != QProcess::NotRunning) {
        PVLLog(logTag(), "Markup: the image editor is still open");
        return false;
    }
    m_folder = std::make_unique<QTemporaryDir>();
    const QString path = m_folder->filePath(QStringLiteral("markup.png"));
    if (!m_folder->isValid() || !PVLClipboardOverviewVC::saveImage(picture, path)) {
        PVLLog(logTag(), "Markup: the image could not be written for the editor");
        return false;
    }
    m_process = std::make_unique<QProcess>();
    QProcess* process = m_process.get();
    const QString program = words.takeFirst();
    QObject::connect(
        process, &QProcess::finished, process, [this, path, done](int exitCode, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || exitCode != 0) {
                PVLLog(logTag(), "Markup: the image editor ended with status %1",
                       status == QProcess::NormalExit ? exitCode : -1);
                done(QImage());
                return;
            }
            // The editor may have left anything there: a regular file within
            // the image bound.
            const QImage edited = QImage::fromData(
                PVLClipFiles::readRegularFile(path, PVLClipFiles::kMaxImageFileBytes).value_or(QByteArray()));
            m_folder.reset();
            if (edited.isNull())
                PVLLog(logTag(), "Markup: the image editor left no image");
            done(edited);
        });
    QObject::connect(process, &QProcess::errorOccurred, process, [program, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        PVLLog(logTag(), "Markup: %1 could not be started", program);
        done(QImage());
    });
    process->start(program, words << path);
    return true;
}

} // namespace PVLClipActions
