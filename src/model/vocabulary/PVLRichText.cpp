/*
 * Holds styled text as a list of runs, each either text with attributes or a single image, and
 * renders it as HTML for a QTextDocument. The append methods and prepend build on appendRun, which
 * drops empty text and merges neighbours of the same style, while the setters restyle existing
 * runs without merging them. toHtml refers to images by a "pvlimage:" address and applyTo
 * registers them under the same one, so the two must change together.
 */
#include "model/vocabulary/PVLRichText.h"

#include "model/PVLData.h"

#include <QTextDocument>
#include <QUrl>

namespace pvl {

// An image never matches, not even an identical one, so each stays a run of its own and no text is
// merged into it.
bool PVLTextRun::sameAttributes(const PVLTextRun& o) const
{
    return !isAttachment() && !o.isAttachment() && bold == o.bold && color == o.color && strokeWidth == o.strokeWidth;
}

PVLRichText::PVLRichText(const QString& text, bool bold)
{
    append(text, bold);
}

PVLRichText PVLRichText::icon(const QString& imageName, int offset, int height, bool templateImage)
{
    PVLRichText t;
    PVLTextRun run;
    run.imageName = imageName;
    run.imageOffset = offset;
    run.imageHeight = height;
    run.templateImage = templateImage;
    t.m_runs.append(run);
    return t;
}

// Appending bold "a" and then bold "b" leaves one run "ab"; a plain "b" would start a second run.
void PVLRichText::appendRun(const PVLTextRun& run)
{
    if (!run.isAttachment() && run.text.isEmpty())
        return;
    if (!m_runs.isEmpty() && m_runs.last().sameAttributes(run))
        m_runs.last().text += run.text;
    else
        m_runs.append(run);
}

PVLRichText& PVLRichText::append(const PVLRichText& other)
{
    for (const PVLTextRun& r : other.m_runs)
        appendRun(r);
    return *this;
}

PVLRichText& PVLRichText::append(const QString& text, bool bold)
{
    PVLTextRun run;
    run.text = text;
    run.bold = bold;
    appendRun(run);
    return *this;
}

PVLRichText& PVLRichText::prepend(const PVLRichText& other)
{
    // Joining on a copy lets the last run of other merge with the first one here. Only the runs
    // are taken back, so this text keeps its own font.
    PVLRichText joined = other;
    joined.append(*this);
    m_runs = joined.m_runs;
    return *this;
}

void PVLRichText::setBold(bool bold)
{
    for (PVLTextRun& r : m_runs)
        r.bold = bold;
}

void PVLRichText::setColor(PVLTextRun::Color color)
{
    for (PVLTextRun& r : m_runs)
        r.color = color;
}

void PVLRichText::setStrokeWidth(double width)
{
    for (PVLTextRun& r : m_runs)
        r.strokeWidth = width;
}

// Counts UTF-16 units, with an image as one, which matches the single placeholder character
// plainText writes for it.
qsizetype PVLRichText::length() const
{
    qsizetype n = 0;
    for (const PVLTextRun& r : m_runs)
        n += r.isAttachment() ? 1 : r.text.size();
    return n;
}

QString PVLRichText::plainText() const
{
    QString s;
    for (const PVLTextRun& r : m_runs)
        s += r.isAttachment() ? QString(QChar(kAttachmentCharacter)) : r.text;
    return s;
}

// In run order; an image used twice is listed twice.
QStringList PVLRichText::imageNames() const
{
    QStringList names;
    for (const PVLTextRun& r : m_runs)
        if (r.isAttachment())
            names.append(r.imageName);
    return names;
}

QString PVLRichText::toHtml(int maxImageHeight) const
{
    QString html;
    if (m_font)
        html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2pt;\">")
                    .arg(m_font->family().toHtmlEscaped())
                    .arg(m_font->pointSizeF());
    for (const PVLTextRun& r : m_runs) {
        if (r.isAttachment()) {
            // With a limit of 16, an image of height 24 is written as 16 and centred, while one of
            // height 12 with offset 0 keeps its height and sits on the baseline. A limit of 0 or
            // less turns the cap off.
            const bool capped = maxImageHeight > 0 && r.imageHeight > maxImageHeight;
            html += QStringLiteral("<img src=\"pvlimage:%1\" height=\"%2\" style=\"vertical-align:%3\"/>")
                        .arg(r.imageName.toHtmlEscaped())
                        .arg(capped ? maxImageHeight : r.imageHeight)
                        .arg(capped || r.imageOffset < 0 ? QStringLiteral("middle") : QStringLiteral("baseline"));
            continue;
        }
        // Escaping has to come before the line breaks are replaced, or the inserted tags would be
        // escaped too and show as text.
        QString text = r.text.toHtmlEscaped();
        text.replace(u'\n', QStringLiteral("<br/>"));
        QString style;
        // A negative stroke width is shown as bold; a positive one has no effect on the HTML.
        if (r.bold || r.strokeWidth < 0)
            style += QStringLiteral("font-weight:bold;");
        if (r.color == PVLTextRun::Color::Secondary)
            style += QStringLiteral("color:rgba(0,0,0,0.5);");
        else if (r.color == PVLTextRun::Color::Tertiary)
            style += QStringLiteral("color:rgba(0,0,0,0.26);");
        // Passing both values in one arg call keeps a "%1" inside the text from being taken for a
        // placeholder.
        html += style.isEmpty() ? text : QStringLiteral("<span style=\"%1\">%2</span>").arg(style, text);
    }
    if (m_font)
        html += QStringLiteral("</span>");
    return html;
}

void PVLRichText::applyTo(QTextDocument& document, int maxImageHeight) const
{
    // The images are registered first, so they are available once the document resolves the
    // addresses in the HTML.
    for (const QString& name : imageNames())
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("pvlimage:") + name),
                             PVLData::imageNamed(name));
    document.setHtml(toHtml(maxImageHeight));
}

// Compares run by run, so boundaries count: plain "a" and bold "b" made bold by setBold remain two
// runs and differ from a single bold "ab", though both look alike.
bool PVLRichText::operator==(const PVLRichText& o) const
{
    if (m_runs.size() != o.m_runs.size() || m_font != o.m_font)
        return false;
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        const PVLTextRun& a = m_runs[i];
        const PVLTextRun& b = o.m_runs[i];
        if (a.text != b.text || a.imageName != b.imageName || a.imageOffset != b.imageOffset ||
            a.imageHeight != b.imageHeight || a.templateImage != b.templateImage || a.bold != b.bold ||
            a.color != b.color || a.strokeWidth != b.strokeWidth)
            return false;
    }
    return true;
}

} // namespace pvl
