#include "clipboard/PVLClipSearch.h"

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <array>
#include <climits>
#include <cstring>

QByteArray PVLClipSearch::foldedAtOnce(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString bare;
    bare.reserve(decomposed.size());
    for (const char32_t c : decomposed.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            continue;
        default:
            bare.append(QString::fromUcs4(&c, 1));
        }
    }
    if (bare.isEmpty())
        return QByteArray("");
    // Full case folding may make a text longer ("ß" becomes "ss"): ask for the length first.
    UErrorCode status = U_ZERO_ERROR;
    const auto* source = reinterpret_cast<const UChar*>(bare.utf16());
    const int32_t length = u_strFoldCase(nullptr, 0, source, int32_t(bare.size()), U_FOLD_CASE_DEFAULT, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return bare.toCaseFolded().toUtf8();
    QString out(length, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    u_strFoldCase(reinterpret_cast<UChar*>(out.data()), length, source, int32_t(bare.size()), U_FOLD_CASE_DEFAULT,
                  &status);
    return U_FAILURE(status) ? bare.toCaseFolded().toUtf8() : out.toUtf8();
}

QByteArray PVLClipSearch::folded(const QString& text)
{
    // Decomposition, the dropping of marks and case folding each work on one character
    // at a time (reordering moves only marks, which go), so a text folds run by run:
    // ASCII by itself, everything else in its runs, which are short. Normalizing a long
    // text at once costs time that grows with the square of its length.
    QByteArray out("");
    out.reserve(text.size());
    const QChar* chars = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const char16_t c = chars[i].unicode();
        if (c < 0x80) {
            out.append(char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c));
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && chars[end].unicode() >= 0x80)
            ++end;
        out.append(foldedAtOnce(text.mid(i, end - i)));
        i = end;
    }
    // Kept for as long as the clip is listed: without the room the appends left over.
    out.squeeze();
    return out;
}

namespace {

// How common a byte is in folded text, 0 for the rarest: the blank, then the letters in
// the order of their frequency in running text, then digits; everything else (marks,
// punctuation, the bytes of other scripts) counts as rare.
int commonness(unsigned char c)
{
    static const auto table = [] {
        std::array<int, 256> t{};
        const char* order = " etaoinshrdlcumwfgypbvkjxqz";
        const int n = int(strlen(order));
        for (int i = 0; i < n; ++i)
            t[static_cast<unsigned char>(order[i])] = 40 - i;
        for (char d = '0'; d <= '9'; ++d)
            t[static_cast<unsigned char>(d)] = 12;
        return t;
    }();
    return table[c];
}

} // namespace

// The term's rarest byte is found with memchr (which skips through text fast), then the
// whole term is compared around it; where even the rarest byte is common, the library's
// substring search does better.
PVLClipSearch::Matcher::Matcher(const QString& term, bool onlyFavorites)
    : m_bytes(term.isEmpty() ? QByteArray() : folded(term)), m_onlyFavorites(onlyFavorites)
{
    // "h" and commoner letters hit too often for a byte scan to pay off.
    constexpr int kCommon = 40 - 7;
    int best = INT_MAX;
    for (qsizetype i = 0; i < m_bytes.size(); ++i)
        if (const int c = commonness(static_cast<unsigned char>(m_bytes[i])); c < best) {
            best = c;
            m_rare = i;
        }
    m_useRareByte = best < kCommon;
}

bool PVLClipSearch::Matcher::foundIn(const QByteArray& text) const
{
    // UTF-8 sequences never start inside another character, so a byte match is a match
    // of whole characters.
    const char* hay = text.constData();
    const size_t size = size_t(text.size());
    const size_t n = size_t(m_bytes.size());
    if (n > size)
        return false;
    if (!m_useRareByte)
        return memmem(hay, size, m_bytes.constData(), n) != nullptr;
    const char rare = m_bytes[m_rare];
    // The rare byte can only sit where a whole term around it fits.
    const char* from = hay + m_rare;
    const char* end = hay + size - (n - size_t(m_rare)) + 1;
    while (from < end) {
        const auto* at = static_cast<const char*>(memchr(from, rare, size_t(end - from)));
        if (!at)
            return false;
        if (memcmp(at - m_rare, m_bytes.constData(), n) == 0)
            return true;
        from = at + 1;
    }
    return false;
}

QList<int> PVLClipSearch::filter(const QString& term, bool onlyFavorites) const
{
    QList<int> out;
    out.reserve(qsizetype(m_entries.size()));
    const Matcher matcher(term, onlyFavorites);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (matcher.matches(m_entries[i].folded, m_entries[i].favorite))
            out.append(int(i));
    return out;
}
