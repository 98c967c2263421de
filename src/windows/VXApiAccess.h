#pragma once

#include "platform/desktop/Desktop.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <optional>

// The thin layer over the accessibility service used program-wide: pointer position,
// element frames, the element at a point, guarded attribute reads and the settable test.
// Values come from other applications and may be of any type: a value of a type other
// than the one asked for reads as absent.
class VXApiAccess
{
public:
    // The pointer in top-left coordinates.
    static QPointF mousePosition();
    // "AXPosition" and "AXSize"; each part stays zero unless it has the right type.
    static QRectF frameForAXUIElement(const std::optional<pvl::AXElement>& element);
    // The element at the point (top-left), searched from `root` (the system-wide element
    // or an application).
    static std::optional<pvl::AXElement> elementAtPositionForSystemWide(const QPointF& p, const pvl::AXElement& root);
    // The attribute's value when the element lists the attribute among its names, so
    // that reading one it does not have raises no error; nothing otherwise.
    static QVariant valueOfExistingAttributeOfUIElement(const QString& attribute,
                                                        const std::optional<pvl::AXElement>& element);
    static bool accessibilityAttributeIsSettableForElement(const QString& attribute,
                                                           const std::optional<pvl::AXElement>& element);
    // "N/A in PVL" for nothing; "" for a value that is no element; else its title.
    static QString descriptionOfValueBeingVerbose(const QVariant& value, bool verbose = false);

    // Typed views of attribute values: absent unless the value has that type.
    static std::optional<QPointF> pointValue(const QVariant& v);
    static std::optional<QSizeF> sizeValue(const QVariant& v);
    static std::optional<bool> boolValue(const QVariant& v);
    static std::optional<QString> stringValue(const QVariant& v);
    static std::optional<pvl::AXElement> elementValue(const QVariant& v);
    // The elements of a list value ("AXChildren"); members that are no element are left out.
    static QList<pvl::AXElement> elementsValue(const QVariant& v);
    // The element's "AXRole" (empty without one) and whether a window is in full screen.
    static QString roleOf(const pvl::AXElement& element);
    static bool isFullScreen(const pvl::AXElement& window);
    // The element's "AXWindow", or the element itself when it has none.
    static pvl::AXElement windowOrSelf(const pvl::AXElement& element);
    // Reads an attribute straight (without asking for the names first).
    static QVariant copyAttributeValue(const pvl::AXElement& element, const char* attribute);
};
