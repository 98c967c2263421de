/*
 * A single pass from left to right builds the result, with one argument counter shared by both
 * placeholder kinds: "%@ of %ld" with "a" and "3" gives "a of 3".
 */
#include "model/vocabulary/PVLFormat.h"

namespace pvl {

QString fillFormat(const QString& format, const QStringList& args)
{
    QString out;
    out.reserve(format.size() + 16 * args.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A "%" at the very end has nothing to pair with and is copied.
        if (c != u'%' || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        const QChar n = format.at(i + 1);
        if (n == u'%') {
            out.append(u'%');
            ++i;
        } else if (n == u'@') {
            out.append(next < args.size() ? args.at(next) : QString());
            ++next;
            ++i;
        } else if (n == u'l' && i + 2 < format.size() && format.at(i + 2) == u'd') {
            out.append(next < args.size() ? args.at(next) : QString());
            ++next;
            i += 2;
        } else {
            // In an unknown sequence such as "%d" the "%" stays, and the next round copies the
            // "d".
            out.append(c);
        }
    }
    return out;
}

} // namespace pvl
