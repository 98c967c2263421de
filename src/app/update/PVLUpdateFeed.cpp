/*
 * Reads an update feed into items and picks the one to offer. parse walks the XML once, filling an
 * open item between its start and end tags and keeping it only if it has a version and an absolute
 * file address. newestUpdate then ranks the items through compareVersions, which looks only at the
 * digits of each version.
 */
#include "app/update/PVLUpdateFeed.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace PVLUpdateFeed {

namespace {

bool inFeedNamespace(const QXmlStreamReader& xml)
{
    return xml.namespaceUri() == QLatin1String(kNamespace);
}

// Splits at each run of non-digits, so "4.3b2" gives 4, 3, 2 and a text without digits gives an
// empty list. A number too large for qint64 becomes 0.
QList<qint64> versionParts(const QString& v)
{
    static const QRegularExpression separators(QStringLiteral("[^0-9]+"));
    QList<qint64> parts;
    for (const QString& p : v.split(separators, Qt::SkipEmptyParts))
        parts << p.toLongLong();
    return parts;
}

} // namespace

std::optional<QList<PVLUpdateItem>> parse(const QByteArray& document, QString* error)
{
    QXmlStreamReader xml(document);
    QList<PVLUpdateItem> items;
    bool sawRss = false;
    std::optional<PVLUpdateItem> item;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("rss") && xml.namespaceUri().isEmpty()) {
                sawRss = true;
            } else if (name == QLatin1String("item") && xml.namespaceUri().isEmpty()) {
                item = PVLUpdateItem();
            } else if (item && name == QLatin1String("title") && xml.namespaceUri().isEmpty()) {
                // readElementText also consumes the end tag, so the loop goes on after the
                // element. A child element inside it raises a reader error, which ends the loop
                // and rejects the whole feed.
                item->title = xml.readElementText().trimmed();
            } else if (item && inFeedNamespace(xml) && name == QLatin1String("version")) {
                item->versionString = xml.readElementText().trimmed();
            } else if (item && inFeedNamespace(xml) && name == QLatin1String("shortVersionString")) {
                item->displayVersionString = xml.readElementText().trimmed();
            } else if (item && inFeedNamespace(xml) && name == QLatin1String("releaseNotesLink")) {
                item->releaseNotesURL = QUrl(xml.readElementText().trimmed());
            } else if (item && name == QLatin1String("enclosure")) {
                const auto attributes = xml.attributes();
                item->fileURL = QUrl(attributes.value(QLatin1String("url")).toString());
                // A missing or unreadable length becomes 0, which PVLUpdater takes as unknown and
                // does not compare.
                item->length = attributes.value(QLatin1String("length")).toLongLong();
                item->signature = QByteArray::fromBase64(
                    attributes.value(QLatin1String(kNamespace), QLatin1String("edSignature")).toLatin1());
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item") && item) {
            if (!item->versionString.isEmpty() && item->fileURL.isValid() && !item->fileURL.isRelative()) {
                if (item->displayVersionString.isEmpty())
                    item->displayVersionString = item->versionString;
                items << *item;
            }
            item.reset();
        }
    }
    if (xml.hasError() || !sawRss) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("not an update feed");
        return std::nullopt;
    }
    return items;
}

int compareVersions(const QString& a, const QString& b)
{
    const QList<qint64> pa = versionParts(a);
    const QList<qint64> pb = versionParts(b);
    // The shorter list is filled up with zeros: "4.3" against "4.3.1" compares 0 with 1 in the
    // third place and gives -1, while "4.3" and "4.3.0" are equal.
    for (qsizetype i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const qint64 x = pa.value(i, 0);
        const qint64 y = pb.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<PVLUpdateItem> newestUpdate(const QList<PVLUpdateItem>& items, const QString& runningBuild)
{
    std::optional<PVLUpdateItem> best;
    for (const PVLUpdateItem& item : items) {
        if (compareVersions(item.versionString, runningBuild) <= 0)
            continue;
        // Strictly greater, so of two items with equal versions the earlier in the feed stays.
        if (!best || compareVersions(item.versionString, best->versionString) > 0)
            best = item;
    }
    return best;
}

} // namespace PVLUpdateFeed
