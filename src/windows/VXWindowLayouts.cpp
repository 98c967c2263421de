/*
 * Decides which saved window description fits a current window, and whether that window still has
 * to be moved. Descriptions are maps of text values: descriptionsOf unpacks them from a stored
 * layout, and sameApplication collects the current windows that share a saved one's parent title.
 * The shouldRestore rules are alternative tests on a saved and a current description; the first
 * and third also weigh the current one against that collected list. alreadyInPlace compares the
 * stored positions and sizes.
 */
#include "windows/VXWindowLayouts.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace VXWindowLayouts {

namespace {

// A text value, or nothing when absent or of another kind: a missing string equals
// nothing and has length 0.
std::optional<QString> str(const QVariantMap& d, const char* key)
{
    const QVariant v = d.value(QLatin1String(key));
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

qsizetype len(const std::optional<QString>& s)
{
    return s ? s->size() : 0;
}

bool equal(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a && b && *a == *b;
}

// The rule every pass but the second opens with: a current window of another named
// application never matches.
bool otherApplication(const QVariantMap& s, const QVariantMap& c)
{
    // A title of one character or none counts as unnamed, so such a window is not ruled out here.
    const auto cp = str(c, kParentTitle);
    return len(cp) > 1 && !equal(cp, str(s, kParentTitle));
}

// The document's folder: its text without the last path component.
QString folderOf(const QString& document)
{
    // "/a/b/c.txt" gives "/a/b/", and "/a/b/" gives "/a/" because trailing slashes go first. Text
    // without a slash has no folder and gives an empty string.
    QString t = document;
    while (t.size() > 1 && t.endsWith(QLatin1Char('/')))
        t.chop(1);
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : t.left(slash + 1);
}

} // namespace

QString writePair(double a, double b)
{
    const auto n = [](double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); };
    return QStringLiteral("{%1, %2}").arg(n(a), n(b));
}

std::optional<QPointF> parsePair(const QString& text)
{
    static const QRegularExpression kForm(QStringLiteral(R"(^\s*\{\s*(\S+?)\s*,\s*(\S+?)\s*\}\s*$)"));
    const QRegularExpressionMatch m = kForm.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok1 = false, ok2 = false;
    const double a = m.captured(1).toDouble(&ok1);
    const double b = m.captured(2).toDouble(&ok2);
    if (!ok1 || !ok2 || !std::isfinite(a) || !std::isfinite(b))
        return std::nullopt;
    return QPointF(a, b);
}

QString text(const QVariantMap& description, const char* key)
{
    return str(description, key).value_or(QString());
}

double fuzzyScore(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    if (a == b)
        return 1;
    // Edit distance with one row of the table.
    std::vector<qsizetype> row(size_t(b.size()) + 1);
    // The first row is the cost of building each prefix of b from nothing. At the end the last
    // cell holds the distance: "kitten" and "sitting" differ by 3 edits over 7 characters, which
    // scores 1 - 3/7, about 0.57.
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype up = row[size_t(j)];
            const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[size_t(j)] = std::min({up + 1, row[size_t(j - 1)] + 1, diagonal + cost});
            // The old value of this cell is the upper-left neighbour of the next one; the row has
            // already overwritten it.
            diagonal = up;
        }
    }
    const double longer = double(std::max(a.size(), b.size()));
    return 1.0 - double(row[size_t(b.size())]) / longer;
}

// Tests the document first and falls back to the window name when the saved window has no document
// or the folders are unrelated. A current window without a name then matches.
bool shouldRestoreAccuracy1(const QVariantMap& s, const QVariantMap& c, const QList<QVariantMap>& sameApp)
{
    if (otherApplication(s, c))
        return false;
    const auto sd = str(s, kDocument);
    if (len(sd) > 0) {
        const auto cd = str(c, kDocument);
        if (equal(sd, cd))
            return true;
        // The window that shows this very document will match instead.
        if (std::any_of(sameApp.begin(), sameApp.end(),
                        [&](const QVariantMap& a) { return equal(str(a, kDocument), sd); }))
            return false;
        if (cd) {
            // Both folders keep their final slash, so "/a/" is a prefix of "/a/b/", but "/a/b/" is
            // not one of "/a/bc/".
            const QString sf = folderOf(*sd);
            const QString cf = folderOf(*cd);
            if (sf == cf || sf.startsWith(cf) || cf.startsWith(sf))
                return true;
        }
    }
    const auto cn = str(c, kWindowName);
    if (len(cn) == 0)
        return true;
    return equal(str(s, kWindowName), cn);
}

bool shouldRestoreAccuracy2(const QVariantMap& s, const QVariantMap& c, const QList<QVariantMap>&)
{
    const auto sn = str(s, kWindowName);
    const auto sp = str(s, kParentTitle);
    return len(sn) > 1 && equal(sn, str(c, kWindowName)) && len(sp) > 1 && equal(sp, str(c, kParentTitle));
}

// Accepts the current window if no window of the application has a document closer to the saved
// one. A score of 0.6 loses to another window's 0.8, and a tie is accepted. Without a saved
// document all scores are 0, so the window matches.
bool shouldRestoreAccuracy3(const QVariantMap& s, const QVariantMap& c, const QList<QVariantMap>& sameApp)
{
    if (otherApplication(s, c))
        return false;
    if (sameApp.isEmpty())
        return true;
    const QString sd = text(s, kDocument);
    const double d = fuzzyScore(sd, text(c, kDocument));
    double best = 0;
    for (const QVariantMap& a : sameApp)
        if (const QString ad = text(a, kDocument); !ad.isEmpty())
            best = std::max(best, fuzzyScore(sd, ad));
    return d >= best;
}

bool shouldRestoreAccuracy4(const QVariantMap& s, const QVariantMap& c, const QList<QVariantMap>&)
{
    const auto sp = str(s, kParentTitle);
    return len(sp) > 1 && equal(sp, str(c, kParentTitle));
}

// A saved description without a parent title yields an empty list, because equal() needs both
// texts present.
QList<QVariantMap> sameApplication(const QVariantMap& s, const QList<QVariantMap>& current)
{
    QList<QVariantMap> out;
    const auto sp = str(s, kParentTitle);
    for (const QVariantMap& c : current)
        if (equal(str(c, kParentTitle), sp))
            out.append(c);
    return out;
}

QList<QVariantMap> descriptionsOf(const QVariant& layout)
{
    QList<QVariantMap> out;
    if (layout.typeId() != QMetaType::QVariantList && layout.typeId() != QMetaType::QStringList)
        return out;
    for (const QVariant& v : layout.toList())
        if (v.typeId() == QMetaType::QVariantMap)
            out.append(v.toMap());
    return out;
}

bool alreadyInPlace(const QVariantMap& s, const QVariantMap& c)
{
    const auto sz = parsePair(text(s, kSize)), cz = parsePair(text(c, kSize));
    const auto sp = parsePair(text(s, kPosition)), cp = parsePair(text(c, kPosition));
    // Missing or malformed pairs are read as (0, 0), so two descriptions that both lack a pair
    // agree on it. The slack is inclusive: 100 against 102 is in place, 100 against 103 is not.
    const QPointF zero;
    const QPointF sw = sz.value_or(zero), cw = cz.value_or(zero), so = sp.value_or(zero), co = cp.value_or(zero);
    constexpr double kSlack = 2;
    return std::abs(sw.x() - cw.x()) <= kSlack && std::abs(sw.y() - cw.y()) <= kSlack &&
        std::abs(co.x() - so.x()) <= kSlack && std::abs(co.y() - so.y()) <= kSlack;
}

} // namespace VXWindowLayouts
