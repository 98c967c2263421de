#include "app/ui/PVLAttributedString.h"

#include "platform/archive/Archive.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace {

// properties() returns a map keyed by property id, so the comparison does not depend on the order
// in which the properties were set.
bool sameFormat(const QTextFormat& a, const QTextFormat& b)
{
    return a.type() == b.type() && a.properties() == b.properties();
}

// Written into every archive and required when reading: with another value here, data stored
// earlier would decode to nothing.
const QString kKind = QStringLiteral("PVLAttributedString");

} // namespace

PVLAttributedString PVLAttributedString::fromDocument(const QTextDocument& document)
{
    PVLAttributedString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The separator goes in front of each block but the first, so three paragraphs give two
        // "\n". An empty document still has one block and gives empty text with one paragraph.
        if (block != document.begin())
            out.text += QLatin1Char('\n');
        out.paragraphs.append({block.blockFormat(), block.charFormat()});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            // The start is the length of the text so far, so the run has to be recorded before its
            // characters are appended. Paragraphs "ab" and "cd" give the runs (0, 2) and (3, 2);
            // position 2 is the break, which no run covers.
            out.runs.append({int(out.text.size()), int(fragment.length()), format});
            out.text += fragment.text();
            // The text holds only a placeholder character for an inline picture; its pixels are a
            // resource of the document and are copied out here. A name the document cannot resolve
            // keeps its run but gets no entry in images.
            if (format.isImageFormat()) {
                const QString name = format.toImageFormat().name();
                const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
                const QImage image = resource.value<QImage>();
                if (!image.isNull())
                    out.images.insert(name, image);
                else if (resource.canConvert<QPixmap>())
                    out.images.insert(name, resource.value<QPixmap>().toImage());
            }
        }
    }
    return out;
}

void PVLAttributedString::toDocument(QTextDocument& document) const
{
    // Clearing also drops the document's resources, so the pictures are added after it, and before
    // the text whose image formats look them up by name.
    document.clear();
    for (auto it = images.begin(); it != images.end(); ++it)
        document.addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());
    QTextCursor cursor(&document);
    int paragraph = 0;
    // Indexes past the end give default formats, which covers strings made from plain text, where
    // paragraphs is empty.
    auto paragraphAt = [this](int i) { return i < paragraphs.size() ? paragraphs.at(i) : Paragraph(); };
    // A cleared document still has one block. The first paragraph formats that one; only the later
    // ones insert a block.
    cursor.setBlockFormat(paragraphAt(0).format);
    cursor.setBlockCharFormat(paragraphAt(0).charFormat);

    // Walks the text once: each stretch takes the format of the run that covers it (the
    // default format where no run does), and every "\n" starts the next paragraph.
    auto insertStretch = [&](int from, int to, const QTextCharFormat& format) {
        // For "ab\ncd" from 0 to 5, the first pass inserts "ab", opens the next block and
        // continues at 3; the second inserts "cd" and ends. A "\n" at or beyond `to` is left to a
        // later stretch.
        while (from < to) {
            const qsizetype nl = text.indexOf(QLatin1Char('\n'), from);
            const int end = (nl < 0 || nl >= to) ? to : int(nl);
            if (end > from)
                cursor.insertText(text.mid(from, end - from), format);
            if (end < to) {
                // The counter is shared by all stretches, so paragraph formats stay in step with
                // the breaks wherever the runs begin and end.
                ++paragraph;
                cursor.insertBlock(paragraphAt(paragraph).format, paragraphAt(paragraph).charFormat);
                from = end + 1;
            } else {
                from = end;
            }
        }
    };
    int position = 0;
    for (const Run& run : runs) {
        // The gap before a run usually holds just the break between paragraphs; it is empty when
        // the run starts where the last one ended.
        insertStretch(position, run.start, QTextCharFormat());
        insertStretch(run.start, run.start + run.length, run.format);
        position = run.start + run.length;
    }
    // The tail after the last run, or the whole text when there are no runs.
    insertStretch(position, int(text.size()), QTextCharFormat());
}

