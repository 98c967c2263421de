/*
 * Digests and reverses strings through Qt, working on copies and keeping no state between calls.
 */
#include "app/ui/PVLStringHelpers.h"

#include <QCryptographicHash>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace PVLStringHelpers {

QString md5(const QString& string)
{
    QByteArray bytes = string.toUtf8();
    // Bytes from the first zero on are dropped, so "a\0b" has the digest of "a".
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString xString(const QString& string)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype start = 0;
    // Prepending each cluster reverses their order: "abc" is collected as c, b, a.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        clusters.prepend(string.mid(start, end - start));
        start = end;
    }
    return clusters.join(QString());
}

} // namespace PVLStringHelpers
