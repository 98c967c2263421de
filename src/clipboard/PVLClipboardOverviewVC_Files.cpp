// The clipboard window's file actions: a clip pasted as a file, saved through a save
// panel, marked up in an image editor, its file shown or its path copied.

#include "clipboard/PVLClipboardOverviewVC.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "clipboard/PVLClipFiles.h"
#include "clipboard/PVLClipListModel.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "clipboard/PVLClipboardManager.h"
#include "clipboard/PVLClipboardManagerWC.h"
#include "clipboard/PVLRTFWriter.h"
#include "platform/core/Clock.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/TextPrompt.h"

#include <QDir>
#include <QFileInfo>
#include <QListView>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

using pvl::Pasteboard;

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

} // namespace

// ---- paste as file ------------------------------------------------------------------------

std::function<void()> PVLClipboardOverviewVC::lowerWindowLevel()
{
    PVLClipboardManagerWC* wc = m_manager.clipboardWC();
    if (!wc)
        return [] {};
    const bool onTop = wc->isOnTop();
    wc->setOnTop(false);
    return [this, onTop, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            if (PVLClipboardManagerWC* wc = m_manager.clipboardWC())
                wc->setOnTop(onTop);
    };
}

bool PVLClipboardOverviewVC::isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void PVLClipboardOverviewVC::pasteAsFile()
{
    saveComposition();
    const PVLClipPtr clip = selectedClip();
    if (!clip)
        return;
    m_refreshDisabled = true;
    const QImage image = clip->imageForItem();
    const std::function<void()> restoreLevel = lowerWindowLevel();
    pvl::desktop().activateIgnoringOtherApps();
    pvl::TextPromptRequest prompt;
    prompt.messageText = QStringLiteral("Please enter a file name");
    prompt.buttons = {QStringLiteral("Ok"), QStringLiteral("Cancel")};
    prompt.text = image.isNull() ? QStringLiteral("pasted.txt") : QStringLiteral("pasted.png");
    const pvl::TextPromptResponse answer = pvl::textPrompter().runModalTextPrompt(prompt);
    restoreLevel();
    if (answer.buttonIndex != 0) {
        m_refreshDisabled = false;
        return;
    }
    const QString name = answer.text;
    const QString path = QDir(QDir::tempPath()).filePath(name);
    bool written = false;
    if (!isPlainFileName(name)) {
        PVLLog(logTag(), "paste as file: \"%1\" is no file name", name);
        tell(QStringLiteral("Not a file name"), QStringLiteral("\"%1\" names no file in a folder.").arg(name));
    } else {
        std::optional<PVLAttributedString> rich;
        if (name.endsWith(QLatin1String(".rtf")) || name.endsWith(QLatin1String(".rtfd")))
            rich = clip->attributedStringForItem();
        if (rich)
            written = writeAtomically(path, PVLRTFWriter::write(*rich));
        else if (!image.isNull())
            written = saveImage(image, path);
        else
            written = writeAtomically(path, clip->stringForItem().toUtf8());
        if (!written) {
            PVLLog(logTag(), "paste as file: %1 could not be written", path);
            tell(QStringLiteral("The file could not be written"), path);
        }
    }
    if (!written) {
        m_refreshDisabled = false;
        return;
    }
    pasteWithCopyBlock(m_selectionIndexesOrdered.size(),
                       [path] { copyURLsToClipboard({QUrl::fromLocalFile(path)}); }, false, false);
    later([this] { m_refreshDisabled = false; }, kReenableDelay);
}

bool PVLClipboardOverviewVC::saveImage(const QImage& image, const QString& path)
{
    using Type = PVLImageHelpers::PVLBitmapImageFileType;
    const QString lower = path.toLower();
    Type type = Type::PNG;
    if (lower.endsWith(QLatin1String(".jpeg")) || lower.endsWith(QLatin1String(".jpg")))
        type = Type::JPEG;
    else if (lower.endsWith(QLatin1String(".tiff")))
        type = Type::TIFF;
    else if (lower.endsWith(QLatin1String(".gif")))
        type = Type::GIF;
    QImage copy = image;
    return PVLImageHelpers::saveAsImageType(copy, type, false, path);
}

void PVLClipboardOverviewVC::copyURLsToClipboard(const QList<QUrl>& urls)
{
    pvl::PasteboardItems items;
    for (const QUrl& url : urls) {
        pvl::PasteboardItem item;
        item.setStringForType(QFileInfo(url.path()).fileName(), QLatin1String(Pasteboard::kPlainText));
        item.setDataForType(url.toEncoded(), QLatin1String(Pasteboard::kFileURL));
        items << item;
    }
    pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.writeObjects(items);
}

// ---- save through a panel -----------------------------------------------------------------

QString PVLClipboardOverviewVC::proposedSaveName(bool isImage, const QString& previewText)
{
    constexpr int kMaxNameLength = 20;
    if (isImage)
        return QStringLiteral("pasted.png");
    if (previewText.isEmpty())
        return QStringLiteral("pasted.txt");
    // A proposal names a file in the panel's folder, never another folder.
    QString name = previewText.left(kMaxNameLength);
    name.replace(QLatin1Char('/'), QLatin1Char('-')).remove(QChar(0));
    return name + QLatin1String(".txt");
}

