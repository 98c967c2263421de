#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

// The text search of the clip list: a clip matches when its preview text contains the
// term regardless of case and accents. Each preview is folded once when it enters the
// list (compatibility decomposition, combining marks dropped, Unicode case folding), so
// one search only folds the term and looks for it as plain text: the term is never a
// pattern.
class PVLClipSearch
{
public:
    // A folded preview as the list keeps it. Most are short and kept as they are; a long
    // one (a copied document) is kept deflated, with a filter of the one-, two- and
    // three-byte sequences it holds, so that a search skips it when the term has one it
    // lacks and otherwise inflates it piece by piece only until the term is found.
    class Text
    {
    public:
        // Folded texts from this length on are kept deflated.
        static constexpr qsizetype kPackedFrom = 4096;

        Text() = default;
        explicit Text(const QByteArray& foldedText);
        // The folded form of a preview text, kept as above.
        static Text of(const QString& previewText) { return Text(folded(previewText)); }

        bool isPacked() const { return !m_filter.isEmpty(); }
        // The length of the folded text.
        qsizetype size() const { return m_size; }
        // The folded text itself (inflated when packed).
        QByteArray unpacked() const;
        // The bytes kept in memory for it (past the object itself).
        qsizetype keptBytes() const { return m_bytes.size() + m_filter.size(); }

    private:
        friend class PVLClipSearch;
        // Whether a packed text may hold every short sequence of the term (a filter:
        // "no" is sure, "yes" only likely).
        bool mayHold(const QByteArray& term) const;

        QByteArray m_bytes; // the folded text (UTF-8), or its raw deflate stream
        QByteArray m_filter; // bit set of hashed sequences; empty when not packed
        qsizetype m_size = 0;
    };

    struct Entry
    {
        Text folded;
        bool favorite = false;
    };

    // The folded form of a text, as UTF-8.
    static QByteArray folded(const QString& text);
    // The same folding of the whole text at once; its time grows with the square of a
    // long text's length, which folded() avoids.
    static QByteArray foldedAtOnce(const QString& text);

    // One search: the term is folded once, then matched against folded previews.
    class Matcher
    {
    public:
        Matcher(const QString& term, bool onlyFavorites);
        // Whether a clip with that folded preview and favourite mark is listed.
        bool matches(const Text& text, bool favorite) const
        {
            if (m_onlyFavorites && !favorite)
                return false;
            if (m_bytes.isEmpty())
                return true;
            return text.isPacked() ? foundInPacked(text)
                                   : foundIn(text.m_bytes.constData(), size_t(text.m_bytes.size()));
        }
        // The folded term.
        const QByteArray& term() const { return m_bytes; }

    private:
        bool foundIn(const char* text, size_t size) const;
        bool foundInPacked(const Text& text) const;

        QByteArray m_bytes; // the folded term
        qsizetype m_rare = 0; // where its rarest byte sits
        bool m_useRareByte = false;
        bool m_onlyFavorites;
    };

    void clear() { m_entries.clear(); }
    void reserve(qsizetype n) { m_entries.reserve(size_t(n)); }
    void append(const QString& previewText, bool favorite) { appendFolded(folded(previewText), favorite); }
    void appendFolded(const QByteArray& foldedText, bool favorite) { m_entries.push_back({Text(foldedText), favorite}); }
    void setFavorite(qsizetype index, bool favorite) { m_entries[size_t(index)].favorite = favorite; }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // The bytes the folded previews keep in memory.
    qsizetype keptBytes() const;

    // The positions of the entries that match, in order: those containing the term (an
    // empty term: all), only favourites when asked.
    QList<int> filter(const QString& term, bool onlyFavorites) const;

private:
    std::vector<Entry> m_entries;
};
