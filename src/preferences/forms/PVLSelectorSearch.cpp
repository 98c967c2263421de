/*
 * Filters the selector's catalogue by a typed text. The text is lowercased once and a second form
 * with digits is derived from it; each entry of each category is then tested by a fuzzy score and,
 * failing that, by plain containment. The score only decides whether an entry passes: results keep
 * the catalogue's order and are not ranked. The functions hold no state between calls.
 */
#include "preferences/forms/PVLSelectorSearch.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace PVLSelectorSearch {

// Greedy: each character takes its first occurrence after the previous match, and a better later
// one is not tried. For "ab" in "a b" both characters earn 0.9, coverage is 2/3, so (0.6 + 0.9) /
// 2 = 0.75, and the front bonus makes it 0.9.
double fuzzyScore(const QString& abbreviation, const QString& text)
{
    if (abbreviation.isEmpty() || text.isEmpty())
        return 0;
    if (abbreviation == text)
        return 1;
    double total = 0;
    qsizetype from = 0;
    // With -1 a first match at index 0 would count as continuing a run.
    qsizetype previous = -2;
    bool startsAtFront = false;
    for (qsizetype i = 0; i < abbreviation.size(); ++i) {
        const qsizetype at = text.indexOf(abbreviation.at(i), from);
        if (at < 0)
            return 0;
        double score = 0.1;
        if (at == previous + 1)
            score += 0.7; // continues a run
        else if (at > 0 && text.at(at - 1).isSpace())
            score += 0.8; // starts a word
        if (at == 0) {
            score += 0.8;
            if (i == 0)
                startsAtFront = true;
        }
        total += std::min(score, 1.0);
        previous = at;
        from = at + 1;
    }
    const double perCharacter = total / double(abbreviation.size());
    const double coverage = double(abbreviation.size()) / double(text.size());
    double score = (perCharacter * coverage + perCharacter) / 2;
    if (startsAtFront)
        score += 0.15;
    return std::clamp(score, 0.0, 1.0);
}

// Replaces inside longer words too: "phone" becomes "ph1". That is why matches() tests the
// unchanged query as well.
QString withDigits(const QString& lowercasedQuery)
{
    static const std::pair<QLatin1String, QLatin1String> kWords[] = {{QLatin1String("one"), QLatin1String("1")},
                                                                     {QLatin1String("two"), QLatin1String("2")},
                                                                     {QLatin1String("three"), QLatin1String("3")},
                                                                     {QLatin1String("four"), QLatin1String("4")},
                                                                     {QLatin1String("five"), QLatin1String("5")}};
    QString out = lowercasedQuery;
    for (const auto& [word, digit] : kWords)
        out.replace(word, digit);
    return out;
}

namespace {

bool scores(const QString& query, const QString& name)
{
    return !name.isEmpty() && fuzzyScore(query, name.toLower()) > kMatchScore;
}

bool matches(const PVLSelectorItem& entry, const QString& q, const QString& qDigits)
{
    if (scores(q, entry.englishOriginal) || scores(q, entry.actionName) || scores(q, entry.alternativeActionName))
        return true;
    // An empty query is contained in every name; it finds nothing here.
    if (q.isEmpty())
        return false;
    // Containment catches what the score misses: "lum" in "volume up" scores about 0.38, below the
    // threshold, yet is contained in it.
    const QString name = entry.actionName.toLower();
    return name.contains(q) || name.contains(qDigits);
}

} // namespace

QList<PVLSelectorItem> matchingEntries(const QList<PVLSelectorItem>& catalogue, const QString& searchText)
{
    const QString q = searchText.toLower();
    const QString qDigits = withDigits(q);
    QList<PVLSelectorItem> result;
    QSet<std::pair<qint64, QString>> listed;
    for (const PVLSelectorItem& category : catalogue)
        for (const PVLSelectorItem& entry : category.children) {
            if (!matches(entry, q, qDigits))
                continue;
            // The same entry may stand in two categories; Touch Bar plug-ins share one tag
            // and differ by their identifier.
            if (listed.contains({entry.tag, entry.itemIdentifier}))
                continue;
            listed.insert({entry.tag, entry.itemIdentifier});
            result << entry;
        }
    return result;
}

} // namespace PVLSelectorSearch
