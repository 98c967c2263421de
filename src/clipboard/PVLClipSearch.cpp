#include "clipboard/PVLClipSearch.h"

#include <unicode/stringoptions.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <vector>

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

bool PVLClipSearch::Matcher::foundIn(const char* hay, size_t size) const
{
    // UTF-8 sequences never start inside another character, so a byte match is a match
    // of whole characters.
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

// ---- long texts ---------------------------------------------------------------------------

namespace {

// The bit of the filter a sequence of one to three bytes sets: a multiplicative hash of
// the bytes and their count, scaled to the filter's size.
size_t sequenceBit(const char* at, int length, size_t bits)
{
    quint32 key = quint32(length) << 24;
    for (int i = 0; i < length; ++i)
        key |= quint32(static_cast<unsigned char>(at[i])) << (8 * i);
    return size_t((quint64(key * 0x9E3779B1u) * bits) >> 32);
}

// Calls `bit` with the filter bit of every sequence of one to three bytes in the text.
template <typename Visit> void forEachSequence(const char* text, qsizetype size, size_t bits, Visit&& bit)
{
    for (qsizetype i = 0; i < size; ++i)
        for (int length = 1; length <= 3 && i + length <= size; ++length)
            bit(sequenceBit(text + i, length, bits));
}

// A long text inflates in pieces: a small one first (a common term is found at its
// start), then each twice as long up to the largest.
constexpr size_t kFirstPiece = 512;
constexpr size_t kPiece = 16 * 1024;

// One inflater per searching thread, used for one packed text after the other.
struct Inflater
{
    z_stream stream{};
    bool ready = false;
    std::vector<char> buffer;

    Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates a raw deflate stream piece by piece; `piece` is given each piece after the
    // last `overlap` bytes of the one before and answers whether to stop. Answers
    // whether it stopped early (false also when the stream does not inflate).
    template <typename Piece> bool run(const QByteArray& deflated, size_t overlap, Piece&& piece)
    {
        if (!ready || inflateReset(&stream) != Z_OK)
            return false;
        buffer.resize(overlap + kPiece);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
        stream.avail_in = uInt(deflated.size());
        size_t carried = 0;
        for (size_t size = kFirstPiece;; size = std::min(size * 2, kPiece)) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data() + carried);
            stream.avail_out = uInt(size);
            const int status = inflate(&stream, Z_NO_FLUSH);
            const size_t made = size - stream.avail_out;
            const size_t filled = carried + made;
            if (made > 0 && piece(buffer.data(), filled))
                return true;
            if (status != Z_OK || made == 0)
                return false;
            carried = std::min(overlap, filled);
            std::memmove(buffer.data(), buffer.data() + filled - carried, carried);
        }
    }
};

Inflater& threadInflater()
{
    thread_local Inflater inflater;
    return inflater;
}

} // namespace

PVLClipSearch::Text::Text(const QByteArray& foldedText) : m_bytes(foldedText), m_size(foldedText.size())
{
    // zlib counts a stream's bytes in 32 bits: a text beyond that stays as it is.
    if (m_size < kPackedFrom || quint64(m_size) > std::numeric_limits<uInt>::max() / 2)
        return;
    z_stream stream{};
    // The fastest level: a long history's texts are packed while it loads.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    QByteArray deflated(qsizetype(deflateBound(&stream, uLong(m_size))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(foldedText.constData()));
    stream.avail_in = uInt(m_size);
    stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_out = uInt(deflated.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    const qsizetype packedSize = qsizetype(stream.total_out);
    deflateEnd(&stream);
    // About a bit per 4 bytes of text: few false hits for ordinary prose.
    const qsizetype filterBytes = std::clamp<qsizetype>(qsizetype(std::bit_ceil(size_t(m_size / 32))), 512, 8192);
    // A text that does not shrink stays as it is.
    if (!done || packedSize + filterBytes >= m_size)
        return;
    deflated.truncate(packedSize);
    deflated.squeeze();
    m_bytes = deflated;
    m_filter = QByteArray(filterBytes, '\0');
    auto* bits = reinterpret_cast<unsigned char*>(m_filter.data());
    forEachSequence(foldedText.constData(), m_size, size_t(filterBytes) * 8,
                    [bits](size_t bit) { bits[bit / 8] |= static_cast<unsigned char>(1U << (bit % 8)); });
}

QByteArray PVLClipSearch::Text::unpacked() const
{
    if (!isPacked())
        return m_bytes;
    QByteArray out;
    out.reserve(m_size);
    threadInflater().run(m_bytes, 0, [&out](const char* piece, size_t size) {
        out.append(piece, qsizetype(size));
        return false;
    });
    return out;
}

bool PVLClipSearch::Text::mayHold(const QByteArray& term) const
{
    const auto* bits = reinterpret_cast<const unsigned char*>(m_filter.constData());
    bool all = true;
    forEachSequence(term.constData(), term.size(), size_t(m_filter.size()) * 8,
                    [&all, bits](size_t bit) { all = all && (bits[bit / 8] >> (bit % 8) & 1U); });
    return all;
}

bool PVLClipSearch::Matcher::foundInPacked(const Text& text) const
{
    if (m_bytes.size() > text.size() || !text.mayHold(m_bytes))
        return false;
    // Each piece is looked at with the end of the one before, so that a term across two
    // pieces is found.
    return threadInflater().run(text.m_bytes, size_t(m_bytes.size()) - 1,
                                [this](const char* piece, size_t size) { return foundIn(piece, size); });
}

qsizetype PVLClipSearch::keptBytes() const
{
    qsizetype bytes = 0;
    for (const Entry& entry : m_entries)
        bytes += entry.folded.keptBytes();
    return bytes;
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
