#include "clipboard/PVLClipSearch.h"

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstring>

QByteArray PVLClipSearch::folded(const QString& text)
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

QList<int> PVLClipSearch::filter(const QString& term, bool onlyFavorites) const
{
    QList<int> out;
    out.reserve(qsizetype(m_entries.size()));
    const QByteArray needle = term.isEmpty() ? QByteArray() : folded(term);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (onlyFavorites && !e.favorite)
            continue;
        // UTF-8 sequences never start inside another character, so a byte match is a
        // match of whole characters.
        if (!needle.isEmpty()
            && !memmem(e.folded.constData(), size_t(e.folded.size()), needle.constData(), size_t(needle.size())))
            continue;
        out.append(int(i));
    }
    return out;
}
