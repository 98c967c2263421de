#pragma once

#include "actions/PVLSelectorItem.h"

#include <QList>
#include <QString>

// The search of the selector popover over a catalogue (category roots with entries).
namespace PVLSelectorSearch {

// How well the abbreviation matches the text, from 0 (not at all) to 1 (equal): every
// character of the abbreviation must occur in the text in order; runs of consecutive
// characters, matches at word starts and a match at the very start score higher, and a
// shorter text scores higher for the same matches. An empty abbreviation scores 0.
// Both are compared as they are (callers lowercase them).
double fuzzyScore(const QString& abbreviation, const QString& text);

// The query with the number words "one" to "five" written as digits, in that order.
QString withDigits(const QString& lowercasedQuery);

// The entries of the catalogue's categories, in order, whose lowercased English name,
// name or alternative name scores above 0.4 against the lowercased search text, or whose
// lowercased name contains it (or contains it with digits for number words). An entry
// whose tag and plug-in identifier both equal those of an earlier match is left out. The
// result is flat (no categories); an empty search text matches nothing.
QList<PVLSelectorItem> matchingEntries(const QList<PVLSelectorItem>& catalogue, const QString& searchText);

inline constexpr double kMatchScore = 0.4;

} // namespace PVLSelectorSearch
