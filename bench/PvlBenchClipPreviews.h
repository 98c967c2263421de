#pragma once

// The clip previews of the clipboard's measurements, as a long use leaves a history:
// mostly short texts of common and accented words, and one in a hundred of 100 KiB.

#include <QString>

#include <iterator>
#include <random>

inline QString pvlBenchClipPreview(std::mt19937& random, int n)
{
    static const char* const kWords[] = {
        "Meeting", "notes",  "café", "Straße", "invoice", "https://example.org/page", "password", "Größe", "résumé",
        "build",   "error:", "the",  "and",    "déjà vu"};
    const bool huge = n % 100 == 0;
    const int length = huge ? 100 * 1024 : int(random() % 200);
    QString text;
    text.reserve(length + 32);
    while (text.size() < length) {
        text += QString::fromUtf8(kWords[random() % std::size(kWords)]);
        text += QLatin1Char(' ');
    }
    text.truncate(length);
    return text + QStringLiteral(" #%1").arg(n);
}
