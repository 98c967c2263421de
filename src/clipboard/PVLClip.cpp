/*
 * Renders a recorded clip as rich text, image, path or plain text. Each renderer takes the first
 * pasteboard item from firstItem(), which reads the payload from the store, decodes it and caches
 * the items in the clip. For an item that is a file URL, the text and image renderers may read the
 * file itself, within size limits, and they fall back to other forms when that fails. Rich text
 * and HTML pass through readers shared by the renderers.
 */
#include "clipboard/PVLClip.h"

#include "clipboard/PVLClipFiles.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "clipboard/PVLPasteboardItemCoding.h"
#include "clipboard/PVLRTFReader.h"
#include "platform/core/Paths.h"

#include <QDir>
#include <QStringDecoder>
#include <QTextDocument>
#include <QVariant>

#include <array>

namespace {

using pvl::Pasteboard;

// Files whose contents a clip of their URL shows as text.
constexpr std::array kTextExtensions = {
    "html", "htm",   "txt", "css",  "m",    "h",    "c",      "php",  "js",   "ts",   "md",
    "conf", "plist", "xml", "jsx",  "csv",  "sh",   "cpp",    "asp",  "aspx", "java", "pl",
    "rb",   "py",    "rss", "sass", "less", "scss", "coffee", "json", "r",
};
// The extension only decides whether the file is read; QImage then decodes the bytes, and the
// result is a null image when it cannot.
constexpr std::array kImageExtensions = {"jpg", "png", "jpeg", "tiff", "gif", "ico", "icns", "psd", "pdf"};

// The comparison is exact, so the value has to be in lower case like the entries of both lists.
template <size_t N> bool contains(const std::array<const char*, N>& list, const QString& value)
{
    for (const char* entry : list)
        if (value == QLatin1String(entry))
            return true;
    return false;
}

// HTML from another program may name pictures by path (<img src="/dev/zero">): the
// document never loads anything from outside itself.
class SelfContainedDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

std::optional<PVLAttributedString> richTextOfHTML(const QByteArray& html)
{
    SelfContainedDocument document;
    document.setHtml(QString::fromUtf8(html));
    return PVLAttributedString::fromDocument(document);
}

// The text of rich or HTML data; a null string when there is none.
QString textOfHTML(const QByteArray& html)
{
    return richTextOfHTML(html)->text;
}

} // namespace

std::optional<PVLClipData> PVLClip::clipData() const
{
    if (!m_store || isDeleted())
        return std::nullopt;
    return m_store->payload(m_id);
}

// Bypasses the cache of firstItem(), so the caller gets items of its own.
std::optional<pvl::PasteboardItems> PVLClip::pasteboardDumps() const
{
    const auto payload = clipData();
    if (!payload || payload->data.isNull())
        return std::nullopt;
    return PVLPasteboardItemCoding::unarchivedItems(payload->data);
}

// An empty cache counts as no cache: a clip whose payload gives no items is read and decoded again
// on each call, while a successful decode is reused until the cache is cleared.
std::optional<pvl::PasteboardItem> PVLClip::firstItem()
{
    if (!tempPasteboardItems || tempPasteboardItems->isEmpty())
        tempPasteboardItems = pasteboardDumps();
    if (!tempPasteboardItems || tempPasteboardItems->isEmpty())
        return std::nullopt;
    return tempPasteboardItems->first();
}

// A file URL naming an RTF file yields that file's text. If the file is too large, unreadable or
// without text, the item's own rich text is used instead.
std::optional<PVLAttributedString> PVLClip::attributedStringForItem()
{
    const auto item = firstItem();
    if (!item)
        return std::nullopt;
    const QString fileURL = item->stringForType(QLatin1String(Pasteboard::kFileURL));
    if (!fileURL.isNull()) {
        const QString path = PVLClipFiles::localPath(fileURL);
        const QString ext = PVLClipFiles::extension(path);
        // The size is checked before reading, and the same limit is passed to the read itself,
        // which covers a file that grows in between.
        if (!ext.isEmpty() && PVLClipFiles::fileSize(path) <= PVLClipFiles::kMaxTextFileBytes &&
            (ext == QLatin1String("rtfd") || ext == QLatin1String("rtf")))
            if (const auto bytes = PVLClipFiles::readRegularFile(path, PVLClipFiles::kMaxTextFileBytes))
                if (auto text = PVLRTFReader::read(*bytes); text && !text->text.isEmpty())
                    return text;
    }
    return richTextOfItem(*item);
}

