/*
 * Pairs a label with a combo box whose entries carry integer tags, and reports the tag of the
 * entry the user picks. The menu is built from the item's options, and setValue then searches its
 * tags, so the options must be in place before a value is loaded. Separator rows yield no tag,
 * which keeps them out of both paths.
 */
#include "preferences/forms/PVLFormPopupButton.h"

#include "model/vocabulary/PVLLocalization.h"
#include "preferences/forms/PVLBasicFormCells.h"
#include "preferences/forms/PVLFormNumberText.h"

#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// Kept apart from Qt::UserRole, which QComboBox uses for an entry's ordinary data.
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kSeparatorRole = Qt::AccessibleDescriptionRole; // what QComboBox marks its separators with

} // namespace

PVLFormPopupButton::PVLFormPopupButton(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* layout = new QHBoxLayout(this);
    m_label = new QLabel(this);
    m_label->setProperty("tag", 1);
    m_popup = new QComboBox(this);
    m_popup->setObjectName(QStringLiteral("popupButton"));
    m_popup->setProperty("tag", 2);
    layout->addWidget(m_label);
    layout->addWidget(m_popup, 1);
    // The user's choices only: a selection made by setValue is no change.
    connect(m_popup, &QComboBox::activated, this, [this](int index) { selectOption(index); });
    applyBaseFontSize({m_popup, m_label});
}

QString PVLFormPopupButton::menuTitle() const
{
    return m_popup->view()->windowTitle();
}

void PVLFormPopupButton::setupWithFieldDictionary()
{
    const PVLFormItemPtr& item = formItem();
    if (!item)
        return;
    m_label->setText(item->formLabel1.isNull() ? QString() : item->formLabel1);
    // An item without options leaves the present menu as it is.
    if (!item->formOptions().isEmpty())
        setOptions(item->formOptions());
    PVLFormApplyBackgroundColor(*this, item->formOption.toMap().value(QStringLiteral("BackgroundColor")));
    // The unclamped -3 stays readable through leadingConstraint, while the layout gets 0.
    m_leading = item->formLabel1.isEmpty() ? -3 : 9;
    layout()->setContentsMargins(std::max(m_leading, 0), 2, 2, 2);
}

void PVLFormPopupButton::setOptions(const QVariantList& options)
{
    m_popup->clear();
    m_popup->view()->setWindowTitle(pvl::localizedString("Options"));
    for (const QVariant& element : options) {
        const PVLFormItemPtr option = PVLFormItem::itemFromOption(element);
        if (option && option->formFieldType == PVLFormTypeSeparator) {
            // A line that cannot be chosen (and carries no tag a value could select).
            m_popup->insertSeparator(m_popup->count());
            continue;
        }
        const QString title = option ? option->formLabel1 : element.toString();
        // A formOption of "3" gives tag 3; a list, or an element that is no option item, gives
        // none and is stored as 0 below. Several entries may thus share tag 0, and setValue then
        // picks the first.
        const std::optional<qint64> tag = option ? PVLFormNumberText::integerOfValue(option->formOption) : std::nullopt;
        m_popup->addItem(title);
        m_popup->setItemData(m_popup->count() - 1, tag ? QVariant(*tag) : QVariant(qint64(0)), kTagRole);
    }
}

bool PVLFormPopupButton::isSeparatorAt(int index) const
{
    return m_popup->itemData(index, kSeparatorRole).toString() == QLatin1String("separator");
}

std::optional<qint64> PVLFormPopupButton::tagAt(int index) const
{
    if (index < 0 || index >= m_popup->count() || isSeparatorAt(index))
        return std::nullopt;
    return m_popup->itemData(index, kTagRole).toLongLong();
}

void PVLFormPopupButton::selectOption(int index)
{
    if (const std::optional<qint64> tag = tagAt(index))
        reportChange(*tag);
}

void PVLFormPopupButton::setValue(const QVariant& value)
{
    // An absent value returns before the search, so the current selection stays.
    if (!value.isValid() || PVLFormIsNullObject(value))
        return;
    const std::optional<qint64> wanted = PVLFormNumberText::integerOfValue(value);
    // The test of wanted matters: a separator's tagAt is empty too, and two empty optionals
    // compare equal, so without it a value that is no number would select the first separator.
    for (int i = 0; wanted && i < m_popup->count(); ++i) {
        if (tagAt(i) == wanted) {
            m_popup->setCurrentIndex(i);
            return;
        }
    }
    // No entry has that tag (or the value is of another kind): nothing shows as chosen.
    m_popup->setCurrentIndex(-1);
}

QWidget* PVLFormPopupButton::keyView() const
{
    return m_popup;
}

void PVLFormPopupButton::setDisabled(bool disabled)
{
    PVLFormConfigBaseCell::setDisabled(disabled);
    m_popup->setEnabled(!disabled);
}
