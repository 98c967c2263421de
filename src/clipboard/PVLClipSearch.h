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
    struct Entry
    {
        QByteArray folded; // UTF-8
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
        bool matches(const QByteArray& foldedText, bool favorite) const
        {
            return (!m_onlyFavorites || favorite) && (m_bytes.isEmpty() || foundIn(foldedText));
        }
        // The folded term.
        const QByteArray& term() const { return m_bytes; }

    private:
        bool foundIn(const QByteArray& text) const;

        QByteArray m_bytes; // the folded term
        qsizetype m_rare = 0; // where its rarest byte sits
        bool m_useRareByte = false;
        bool m_onlyFavorites;
    };

    void clear() { m_entries.clear(); }
    void reserve(qsizetype n) { m_entries.reserve(size_t(n)); }
    void append(const QString& previewText, bool favorite) { appendFolded(folded(previewText), favorite); }
    void appendFolded(const QByteArray& foldedText, bool favorite) { m_entries.push_back({foldedText, favorite}); }
    void setFavorite(qsizetype index, bool favorite) { m_entries[size_t(index)].favorite = favorite; }
    qsizetype size() const { return qsizetype(m_entries.size()); }

    // The positions of the entries that match, in order: those containing the term (an
    // empty term: all), only favourites when asked.
    QList<int> filter(const QString& term, bool onlyFavorites) const;

private:
    std::vector<Entry> m_entries;
};
