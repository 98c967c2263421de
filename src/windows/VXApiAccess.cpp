/*
 * Reads attributes of other programs' interface elements through the desktop service and turns the
 * untyped answers into typed, optional ones. Every typed reader goes through typed(), so a wrong
 * type and a missing value look the same to callers. Attributes are read either directly with
 * copyAttributeValue() or, in valueOfExistingAttributeOfUIElement(), after checking the element's
 * list of names, which costs a further query. No state is kept between calls.
 */
#include "windows/VXApiAccess.h"

using pvl::AXElement;

QPointF VXApiAccess::mousePosition()
{
    return pvl::desktop().pointerLocation();
}

namespace {

// The value when it holds exactly that type; other applications answer anything.
template <typename T> std::optional<T> typed(const QVariant& v)
{
    // Compares the exact type and converts nothing: an integer 1 is not taken as true, nor a
    // QPoint as a QPointF.
    if (v.typeId() != qMetaTypeId<T>())
        return std::nullopt;
    return v.value<T>();
}

} // namespace

std::optional<QPointF> VXApiAccess::pointValue(const QVariant& v)
{
    return typed<QPointF>(v);
}

std::optional<QSizeF> VXApiAccess::sizeValue(const QVariant& v)
{
    return typed<QSizeF>(v);
}

std::optional<bool> VXApiAccess::boolValue(const QVariant& v)
{
    return typed<bool>(v);
}

std::optional<QString> VXApiAccess::stringValue(const QVariant& v)
{
    return typed<QString>(v);
}

std::optional<AXElement> VXApiAccess::elementValue(const QVariant& v)
{
    return typed<AXElement>(v);
}

QList<AXElement> VXApiAccess::elementsValue(const QVariant& v)
{
    QList<AXElement> out;
    // Checked first because only a real variant list counts; a single element that is not in a
    // list gives an empty result.
    if (v.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant& item : v.toList())
        if (const auto e = elementValue(item))
            out.append(*e);
    return out;
}

QVariant VXApiAccess::copyAttributeValue(const AXElement& element, const char* attribute)
{
    return pvl::desktop().axAttributeValue(element, QLatin1String(attribute));
}

QRectF VXApiAccess::frameForAXUIElement(const std::optional<AXElement>& element)
{
    QRectF r;
    // Position and size are read separately, and neither setter disturbs the other's part: moving
    // keeps the size and resizing keeps the top-left corner. A zero size may therefore mean that
    // the size could not be read.
    if (const auto p = pointValue(valueOfExistingAttributeOfUIElement(QLatin1String(pvl::AX::position), element)))
        r.moveTopLeft(*p);
    if (const auto s = sizeValue(valueOfExistingAttributeOfUIElement(QLatin1String(pvl::AX::size), element)))
        r.setSize(*s);
    return r;
}

std::optional<AXElement> VXApiAccess::elementAtPositionForSystemWide(const QPointF& p, const AXElement& root)
{
    AXElement out;
    // The service takes single-precision coordinates. The output element is used only on success.
    if (pvl::desktop().axElementAtPosition(root, float(p.x()), float(p.y()), &out) != pvl::AXError::Success)
        return std::nullopt;
    return out;
}

QVariant VXApiAccess::valueOfExistingAttributeOfUIElement(const QString& attribute,
                                                          const std::optional<AXElement>& element)
{
    if (!element)
        return {};
    if (!pvl::desktop().axAttributeNames(*element).contains(attribute))
        return {};
    return pvl::desktop().axAttributeValue(*element, attribute);
}

bool VXApiAccess::accessibilityAttributeIsSettableForElement(const QString& attribute,
                                                             const std::optional<AXElement>& element)
{
    // The null test comes first, so no element means not settable and no query is made.
    return element && pvl::desktop().axIsAttributeSettable(*element, attribute);
}

QString VXApiAccess::descriptionOfValueBeingVerbose(const QVariant& value, bool)
{
    static const QString na = QStringLiteral("N/A in PVL");
    if (!value.isValid())
        return na;
    // Only elements have a title to read, so other valid values stop here. The unnamed second
    // parameter has no effect on the result.
    const auto element = elementValue(value);
    if (!element)
        return QString(QLatin1String(""));
    const auto title = stringValue(pvl::desktop().axAttributeValue(*element, QLatin1String(pvl::AX::title)));
    return title ? QStringLiteral("%1").arg(*title) : na;
}

QString VXApiAccess::roleOf(const AXElement& element)
{
    return stringValue(copyAttributeValue(element, pvl::AX::role)).value_or(QString());
}

bool VXApiAccess::isFullScreen(const AXElement& window)
{
    // A window that does not report the attribute, or reports it as something other than a
    // boolean, counts as not in full screen.
    return boolValue(copyAttributeValue(window, pvl::AX::fullScreen)).value_or(false);
}

AXElement VXApiAccess::windowOrSelf(const AXElement& element)
{
    // The fallback lets callers pass a window itself as well as an element inside one.
    return elementValue(copyAttributeValue(element, pvl::AX::window)).value_or(element);
}
