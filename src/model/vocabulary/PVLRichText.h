#pragma once

#include <QFont>
#include <QList>
#include <QString>

#include <optional>

class QTextDocument;

namespace pvl {

// One run of a rich text: either text with its attributes, or an inline icon (an image
// of the vocabulary's image names drawn at a height and shifted vertically).
struct PVLTextRun
{
    enum class Color
    {
        Label,
        Secondary,
        Tertiary
    };

    QString text;
    QString imageName; // set: the run is an icon, text is empty
    int imageOffset = 0; // vertical shift of the icon in points (negative: down)
    int imageHeight = 0; // icon height in points
    bool templateImage = false;
    bool bold = false;
    Color color = Color::Label;
    double strokeWidth = 0; // negative: stroke and fill (reads as heavier text)

    bool isAttachment() const { return !imageName.isEmpty(); }
    bool sameAttributes(const PVLTextRun& o) const;
};

// A small attributed text: a list of runs and an optional font for the whole text.
// The trigger lists build their descriptions with it; views show it through toHtml() or
// applyTo() on a text document.
class PVLRichText
{
public:
    // The character an icon stands for in plainText().
    static constexpr char16_t kAttachmentCharacter = 0xFFFC;

    PVLRichText() = default;
    explicit PVLRichText(const QString& text, bool bold = false);
    static PVLRichText icon(const QString& imageName, int offset, int height, bool templateImage = false);

    PVLRichText& append(const PVLRichText& other);
    PVLRichText& append(const QString& text, bool bold = false);
    PVLRichText& prepend(const PVLRichText& other);

    void setBold(bool bold);
    void setColor(PVLTextRun::Color color);
    void setStrokeWidth(double width);
    void setFont(const QFont& font) { m_font = font; }
    const std::optional<QFont>& font() const { return m_font; }

    const QList<PVLTextRun>& runs() const { return m_runs; }
    bool isEmpty() const { return m_runs.isEmpty(); }
    qsizetype length() const;
    // The text with every icon as U+FFFC.
    QString plainText() const;
    // The icon names in order.
    QStringList imageNames() const;

    // Rich-text HTML; icons are <img> elements with the source "pvlimage:<name>". With
    // maxImageHeight above 0, icons taller than that are drawn at that height and centred
    // on the line, so that a picture sits in a line of text like its letters.
    QString toHtml(int maxImageHeight = 0) const;
    // Fills a text document with the HTML and registers the icon images it shows.
    void applyTo(QTextDocument& document, int maxImageHeight = 0) const;

    bool operator==(const PVLRichText& o) const;

private:
    void appendRun(const PVLTextRun& run);

    QList<PVLTextRun> m_runs;
    std::optional<QFont> m_font;
};

} // namespace pvl
