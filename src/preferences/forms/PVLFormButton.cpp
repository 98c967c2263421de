/*
 * Turns a press into a stored value: the click runs the item's block or its target's action, and
 * the answer goes through setValue(). That method both updates the button's title and icon and
 * reports the value through the base cell, which drops the report while the cell is being
 * configured. Setup takes the label, options and starting image from the item, and that image also
 * serves as the fallback when a later result brings no icon.
 */
#include "preferences/forms/PVLFormButton.h"

#include "preferences/forms/PVLFormService.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace {

// Converts by the variant's stored type. Unsupported types and bytes that do not decode give a
// null icon, which applyImage() takes as "keep the present one".
QIcon iconOf(const QVariant& image)
{
    switch (image.typeId()) {
    case QMetaType::QIcon:
        return image.value<QIcon>();
    case QMetaType::QPixmap:
        return QIcon(image.value<QPixmap>());
    case QMetaType::QImage:
        return image.value<QImage>().isNull() ? QIcon() : QIcon(QPixmap::fromImage(image.value<QImage>()));
    case QMetaType::QByteArray: {
        QImage decoded;
        return decoded.loadFromData(image.toByteArray()) ? QIcon(QPixmap::fromImage(decoded)) : QIcon();
    }
    default:
        return {};
    }
}

} // namespace

PVLFormButton::PVLFormButton(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 2, 2, 2);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("theButton"));
    layout->addWidget(m_button);
    layout->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, [this] { triggerButtonAction(); });
    // This comes before any sizing because the mini size is worked out from the button's current
    // font.
    applyBaseFontSize({m_button});
    // A smaller base font makes a small button, a larger one a regular button.
    if (const std::optional<double> delta = storedNumberForKey(kBaseFontSizeKey); delta && *delta != 0)
        setControlSize(*delta < 0 ? QStringLiteral("small") : QStringLiteral("regular"));
}

void PVLFormButton::setControlSize(const QString& size)
{
    m_controlSize = size;
    m_button->setProperty("controlSize", size);
    // Unknown size names fall through to the regular 18-pixel icon.
    const int iconSide = size == QLatin1String("mini") ? 12 : size == QLatin1String("small") ? 14 : 18;
    m_button->setIconSize(QSize(iconSide, iconSide));
    if (size == QLatin1String("mini")) {
        QFont f = m_button->font();
        // The floor keeps tiny fonts readable: 10 points become 8, but 7 become 6 rather than 5.
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 2));
        m_button->setFont(f);
    }
}

void PVLFormButton::setupWithFieldDictionary()
{
    const PVLFormItemPtr& item = formItem();
    if (!item)
        return;
    m_button->setText(item->formLabel1);
    const QVariantMap options = item->formOption.toMap();
    // Return presses the button unless it asks not to be highlighted.
    const bool highlight = !options.value(QStringLiteral("DoNotHighlight")).toBool();
    m_button->setAutoDefault(highlight);
    m_button->setDefault(highlight);
    // Applied after the constructor's choice, so the item's option overrides the size derived from
    // the base font.
    if (options.value(QStringLiteral("Mini")).toBool())
        setControlSize(QStringLiteral("mini"));
    if (!item->formData.isEmpty())
        applyImage(item->formData);
}

void PVLFormButton::applyImage(const QVariant& image)
{
    const QIcon icon = iconOf(image);
    if (!icon.isNull())
        m_button->setIcon(icon);
}

void PVLFormButton::setValue(const QVariant& value)
{
    const PVLFormItemPtr& item = formItem();
    // An action that answered nothing arrives here as an invalid variant and is reported as an
    // empty value.
    if (value.typeId() != QMetaType::QVariantMap) {
        reportChange(value);
        return;
    }
    const QVariantMap result = value.toMap();
    // The title "Open%20File" is shown as "Open File"; without this key the present title stays.
    if (result.contains(kDisplay))
        m_button->setText(QUrl::fromPercentEncoding(result.value(kDisplay).toString().toUtf8()));
    if (result.contains(kIcon))
        applyImage(result.value(kIcon));
    else if (item && !item->formData.isEmpty())
        applyImage(item->formData);
    // Without the option, a dictionary lacking the result key reports an empty value.
    const bool saveAsDict = item && item->formOption.toMap().value(QStringLiteral("SaveAsDict")).toBool();
    reportChange(saveAsDict ? value : result.value(kResult));
}

void PVLFormButton::triggerButtonAction()
{
    const PVLFormItemPtr& item = formItem();
    if (!item)
        return;
    // A block wins over a target when the item has both. It must cope with a null service and a
    // null gesture, which it gets when the cell finds no form service.
    if (item->actionBlock) {
        PVLFormService* service = formService();
        setValue(item->actionBlock(service, service ? service->currentlyEditingGesture() : nullptr));
        return;
    }
    if (!item->target || item->action.isEmpty())
        return;
    // The action answers a value, or nothing.
    QVariant result;
    // Asking for a QVariant fails without calling the method when its return type differs, so the
    // second attempt runs actions that return nothing. Direct connections finish before the call
    // returns, so the result is filled in by the time setValue() reads it.
    if (!QMetaObject::invokeMethod(item->target.data(), item->action.constData(), Qt::DirectConnection,
                                   Q_RETURN_ARG(QVariant, result)))
        QMetaObject::invokeMethod(item->target.data(), item->action.constData(), Qt::DirectConnection);
    setValue(result);
}

QWidget* PVLFormButton::keyView() const
{
    return m_button;
}

void PVLFormButton::setDisabled(bool disabled)
{
    PVLFormConfigBaseCell::setDisabled(disabled);
    m_button->setEnabled(!disabled);
}
