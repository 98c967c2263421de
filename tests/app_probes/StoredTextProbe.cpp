// Reads stored custom text as a program just started does: the archive's bytes come from
// the file named by the first argument, nothing else in this process has used a text
// format before. Writes what it read as one JSON line (the text, and per run its start,
// length, weight, italics, family, size and colour; per paragraph its alignment) and
// ends with 0, or ends with 1 when the data does not decode.

#include "app/ui/PVLAttributedString.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const std::optional<PVLAttributedString> text =
        AttributedStringCoderHelper::decodeAttributedStringFromData(file.readAll());
    if (!text)
        return 1;
    QJsonArray runs;
    for (const PVLAttributedString::Run& run : text->runs)
        runs.append(QJsonObject{{"start", run.start},
                                {"length", run.length},
                                {"bold", run.format.fontWeight() >= QFont::Bold},
                                {"italic", run.format.fontItalic()},
                                {"family", run.format.fontFamilies().toStringList().value(0)},
                                {"size", run.format.fontPointSize()},
                                {"colour", run.format.foreground().color().name()}});
    QJsonArray paragraphs;
    for (const PVLAttributedString::Paragraph& p : text->paragraphs)
        paragraphs.append(int(p.format.alignment()));
    const QJsonObject out{{"text", text->text}, {"runs", runs}, {"paragraphs", paragraphs}};
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    return 0;
}
