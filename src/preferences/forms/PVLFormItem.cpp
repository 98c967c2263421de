#include "preferences/forms/PVLFormItem.h"

#include "app/PVLLog.h"

namespace {

const QString kPluginPrefix = QStringLiteral("plugin_var_");

// Makes an item that std::make_shared may build despite the protected constructor.
struct PVLFormItemMaker : PVLFormItem
{ };

} // namespace

PVLFormItemPtr PVLFormItem::item()
{
    return std::make_shared<PVLFormItemMaker>();
}

PVLFormItemPtr PVLFormItem::separatorItem()
{
    PVLFormItemPtr i = item();
    i->formFieldType = PVLFormTypeSeparator;
    return i;
}

PVLFormItemPtr PVLFormItem::groupItem()
{
    PVLFormItemPtr i = item();
    i->formFieldType = PVLFormTypeFormGroup;
    return i;
}

bool PVLFormItem::isGroup() const
{
    return formFieldType == PVLFormTypeFormGroup;
}

PVLFormItemPtr PVLFormItem::itemFromOption(const QVariant& option)
{
    return option.metaType() == QMetaType::fromType<PVLFormItemPtr>() ? option.value<PVLFormItemPtr>() : nullptr;
}

void PVLFormItem::setFormOptions(const QVariantList& options)
{
    const std::weak_ptr<PVLFormItem> self = weak_from_this();
    for (const QVariant& o : options)
        if (PVLFormItemPtr child = itemFromOption(o))
            child->m_parentItem = self;
    m_formOptions = options;
}

QList<PVLFormItemPtr> PVLFormItem::childItems() const
{
    QList<PVLFormItemPtr> out;
    for (const QVariant& o : m_formOptions)
        if (PVLFormItemPtr child = itemFromOption(o))
            out.append(child);
    return out;
}

PVLFormItemPtr PVLFormItem::copy() const
{
    PVLFormItemPtr c = item();
    c->formFieldType = formFieldType;
    c->formFieldID = formFieldID;
    c->formFieldKeyPath = formFieldKeyPath;
    c->formLabel1 = formLabel1;
    c->formLabel2 = formLabel2;
    c->formOption = formOption;
    c->formData = formData;
    c->formIcon = formIcon;
    c->defaultValue = defaultValue;
    c->minValue = minValue;
    c->maxValue = maxValue;
    c->autoSave = autoSave;
    c->canSaveWithoutKeyPath = canSaveWithoutKeyPath;
    c->shouldTriggerReload = shouldTriggerReload;
    c->saveLastStateToUserDefaults = saveLastStateToUserDefaults;
    c->setFormOptions(m_formOptions);
    return c;
}

PVLFormItemPtr PVLFormItem::formItemFromPluginFormItem(const PVLPluginFormItem* p)
{
    if (!p)
        return nullptr;
    PVLFormItemPtr i = item();
    static_cast<PVLFormFieldProperties&>(*i) = *p;
    // Field ids are key paths into the value dictionaries: a full stop would make one a
    // path, so a bundle's id with one leaves the field display-only.
    i->formFieldID.clear();
    if (p->formFieldID.contains(QLatin1Char('.'))) {
        PVLLog("FORM", "plug-in field id %1 contains a full stop; the field keeps no value", p->formFieldID);
    } else if (!p->formFieldID.isEmpty()) {
        i->formFieldID = p->formFieldID.startsWith(kPluginPrefix) ? p->formFieldID : kPluginPrefix + p->formFieldID;
    }
    // A plug-in field has no key path; its edits must still count.
    i->canSaveWithoutKeyPath = true;
    // Each field element converts (nested groups whole); plain strings stay as they are,
    // also in a list that mixes both.
    QVariantList options;
    options.reserve(p->formOptions.size());
    for (const PVLPluginFormItem::Option& o : p->formOptions) {
        if (o.field)
            options.append(option(formItemFromPluginFormItem(o.field.get())));
        else
            options.append(o.text);
    }
    i->setFormOptions(options);
    return i;
}
