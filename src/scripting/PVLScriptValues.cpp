/*
 * Reduces loosely typed parameters to strings and numbers. plainValue decides what counts, and the
 * boolean, numeric and main-argument readings build on it, so they agree on which values are
 * absent.
 */
#include "scripting/PVLScriptValues.h"

#include "platform/core/VariantTypes.h"

#include <QRegularExpression>

namespace PVLScriptValues {

QVariant plainValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (value.typeId() == QMetaType::QString || pvl::isNumericValue(value))
        return value;
    return {};
}

QVariantMap plainParameters(const QVariantMap& parameters)
{
    QVariantMap plain;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        const QVariant v = plainValue(it.value());
        if (v.isValid())
            plain.insert(it.key(), v);
    }
    return plain;
}

bool boolValue(const QVariant& value)
{
    const QVariant v = plainValue(value);
    if (!v.isValid())
        return false;
    if (v.typeId() != QMetaType::QString)
        return v.toDouble() != 0;
    // "-0012" matches at its 1, and "yes" at its y. The text "0.5" does not match, since a point
    // follows the zero, although the number 0.5 is true.
    static const QRegularExpression truth(QStringLiteral("^\\s*[+-]?0*[YyTt1-9]"));
    return truth.match(v.toString()).hasMatch();
}

float floatValue(const QString& text)
{
    // Trailing text is ignored: "12.5px" gives 12.5, ".5e3" gives 500, and "1e" gives 1 because an
    // incomplete exponent is left out.
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0.0f;
    bool ok = false;
    const double d = m.captured(1).toDouble(&ok);
    return ok ? float(d) : 0.0f;
}

QVariant numberValue(const QVariant& value)
{
    const QVariant v = plainValue(value);
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QString)
        return floatValue(v.toString());
    return v;
}

QVariant mainArgument(const QVariantMap& parameters, const QString& mainKey)
{
    // A direct parameter of an unusable type, such as a list, does not hide the named key.
    const QVariant direct = plainValue(parameters.value(QString()));
    if (direct.isValid())
        return direct;
    return mainKey.isEmpty() ? QVariant() : plainValue(parameters.value(mainKey));
}

QString mainString(const QVariantMap& parameters, const QString& mainKey)
{
    const QVariant v = mainArgument(parameters, mainKey);
    return v.isValid() ? v.toString() : QString();
}

} // namespace PVLScriptValues
