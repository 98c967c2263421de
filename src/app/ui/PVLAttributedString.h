#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <optional>

class QTextDocument;

// Text with attributes, as the configuration stores it (custom text to paste,
// descriptions, snap-area labels): the characters, runs of character formats (fonts,
// colours, links, inline pictures) and one block format per paragraph. Paragraphs are
// separated by "\n" in text. Inline pictures keep their pixels in images, under the
// names their image formats use.
class PVLAttributedString
{
public:
    struct Run
    {
        int start = 0;
        int length = 0;
        QTextCharFormat format;
    };

    struct Paragraph
    {
        QTextBlockFormat format;
        QTextCharFormat charFormat; // the format of the paragraph's break (typing format)
    };

    QString text;
    // Runs cover the characters of paragraphs, never the "\n" between them.
    QList<Run> runs;
    QList<Paragraph> paragraphs;
    QMap<QString, QImage> images;

    PVLAttributedString() = default;
    explicit PVLAttributedString(const QString& plain) : text(plain) { }

    // The text and formats of a document (its lists, tables and frames are read as
    // plain paragraphs); fromDocument(toDocument()) gives the same string back.
    static PVLAttributedString fromDocument(const QTextDocument& document);
    // Replaces the document's content with this string.
    void toDocument(QTextDocument& document) const;

    // Same text, runs, paragraph formats and pictures. Formats compare by their
    // properties, whatever order they were set in.
    bool operator==(const PVLAttributedString& other) const;
    bool operator!=(const PVLAttributedString& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(PVLAttributedString)

// Stores attributed strings as data (a keyed archive of their parts) and reads them back.
class AttributedStringCoderHelper
{
public:
    // Empty data for a null string (no value).
    static QByteArray encodeAttributedString(const PVLAttributedString* string);
    static QByteArray encodeAttributedString(const PVLAttributedString& string)
    {
        return encodeAttributedString(&string);
    }
    // Nothing when the data is empty or no such archive.
    static std::optional<PVLAttributedString> decodeAttributedStringFromData(const QByteArray& data);
};
