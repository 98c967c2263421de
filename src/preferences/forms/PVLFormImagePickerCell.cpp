/*
 * Builds the picture row and leads the ways its picture can change into one report. A change in
 * the well, the reset button, the icon picker and setValue all end in changedImage, which reads
 * the well back, scales the picture through valueForImage and hands the result to reportChange.
 * The well is thus the one holder of the current picture, and the base class drops the reports
 * made while the cell is being configured.
 */
#include "preferences/forms/PVLFormImagePickerCell.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLEditableImageView.h"
#include "preferences/forms/PVLIconPickerPopover.h"
#include "preferences/forms/PVLUntrustedImage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

PVLFormImagePickerCell::PVLFormImagePickerCell(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    outer->addWidget(content);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(8, 4, 8, 4);

    m_label = new QLabel(content);
    m_label->setProperty("tag", 1);
    row->addWidget(m_label, 1);

    auto* container = new QFrame(content);
    container->setObjectName(QStringLiteral("IconContainer"));
    container->setFixedSize(64, 64);
    // White at 30 % with a black border at 50 %, rounded by 5.
    container->setStyleSheet(QStringLiteral("QFrame#IconContainer { background: rgba(255, 255, 255, 77);"
                                            " border: 1px solid rgba(0, 0, 0, 128); border-radius: 5px; }"));
    // The container has no layout, so the positions below rely on its fixed size of 64 x 64. The
    // well gets 56 x 56 inside a margin of 4, and the button sits at (46, 46), 2 short of the
    // right and bottom edges. Created after the well, the button is stacked above it and stays
    // clickable.
    m_backgroundView = new QLabel(container);
    m_backgroundView->setProperty("tag", 3);
    m_backgroundView->setGeometry(container->rect());
    m_iconView = new PVLEditableImageView(container);
    m_iconView->setObjectName(QStringLiteral("iconView"));
    m_iconView->setProperty("tag", 6);
    m_iconView->setGeometry(container->rect().adjusted(4, 4, -4, -4));
    m_iconSelectorButton = new QPushButton(QStringLiteral("\u25BE"), container);
    m_iconSelectorButton->setObjectName(QStringLiteral("iconSelectorButton"));
    m_iconSelectorButton->setProperty("tag", 7);
    m_iconSelectorButton->setToolTip(tr("Choose an Icon"));
    m_iconSelectorButton->setGeometry(container->width() - 18, container->height() - 18, 16, 16);
    row->addWidget(container);

    m_reloadButton = new QToolButton(content);
    m_reloadButton->setObjectName(QStringLiteral("reloadButton"));
    m_reloadButton->setProperty("tag", 2);
    m_reloadButton->setText(QStringLiteral("\u21BA"));
    m_reloadButton->setToolTip(tr("Reset"));
    m_reloadButton->setAutoRaise(true);
    row->addWidget(m_reloadButton);

    connect(m_iconView, &PVLEditableImageView::imageChanged, this, &PVLFormImagePickerCell::changedImage);
    connect(m_reloadButton, &QToolButton::clicked, this, &PVLFormImagePickerCell::resetValue);
    connect(m_iconSelectorButton, &QPushButton::clicked, this, &PVLFormImagePickerCell::showIconSelection);
}

// The popover is a child of the window, not of this cell, so it could otherwise outlive the cell
// that its picker has as delegate.
PVLFormImagePickerCell::~PVLFormImagePickerCell()
{
    if (m_iconSelectorPopover)
        delete m_iconSelectorPopover.data();
}

PVLIconPickerPopover* PVLFormImagePickerCell::iconPickerPopoverVC() const
{
    return m_iconPickerPopoverVC;
}

PVLPopover* PVLFormImagePickerCell::iconSelectorPopover() const
{
    return m_iconSelectorPopover;
}

void PVLFormImagePickerCell::setupWithFieldDictionary()
{
    // The label's size is the layout's plus the base font size, on every set-up.
    if (!m_layoutFontSize)
        m_layoutFontSize = m_label->font().pointSizeF();
    if (const std::optional<double> delta = storedNumberForKey(kBaseFontSizeKey)) {
        QFont font = m_label->font();
        // Adding to the remembered layout size keeps repeated set-ups from piling up: with a
        // layout size of 13 and a stored 2 the label gets 15 each time, not 15 and then 17.
        font.setPointSizeF(*m_layoutFontSize + *delta);
        m_label->setFont(font);
    }
    m_label->setText(formItem() ? formItem()->formLabel1 : QString());
}

bool PVLFormImagePickerCell::saveAsData() const
{
    // The presence of the key counts, not its value, so an entry set to false still selects data.
    // An option that is not a map converts to an empty one and selects an image.
    return formItem() && formItem()->formOption.toMap().contains(QStringLiteral("SaveAsData"));
}

void PVLFormImagePickerCell::setValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        m_iconView->setImage(PVLUntrustedImage::fromData(value.toByteArray()));
    else if (value.typeId() == QMetaType::QImage)
        m_iconView->setImage(value.value<QImage>());
    else if (!value.isValid() || PVLFormIsNullObject(value))
        m_iconView->setImage(QImage());
    // Runs also when the value was of another kind and the well kept its picture. Outside
    // configuring, a call of setValue is therefore reported like a user change.
    changedImage();
}

QVariant PVLFormImagePickerCell::valueForImage(const QImage& image, bool asData)
{
    if (image.isNull())
        return {};
    const QByteArray data = PVLImageHelpers::thumbnailImage(image, QRectF(0, 0, kMaxSide, kMaxSide), true);
    if (asData)
        return data;
    // Decoding the thumbnail's bytes gives the image form the same reduced size as the data form.
    // Bytes that do not decode give an invalid value, which reportChange treats as cleared.
    const QImage scaled = QImage::fromData(data);
    return scaled.isNull() ? QVariant() : QVariant(scaled);
}

void PVLFormImagePickerCell::changedImage()
{
    reportChange(valueForImage(m_iconView->image(), saveAsData()));
}

void PVLFormImagePickerCell::resetValue()
{
    PVLLog("FORM", "RESET VALUE");
    m_iconView->setImage(QImage());
    changedImage();
}

void PVLFormImagePickerCell::showIconSelection()
{
    PVLLog("FORM", "SHOW ICON SELECTION");
    if (m_iconSelectorPopover)
        m_iconSelectorPopover->close();
    auto* popover = new PVLPopover(window());
    popover->setBehavior(PVLPopover::Behavior::Transient);
    auto* picker = new PVLIconPickerPopover(popover);
    popover->setContentViewController(picker, picker->size());
    m_iconPickerPopoverVC = picker;
    m_iconSelectorPopover = popover;
    popover->showRelativeToWidget(m_iconSelectorButton);
    picker->setDelegate(this);
}

void PVLFormImagePickerCell::userDidSelectIcon(const QImage& image)
{
    m_iconView->setImage(image);
    changedImage();
    // Closing comes last, so the picker is still open while its image is put into the well and
    // reported.
    if (m_iconSelectorPopover)
        m_iconSelectorPopover->close();
}