bool PVLAttributedString::operator==(const PVLAttributedString& other) const
{
    // Equal list sizes keep the indexing below in range, and equal keys mean that the picture
    // lookup at the end finds each name.
    if (text != other.text || runs.size() != other.runs.size() || paragraphs.size() != other.paragraphs.size() ||
        images.keys() != other.images.keys())
        return false;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const Run& a = runs.at(i);
        const Run& b = other.runs.at(i);
        if (a.start != b.start || a.length != b.length || !sameFormat(a.format, b.format))
            return false;
    }
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (!sameFormat(paragraphs.at(i).format, other.paragraphs.at(i).format) ||
            !sameFormat(paragraphs.at(i).charFormat, other.paragraphs.at(i).charFormat))
            return false;
    }
    for (auto it = images.begin(); it != images.end(); ++it) {
        if (it.value() != other.images.value(it.key()))
            return false;
    }
    return true;
}

QByteArray AttributedStringCoderHelper::encodeAttributedString(const PVLAttributedString* string)
{
    // A null string becomes empty data, while an empty string still becomes an archive with empty
    // parts.
    if (!string)
        return {};
    QVariantList runs;
    for (const PVLAttributedString::Run& run : string->runs) {
        runs.append(QVariantMap{{QStringLiteral("start"), qint64(run.start)},
                                {QStringLiteral("length"), qint64(run.length)},
                                {QStringLiteral("format"), QVariant::fromValue(run.format)}});
    }
    QVariantList paragraphs;
    for (const PVLAttributedString::Paragraph& p : string->paragraphs) {
        paragraphs.append(QVariantMap{{QStringLiteral("format"), QVariant::fromValue(p.format)},
                                      {QStringLiteral("charFormat"), QVariant::fromValue(p.charFormat)}});
    }
    QVariantMap images;
    for (auto it = string->images.begin(); it != string->images.end(); ++it)
        images.insert(it.key(), QVariant::fromValue(it.value()));
    const QVariantMap root{{QStringLiteral("kind"), kKind},
                           {QStringLiteral("text"), string->text},
                           {QStringLiteral("runs"), runs},
                           {QStringLiteral("paragraphs"), paragraphs},
                           {QStringLiteral("images"), images}};
    return pvl::Archive::archivedDataWithRootObject(root);
}

std::optional<PVLAttributedString> AttributedStringCoderHelper::decodeAttributedStringFromData(const QByteArray& data)
{
    pvl::Archive::registerTypesForReading<QTextCharFormat, QTextBlockFormat>();
    bool ok = false;
    // A root that is no map turns into an empty one, and then fails the test of its kind.
    const QVariantMap root = pvl::Archive::unarchiveObjectWithData(data, &ok).toMap();
    if (!ok || root.value(QStringLiteral("kind")).toString() != kKind)
        return std::nullopt;
    PVLAttributedString out;
    out.text = root.value(QStringLiteral("text")).toString();
    // The end of the previous run. After a run (0, 4) a start of 3 rejects the whole archive,
    // while 4 is accepted.
    int covered = 0;
    for (const QVariant& item : root.value(QStringLiteral("runs")).toList()) {
        const QVariantMap m = item.toMap();
        PVLAttributedString::Run run;
        run.start = m.value(QStringLiteral("start")).toInt();
        run.length = m.value(QStringLiteral("length")).toInt();
        run.format = m.value(QStringLiteral("format")).value<QTextCharFormat>();
        // Runs must lie in the text, in order, without overlapping.
        if (run.start < covered || run.length < 0 || run.start + run.length > out.text.size())
            return std::nullopt;
        covered = run.start + run.length;
        out.runs.append(run);
    }
    for (const QVariant& item : root.value(QStringLiteral("paragraphs")).toList()) {
        const QVariantMap m = item.toMap();
        out.paragraphs.append({m.value(QStringLiteral("format")).value<QTextBlockFormat>(),
                               m.value(QStringLiteral("charFormat")).value<QTextCharFormat>()});
    }
    const QVariantMap images = root.value(QStringLiteral("images")).toMap();
    for (auto it = images.begin(); it != images.end(); ++it)
        out.images.insert(it.key(), it.value().value<QImage>());
    return out;
}
