#include "snapareas/HLVSnapTarget.h"

namespace {
const QString kNamedTriggerMark = QStringLiteral("2001");
}

qint64 HLVLeadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    qint64 value = 0;
    for (int digits = 0; i < text.size() && text[i].isDigit() && digits < 18; ++i, ++digits)
        value = value * 10 + text[i].digitValue();
    return negative ? -value : value;
}

HLVSnapTarget HLVSnapTarget::fromCustom2(const QString& custom2)
{
    HLVSnapTarget t;
    if (custom2.startsWith(kNamedTriggerMark)) {
        // "2001" alone names no trigger: the editor stores it when the trigger pop-up is
        // set before a name is typed, and the area then keeps its own rectangle.
        if (custom2.size() > kNamedTriggerMark.size()) {
            t.kind = Kind::NamedTrigger;
            t.triggerName = QString(custom2).remove(kNamedTriggerMark);
        }
        return t;
    }
    if (!custom2.isEmpty() && HLVLeadingInteger(custom2) != -10) {
        t.kind = Kind::Position;
        t.positionId = HLVLeadingInteger(custom2);
    }
    return t;
}