void PVLClipboardOverviewVC::saveAs()
{
    m_refreshDisabled = true;
    saveComposition();
    const std::function<void()> restoreLevel = lowerWindowLevel();
    pvl::SavePanelRequest panel;
    if (const PVLClipPtr clip = selectedClip())
        panel.fileName = proposedSaveName(m_currentSelectionIsImage, clip->previewText);
    pvl::desktop().beginSavePanel(panel, [this, restoreLevel, alive = std::weak_ptr<int>(m_alive)](
                                             const pvl::SavePanelResponse& response) {
        restoreLevel();
        if (!alive.lock())
            return;
        if (!response.ok) {
            m_refreshDisabled = false;
            return;
        }
        if (m_currentSelectionIsImage)
            saveImage(m_previewImage, response.path);
        else
            savePlaintextToFile(response.path);
        later([this] { m_refreshDisabled = false; }, kReenableDelay);
    });
}

bool PVLClipboardOverviewVC::savePlaintextToFile(const QString& path)
{
    return writeAtomically(path, m_detailTextView->toPlainText().toUtf8());
}

// ---- markup -------------------------------------------------------------------------------

void PVLClipboardOverviewVC::editImage()
{
    saveComposition();
    openInMarkup();
}

void PVLClipboardOverviewVC::openInMarkup()
{
    if (m_previewImage.isNull()) {
        pvl::AlertRequest alert;
        alert.messageText = QStringLiteral("Not Found");
        alert.informativeText = QStringLiteral("Screenshot Error");
        alert.buttons = {QStringLiteral("OK"), QString()};
        pvl::desktop().runModalAlert(alert);
        return;
    }
    QStringList words =
        QProcess::splitCommand(pvl::UserDefaults::standard().stringForKey(QLatin1String(kMarkupCommandKey)));
    if (words.isEmpty()) {
        if (!std::exchange(m_toldMarkupMissing, true))
            PVLLog(logTag(), "Markup: not available on this system (no image editor in %1)",
                   QLatin1String(kMarkupCommandKey));
        return;
    }
    if (m_markupService && m_markupService->state() != QProcess::NotRunning) {
        PVLLog(logTag(), "Markup: the image editor is still open");
        return;
    }
    m_markupFolder = std::make_unique<QTemporaryDir>();
    const QString path = m_markupFolder->filePath(QStringLiteral("markup.png"));
    if (!m_markupFolder->isValid() || !saveImage(m_previewImage, path)) {
        PVLLog(logTag(), "Markup: the image could not be written for the editor");
        return;
    }
    m_markupService = std::make_unique<QProcess>();
    QProcess* process = m_markupService.get();
    const QString program = words.takeFirst();
    connect(process, &QProcess::finished, this, [this, process, path](int exitCode, QProcess::ExitStatus status) {
        if (process != m_markupService.get())
            return;
        markupFinished(status == QProcess::NormalExit ? exitCode : -1, path);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, program](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == m_markupService.get())
            PVLLog(logTag(), "Markup: %1 could not be started", program);
    });
    process->start(program, words << path);
}

void PVLClipboardOverviewVC::markupFinished(int exitCode, const QString& path)
{
    if (exitCode != 0) {
        PVLLog(logTag(), "Markup: the image editor ended with status %1", exitCode);
        return;
    }
    // The editor may have left anything there: a regular file within the image bound.
    const QImage image = QImage::fromData(
        PVLClipFiles::readRegularFile(path, PVLClipFiles::kMaxImageFileBytes).value_or(QByteArray()));
    m_markupFolder.reset();
    // An editor's output that is no image changes nothing.
    if (image.isNull()) {
        PVLLog(logTag(), "Markup: the image editor left no image");
        return;
    }
    pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.writeObjects({pvl::PasteboardItem{{Pasteboard::kPNG, PVLImageHelpers::pngData(image)}}});
    m_manager.checkForPasteboardChanges(true);
    if (m_model->rowCount() > 0)
        m_tableView->setCurrentIndex(m_model->index(0));
    m_tableView->scrollToTop();
}

// ---- files --------------------------------------------------------------------------------

void PVLClipboardOverviewVC::showInFinder()
{
    const PVLClipPtr clip = selectedClip();
    const QString path = clip ? clip->filePathForItem() : QString();
    if (path.isNull())
        return;
    QString expanded = path;
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = pvl::Paths::homeDirectory() + expanded.mid(1);
    pvl::desktop().revealInFileManager(QUrl::fromPercentEncoding(expanded.toUtf8()));
}

void PVLClipboardOverviewVC::copyPath()
{
    const PVLClipPtr clip = selectedClip();
    const QString path = clip ? clip->filePathForItem() : QString();
    if (path.isNull())
        return;
    pvl::generalPasteboard().setString(path);
}
