#pragma once

#include "touchbar/PVLTouchBarButton.h"

#include <QTextDocument>

// The width a one-line text takes in a bar button's title font at that size (the title
// font's letter spacing included), for tests of the frame rules.
inline double pvlButtonTitleWidth(const QString& text, double size)
{
    PVLTouchBarButton probe;
    QFont f = probe.tbFontOfSize(size);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.45);
    QTextDocument doc;
    doc.setDocumentMargin(0);
    doc.setDefaultFont(f);
    doc.setPlainText(text);
    return doc.idealWidth();
}
