// The clipboard window's file actions: a clip pasted as a file, saved through a save
// panel, marked up in an image editor, its file shown or its path copied.

#include "app/ui/PVLControlHelpers.h"
#include "clipboard/PVLClipboardOverviewVC.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "clipboard/PVLClipActions.h"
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

// QSaveFile writes to a temporary file and puts it at the path only on commit, so a failed open, a
// short write or a failed commit returns false and leaves an existing file there as it was.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

// ---- paste as file ------------------------------------------------------------------------

std::function<void()> PVLClipboardOverviewVC::lowerWindowLevel()
{
    PVLClipboardManagerWC* wc = m_manager.clipboardWC();
    // Without a window there is no level to restore; an empty block is returned so that callers
    // can call the result unchecked.
    if (!wc)
        return [] {};
    const bool onTop = wc->isOnTop();
    wc->setOnTop(false);
    // The block may run long after this call, from a save panel's answer. It therefore tests
    // m_alive before it touches the overview and asks the manager for the window again instead of
    // keeping the pointer from above.
    return [this, onTop, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            if (PVLClipboardManagerWC* wc = m_manager.clipboardWC())
                wc->setOnTop(onTop);
    };
}

bool PVLClipboardOverviewVC::isPlainFileName(const QString& name)
{
    return PVLClipActions::isPlainFileName(name);
}

void PVLClipboardOverviewVC::pasteAsFile()
{
    // Ends a pending edit first, so that the clip fetched next already holds the edited text.
    saveComposition();
    const PVLClipPtr clip = selectedClip();
    if (!clip)
        return;
    // Stays set while the name prompt is open and the file is written; every return below this
    // line has to clear it again.
    m_refreshDisabled = true;
    const QImage image = clip->imageForItem();
    const std::function<void()> restoreLevel = lowerWindowLevel();
    const std::optional<QString> name = PVLClipActions::askFileName(!image.isNull());
    restoreLevel();
    // A cancelled prompt and a failed write both end in an empty path and share the exit below.
    const QString path = name ? PVLClipActions::writeClipFile(*clip, *name, image) : QString();
    if (path.isEmpty()) {
        m_refreshDisabled = false;
        return;
    }
    // The block holds its own copy of the path because it runs after this method has returned.
    pasteWithCopyBlock(
        m_selectionIndexesOrdered.size(), [path] { copyURLsToClipboard({QUrl::fromLocalFile(path)}); }, false, false);
    // kReenableDelay (0.3 s) is longer than kPasteDelay (0.2 s), so the flag outlasts the wait
    // before the paste.
    later([this] { m_refreshDisabled = false; }, kReenableDelay);
}

bool PVLClipboardOverviewVC::saveImage(const QImage& image, const QString& path)
{
    using Type = PVLImageHelpers::PVLBitmapImageFileType;
    // Lower case serves the comparison only: "Photo.JPG" selects JPEG, yet the file is written
    // under the path as given.
    const QString lower = path.toLower();
    Type type = Type::PNG;
    if (lower.endsWith(QLatin1String(".jpeg")) || lower.endsWith(QLatin1String(".jpg")))
        type = Type::JPEG;
    else if (lower.endsWith(QLatin1String(".tiff")))
        type = Type::TIFF;
    else if (lower.endsWith(QLatin1String(".gif")))
        type = Type::GIF;
    // The helper works on a local copy, so the caller's image stays unchanged; QImage shares its
    // pixels until one side is modified, which keeps the copy cheap.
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
    // Works on the text already cut to 20 characters, so a proposal has at most 24 with its
    // suffix: "a/b" becomes "a-b.txt".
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
    // The answer arrives through a callback, possibly after the overview is gone. restoreLevel
    // makes its own check and can run first; everything after it uses members and needs the alive
    // test.
    pvl::desktop().beginSavePanel(
        panel, [this, restoreLevel, alive = std::weak_ptr<int>(m_alive)](const pvl::SavePanelResponse& response) {
            restoreLevel();
            if (!alive.lock())
                return;
            if (!response.ok) {
                // Nothing was written, so there is no delay to wait for.
                m_refreshDisabled = false;
                return;
            }
            // Image or text is taken from the preview as it stands when the panel answers, not as
            // it was when the panel opened.
            if (m_currentSelectionIsImage)
                saveImage(m_previewImage, response.path);
            else
                savePlaintextToFile(response.path);
            later([this] { m_refreshDisabled = false; }, kReenableDelay);
        });
}

bool PVLClipboardOverviewVC::savePlaintextToFile(const QString& path)
{
    // Takes the text from the preview rather than from the clip, without its formatting, as UTF-8.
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
        PVLClipActions::tellNoPicture();
        return;
    }
    // The editor's result comes back through this callback, which does nothing once the overview
    // has been destroyed.
    m_markup.edit(m_previewImage, [this, alive = std::weak_ptr<int>(m_alive)](const QImage& image) {
        if (alive.lock())
            markupFinished(image);
    });
}

void PVLClipboardOverviewVC::markupFinished(const QImage& image)
{
    // An editor's output that is no image changes nothing.
    if (image.isNull())
        return;
    pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.writeObjects({pvl::PasteboardItem{{Pasteboard::kPNG, PVLImageHelpers::pngData(image)}}});
    // The edited image enters the list by way of the pasteboard: this check has to follow the
    // write and precede the selection of row 0, which is meant to be the new clip.
    m_manager.checkForPasteboardChanges(true);
    if (m_model->rowCount() > 0)
        PVLControlHelpers::selectOnly(*m_tableView, m_model->index(0));
    m_tableView->scrollToTop();
}

// ---- files --------------------------------------------------------------------------------

void PVLClipboardOverviewVC::showInFinder()
{
    const PVLClipPtr clip = selectedClip();
    const QString path = clip ? clip->filePathForItem() : QString();
    // Null covers both no selected clip and a clip without a file path.
    if (path.isNull())
        return;
    QString expanded = path;
    // Only the user's own home is expanded: with the home /home/u, "~/a.txt" becomes
    // "/home/u/a.txt", while "~bob/a.txt" stays as it is.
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
    // The path is copied as the clip gives it, without the home expansion and percent decoding
    // that showInFinder applies.
    pvl::generalPasteboard().setString(path);
}