std::optional<PVLAttributedString> PVLClip::richTextOfItem(const pvl::PasteboardItem& item)
{
    // HTML, when present, settles the result; RTF types are not tried after it. Between the two
    // RTF types, one that cannot be read gives way to the next.
    if (item.hasType(QLatin1String(Pasteboard::kHTML)))
        return richTextOfHTML(item.dataForType(QLatin1String(Pasteboard::kHTML)));
    // Rich text with attachments is kept as the RTF bytes that came under its type.
    for (const char* type : {Pasteboard::kRTFD, Pasteboard::kRTF})
        if (item.hasType(QLatin1String(type)))
            if (auto text = PVLRTFReader::read(item.dataForType(QLatin1String(type))))
                return text;
    return std::nullopt;
}

QImage PVLClip::imageForItem()
{
    const auto item = firstItem();
    if (!item)
        return {};
    QByteArray data = PVLClipboardCoreData::imageDataForPasteboardItem(*item);
    // Only null data leads to the file; data that is present but empty ends in a null image.
    if (data.isNull()) {
        const QString fileURL = item->stringForType(QLatin1String(Pasteboard::kFileURL));
        const QString path = PVLClipFiles::localPath(fileURL);
        if (!fileURL.isNull() && contains(kImageExtensions, PVLClipFiles::extension(path)))
            data = PVLClipFiles::readRegularFile(path, PVLClipFiles::kMaxImageFileBytes).value_or(QByteArray());
    }
    return data.isEmpty() ? QImage() : QImage::fromData(data);
}

QString PVLClip::filePathForItem()
{
    const auto item = firstItem();
    if (!item)
        return {};
    const QString fileURL = item->stringForType(QLatin1String(Pasteboard::kFileURL));
    if (fileURL.isNull())
        return {};
    const QString path = PVLClipFiles::pathOfFileURL(fileURL);
    const QString home = QDir::cleanPath(pvl::Paths::homeDirectory());
    // With the home directory /home/me, /home/me/a.png becomes ~/a.png. The slash in the test
    // keeps /home/meg/a.png unchanged, and a home of "/" is excluded so that the root is not shown
    // as "~".
    if (!home.isEmpty() && home != QLatin1String("/") && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

// A file URL gives the contents of a known text file, otherwise its path. Other items give their
// plain text, and only without any is rich text converted.
QString PVLClip::stringForItem()
{
    const auto item = firstItem();
    if (!item)
        return {};
    const QString fileURL = item->stringForType(QLatin1String(Pasteboard::kFileURL));
    if (!fileURL.isNull()) {
        const QString path = PVLClipFiles::localPath(fileURL);
        if (contains(kTextExtensions, PVLClipFiles::extension(path)) &&
            PVLClipFiles::fileSize(path) <= PVLClipFiles::kMaxTextFileBytes)
            if (const auto bytes = PVLClipFiles::readRegularFile(path, PVLClipFiles::kMaxTextFileBytes)) {
                // Stateless makes a sequence cut off at the end of the file an error instead of
                // holding it back for more input. The bytes are decoded when the result becomes a
                // QString, so hasError() has to be asked after that. A file that is not valid
                // UTF-8 is shown by its path.
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString text = utf8.decode(*bytes);
                if (!utf8.hasError())
                    return text;
            }
        return filePathForItem();
    }
    const QString plain = item->stringForType(QLatin1String(Pasteboard::kPlainText));
    if (!plain.isNull())
        return plain;
    // Only items with RTF go further, so the other two readers below step in when the RTF gives no
    // text.
    if (!item->hasType(QLatin1String(Pasteboard::kRTF)))
        return {};
    for (const auto& [type, reader] :
         {std::pair{Pasteboard::kRTF, &PVLRTFReader::plainText}, std::pair{Pasteboard::kRTFD, &PVLRTFReader::plainText},
          std::pair{Pasteboard::kHTML, &textOfHTML}}) {
        if (!item->hasType(QLatin1String(type)))
            continue;
        const QString text = reader(item->dataForType(QLatin1String(type)));
        if (!text.isEmpty())
            return text;
    }
    // Stands for rich content without readable text, such as a lone picture, and so differs from
    // the empty string returned when there is nothing to convert.
    return QStringLiteral("-");
}
