// The settings fields of Touch Bar plug-ins as the form converts them.

#include "preferences/ConfigDicts/PVLFormConfigTouchBar.h"

#include "preferences/forms/PVLFormItem.h"

namespace {

// Groups inside groups beyond this are left out.
constexpr int kMaxDepth = 6;

// A value of another type counts as absent: the number 5 under the key gives an empty string, not
// "5".
QString text(const QVariantMap& d, const QString& key)
{
    const QVariant v = d.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool isNumber(const QVariant& v)
{
    return PVLFormIsNumber(v) || v.typeId() == QMetaType::Bool;
}

// A value the form can hold as it is: a number, truth value or string.
QVariant plainValue(const QVariantMap& d, const QString& key)
{
    const QVariant v = d.value(key);
    return isNumber(v) || v.typeId() == QMetaType::QString ? v : QVariant();
}

// The type check comes before toBool, so a string such as "true" gives false, as does a missing
// key.
bool flag(const QVariantMap& d, const QString& key)
{
    const QVariant v = d.value(key);
    return isNumber(v) && v.toBool();
}

std::shared_ptr<PVLPluginFormItem> convert(const QVariantMap& d, int depth)
{
    auto field = std::make_shared<PVLPluginFormItem>();
    field->formFieldType = text(d, PVLFormType);
    field->formFieldID = text(d, PVLFormFieldID);
    field->formLabel1 = text(d, PVLFormLabel1);
    field->formLabel2 = text(d, PVLFormLabel2);
    field->formOption = plainValue(d, PVLFormOption);
    field->defaultValue = plainValue(d, PVLFormDefault);
    field->minValue = plainValue(d, PVLFormMinValue);
    field->maxValue = plainValue(d, PVLFormMaxValue);
    // Without a number here the item keeps the dataType it was created with.
    if (const QVariant type = d.value(PVLFormDataType); PVLFormIsNumber(type))
        field->dataType = type.toInt();
    field->shouldTriggerReload = flag(d, PVLFormShouldTriggerReload);
    field->autoSave = flag(d, QStringLiteral("PVLFormAutoSave"));
    const QVariant options = d.value(PVLFormOptions);
    if (options.typeId() != QMetaType::QVariantList)
        return field;
    for (const QVariant& o : options.toList()) {
        // Each option fills one half of its pair: a string goes with a null item, a map becomes a
        // converted item with an empty string, and other types are dropped. The outermost item has
        // depth 0, so maps are converted down to depth 6; an item at that depth keeps its string
        // options but loses its maps.
        if (o.typeId() == QMetaType::QString)
            field->formOptions.append({nullptr, o.toString()});
        else if (o.typeId() == QMetaType::QVariantMap && depth < kMaxDepth)
            field->formOptions.append({convert(o.toMap(), depth + 1), QString()});
    }
    return field;
}

} // namespace

// An empty map gives null instead of an item with blank fields, so the result must be checked
// before use.
std::shared_ptr<PVLPluginFormItem> PVLFormConfigTouchBar::pluginFormItemFromDescription(const QVariantMap& description)
{
    return description.isEmpty() ? nullptr : convert(description, 0);
}
