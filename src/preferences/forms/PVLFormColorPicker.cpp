/*
 * Links a colour picker and its reset button to the value of a form item. Incoming values only
 * change the picker, while picks and resets both end in changeColor(), which converts the colour
 * with reportedValue() and reports it. The previous colour is state shared by those two paths: a
 * pick stores it, and a reset uses it up when the item has no default colour.
 */
#include "preferences/forms/PVLFormColorPicker.h"

#include "app/PVLColor.h"
#include "app/ui/PVLColorPanel.h"
#include "app/ui/VQColorPicker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

// A colour string that reads as a colour: the empty string (black), or three or four
// comma-separated parts that each begin with a number. Anything else would come out as
// a made-up colour, so it is not taken.
bool isReadableColorString(const QString& text)
{
    if (text.isEmpty())
        return true;
    const QList<QStringView> parts = QStringView(text).split(u',');
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    for (QStringView part : parts) {
        const QStringView t = part.trimmed();
        // Skips one sign and one point, then wants a digit: "+.5" passes and "-x" fails. Only the
        // start of a part is checked, so "1x" passes too.
        qsizetype i = (t.startsWith(u'+') || t.startsWith(u'-')) ? 1 : 0;
        if (i < t.size() && t[i] == u'.')
            ++i;
        if (i >= t.size() || !t[i].isDigit())
            return false;
    }
    return true;
}

bool isClearColor(const QColor& color)
{
    // Compares all channels, not just alpha: transparent black is clear, but fully transparent
    // white is still a colour.
    return color.rgba64() == QColor(Qt::transparent).rgba64();
}

} // namespace

PVLFormColorPicker::PVLFormColorPicker(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    // The panel is shared, so this setting reaches beyond this cell.
    PVLColorPanel::sharedColorPanel().setShowsAlpha(true);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    outer->addWidget(content);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(8, 2, 8, 2);
    m_colorLabel = new QLabel(content);
    m_colorLabel->setProperty("tag", 1);
    layout->addWidget(m_colorLabel, 1);
    m_colorPicker = new VQColorPicker(content);
    m_colorPicker->setFixedSize(m_colorPicker->sizeHint());
    layout->addWidget(m_colorPicker);
    m_resetButton = new QToolButton(content);
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    m_resetButton->setText(QStringLiteral("\u21BA"));
    m_resetButton->setAutoRaise(true);
    m_resetButton->setToolTip(tr("Reset"));
    layout->addWidget(m_resetButton);

    connect(m_colorPicker, &VQColorPicker::actionSent, this, &PVLFormColorPicker::changeColor);
    connect(m_resetButton, &QToolButton::clicked, this, &PVLFormColorPicker::resetColor);
    m_colorPicker->setSelectedColor(Qt::white);
    applyBaseFontSize({m_colorLabel});
}

void PVLFormColorPicker::setupWithFieldDictionary()
{
    const PVLFormItemPtr& item = formItem();
    // Read here once, so changeColor() follows the option as it was when the item was set.
    m_saveAsString = item && item->formOption.toMap().value(QStringLiteral("SaveAsString")).toBool();
    m_colorLabel->setText(item ? item->formLabel1 : QString());
}

void PVLFormColorPicker::setValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        // An unreadable string leaves the picker as it was, rather than showing a colour the user
        // never chose.
        if (isReadableColorString(value.toString()))
            m_colorPicker->setSelectedColor(PVLColor::colorWithRGBAString(value));
    } else if (value.typeId() == QMetaType::QColor && value.value<QColor>().isValid()) {
        m_colorPicker->setSelectedColor(value.value<QColor>());
    }
}

QVariant PVLFormColorPicker::reportedValue(const QColor& color, bool asString)
{
    // The invalid variant stands for "no value", whichever format is asked for.
    if (!color.isValid() || isClearColor(color))
        return {};
    return asString ? QVariant(PVLColor::stringFromColor(color)) : QVariant::fromValue(color);
}

void PVLFormColorPicker::changeColor()
{
    const QColor color = m_colorPicker->selectedColor();
    reportChange(reportedValue(color, m_saveAsString));
    // Set by picks and resets but not by setValue(), so a value merely shown never becomes the
    // colour a reset returns to.
    m_previousColor = color;
}

void PVLFormColorPicker::resetColor()
{
    const QVariant fallback = formItem() ? formItem()->defaultValue : QVariant();
    if (fallback.typeId() == QMetaType::QColor)
        m_colorPicker->setSelectedColor(fallback.value<QColor>());
    else
        m_colorPicker->setSelectedColor(m_previousColor.isValid() ? m_previousColor : QColor(Qt::transparent));
    changeColor();
    // This must follow changeColor(), which has just stored the colour again. With no default
    // colour, after red is picked the first reset selects red and forgets it; the second finds
    // nothing, selects the clear colour and reports no value.
    m_previousColor = QColor();
}
