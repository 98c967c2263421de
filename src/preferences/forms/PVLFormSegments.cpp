/*
 * Shows a form field's options as a row of mutually exclusive buttons and reports the option the
 * user picks. Building the options gives each button its option's index as group id, and that id
 * is the link back from a click to the option's value. Values coming in are matched to a button by
 * integer and only move the check mark; a user's click is what reports a change.
 */
#include "preferences/forms/PVLFormSegments.h"

#include "app/ui/PVLImageHelpers.h"
#include "preferences/forms/PVLFormNumberText.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPixmap>
#include <QToolButton>

namespace {

constexpr int kIconSide = 18;

} // namespace

PVLFormSegments::PVLFormSegments(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 2, 2, 2);
    m_control = new QWidget(this);
    m_control->setObjectName(QStringLiteral("segmentedControl"));
    m_control->setProperty("tag", 1);
    auto* segmentsLayout = new QHBoxLayout(m_control);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    layout->addWidget(m_control);
    layout->addStretch(1);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    // Clicks only: a selection made by setValue is no change.
    connect(m_group, &QButtonGroup::idClicked, this, [this] { tabChanged(); });
    applyBaseFontSize({m_control});
    // Read once here, so the size is settled before setOptions builds the segments with it.
    if (const std::optional<double> delta = storedNumberForKey(kBaseFontSizeKey); delta && *delta < 0)
        m_controlSize = QStringLiteral("small");
}

QList<QAbstractButton*> PVLFormSegments::segments() const
{
    QList<QAbstractButton*> out;
    // Ids run from 0 without gaps, so the walk ends at the first id that has no button.
    for (int i = 0; QAbstractButton* b = m_group->button(i); ++i)
        out << b;
    return out;
}

int PVLFormSegments::selectedSegment() const
{
    return m_group->checkedId();
}

// A field without options leaves the present segments as they are.
void PVLFormSegments::setupWithFieldDictionary()
{
    const PVLFormItemPtr& item = formItem();
    if (item && !item->formOptions().isEmpty())
        setOptions(item->formOptions());
}

void PVLFormSegments::setOptions(const QVariantList& options)
{
    // segments() returns a separate list, so taking buttons out of the group does not disturb the
    // loop.
    for (QAbstractButton* b : segments()) {
        m_group->removeButton(b);
        delete b;
    }
    // Kept in step with the group ids: tabChanged and selectIndexMatching use one index for both.
    m_options = options;
    const int iconSide = m_controlSize == QLatin1String("small") ? 14 : kIconSide;
    for (int index = 0; index < options.size(); ++index) {
        const PVLFormItemPtr option = PVLFormItem::itemFromOption(options.at(index));
        auto* segment = new QToolButton(m_control);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setProperty("controlSize", m_controlSize);
        const QString title = option ? option->formLabel1 : options.at(index).toString();
        if (option) {
            if (const std::optional<qint64> tag = PVLFormNumberText::integerOfValue(option->formOption))
                segment->setProperty("tag", *tag);
        }
        if (option && !option->formIconName.isEmpty()) {
            QImage image = PVLImageHelpers::imageNamed(option->formIconName);
            // Scaled down to the segment's icon size, never up.
            if (!image.isNull() && (image.width() > iconSide || image.height() > iconSide))
                image = image.scaled(iconSide, iconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            segment->setIcon(QIcon(QPixmap::fromImage(image)));
            // The icon takes the scaled image's own size, so a 36x24 image at side 18 is shown at
            // 18x12. A missing image falls back to the full square.
            segment->setIconSize(image.isNull() ? QSize(iconSide, iconSide) : image.size());
            segment->setProperty("iconIsTemplate", option->formIconIsTemplate);
            segment->setText(title);
            segment->setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
            if (title.isEmpty())
                segment->setFixedWidth(kIconOnlyWidth);
            segment->setEnabled(!option->disabled);
        } else {
            segment->setText(title);
            segment->setToolButtonStyle(Qt::ToolButtonTextOnly);
        }
        m_group->addButton(segment, index);
        m_control->layout()->addWidget(segment);
    }
    // keyView hands out the container, so focus given to it has to pass on to a real button.
    if (QAbstractButton* first = m_group->button(0))
        m_control->setFocusProxy(first);
    // New segments start unchecked; this makes the field's own option the initial selection.
    selectIndexMatching(formItem() ? formItem()->formOption : QVariant());
}

// Checks the first segment whose option has the same integer as the value. With options 10, 20 and
// 30, 20 checks index 1, while 99 or a value without an integer falls back to index 0. Without
// segments nothing happens.
void PVLFormSegments::selectIndexMatching(const QVariant& value)
{
    int index = 0;
    if (const std::optional<qint64> wanted = PVLFormNumberText::integerOfValue(value)) {
        for (int i = 0; i < m_options.size(); ++i) {
            const PVLFormItemPtr option = PVLFormItem::itemFromOption(m_options.at(i));
            if (option && PVLFormNumberText::integerOfValue(option->formOption) == wanted) {
                index = i;
                break;
            }
        }
    }
    if (QAbstractButton* segment = m_group->button(index))
        segment->setChecked(true);
}

void PVLFormSegments::setValue(const QVariant& value)
{
    selectIndexMatching(PVLFormIsNullObject(value) ? QVariant() : value);
}

void PVLFormSegments::tabChanged()
{
    // checkedId is -1 while no segment is checked.
    const int index = m_group->checkedId();
    if (index < 0 || index >= m_options.size())
        return;
    const PVLFormItemPtr option = PVLFormItem::itemFromOption(m_options.at(index));
    // Reports the option's value as stored, not the integer used for matching.
    reportChange(option ? option->formOption : m_options.at(index));
}

QWidget* PVLFormSegments::keyView() const
{
    return m_control;
}

void PVLFormSegments::setDisabled(bool disabled)
{
    PVLFormConfigBaseCell::setDisabled(disabled);
    // Disabling the container leaves each segment's own enabled flag alone, so an option disabled
    // by itself stays so when the cell is enabled again.
    m_control->setEnabled(!disabled);
}
