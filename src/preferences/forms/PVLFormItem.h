#pragma once

#include "preferences/forms/PVLFormValues.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class PVLFormItem;
class PVLFormService;
struct PVLPluginFormItem;

namespace pvl {
class ManagedObject;
}

using PVLFormItemPtr = std::shared_ptr<PVLFormItem>;
Q_DECLARE_METATYPE(PVLFormItemPtr)

// The rules an item carries. The edited object is a trigger or action row (Gesture) or an
// app row (APP); it may be null during a multi-selection.
using PVLFormHiddenRule = std::function<bool(const PVLFormValues& current, pvl::ManagedObject* trigger)>;
using PVLFormDisabledRule = PVLFormHiddenRule;
using PVLFormItemSaveRule = std::function<void(PVLFormValues& toSave, pvl::ManagedObject* trigger)>;
using PVLFormItemLoadingRule = std::function<void(PVLFormValues& current, pvl::ManagedObject* trigger)>;
using PVLFormBeforeChangeRule =
    std::function<void(PVLFormValues& changed, PVLFormValues& current, pvl::ManagedObject* trigger,
                       PVLFormService* service, const QVariant& newValue)>;
using PVLFormAfterChangeRule =
    std::function<void(PVLFormValues& current, pvl::ManagedObject* trigger, PVLFormService* service)>;
using PVLFormActionRule = std::function<QVariant(PVLFormService* service, pvl::ManagedObject* trigger)>;

// The plain properties of a form field: shared by the form item and by a plug-in's
// field, which converts into an item.
struct PVLFormFieldProperties
{
    QString formFieldType;
    QString formFieldID;
    bool doubleClickFocus = false;
    bool doubleClickActivate = false;
    QString formIconName;
    bool formIconIsTemplate = false;
    QString formLabel1;
    QString formLabel2;
    QVariant formOption;
    QByteArray formData;
    QVariant formIcon;
    QVariant defaultValue;
    bool autoSave = false;
    bool canSaveWithoutKeyPath = false;
    bool shouldTriggerReload = false;
    bool saveLastStateToUserDefaults = false;
    qint32 dataType = 0;
    QVariant minValue;
    QVariant maxValue;
};

// One row of a configuration form: its field type, where its value lives, its labels and
// options, and the rules that hide, disable, load, check and save it. Items are always
// owned through PVLFormItemPtr: a group owns its children (formOptions) and a child
// reaches its group through a weak back reference.
class PVLFormItem : public PVLFormFieldProperties, public std::enable_shared_from_this<PVLFormItem>
{
public:
    // A fresh item: every object field empty, every flag off, dataType 0.
    static PVLFormItemPtr item();
    static PVLFormItemPtr separatorItem();
    static PVLFormItemPtr groupItem();
    // Converts a plug-in's field (recursively through its options); null for null.
    static PVLFormItemPtr formItemFromPluginFormItem(const PVLPluginFormItem* pluginItem);

    // The selective copy: type, id, key path, labels, options (shallow: the shared children
    // then name the copy as their parent), data, icon, default, bounds and the flags
    // autoSave, canSaveWithoutKeyPath, shouldTriggerReload, saveLastStateToUserDefaults.
    PVLFormItemPtr copy() const;

    // Besides the plain properties: where the value lives in the edited row, whether an
    // option item is selectable, the button's target and the rules.
    QString formFieldKeyPath;
    bool disabled = false;
    QPointer<QObject> target;
    QByteArray action; // a method of target, invoked by name
    PVLFormActionRule actionBlock;
    PVLFormHiddenRule isHiddenBlock;
    PVLFormItemSaveRule saveBlock;
    PVLFormDisabledRule isDisabledBlock;
    PVLFormItemLoadingRule loadingBlock;
    PVLFormBeforeChangeRule beforeChangeBlock;
    PVLFormAfterChangeRule afterChangeBlock;

    // Option elements are items (QVariant holding a PVLFormItemPtr) or plain values
    // (strings). Setting them makes this item the parent of every item element.
    const QVariantList& formOptions() const { return m_formOptions; }
    void setFormOptions(const QVariantList& options);
    // The item elements of formOptions, in order.
    QList<PVLFormItemPtr> childItems() const;

    PVLFormItemPtr parentItem() const { return m_parentItem.lock(); }
    bool isGroup() const;

    // An option element holding an item, and back.
    static QVariant option(const PVLFormItemPtr& item) { return QVariant::fromValue(item); }
    static PVLFormItemPtr itemFromOption(const QVariant& option);

protected:
    PVLFormItem() = default;

private:
    QVariantList m_formOptions;
    std::weak_ptr<PVLFormItem> m_parentItem;
};

// A configuration field as a plug-in bundle describes it: the properties the conversion
// reads, with the meanings of PVLFormItem's fields. Options are plug-in fields or plain
// strings.
struct PVLPluginFormItem : PVLFormFieldProperties
{
    struct Option
    {
        std::shared_ptr<PVLPluginFormItem> field; // set for a field
        QString text; // else a plain string
    };
    QList<Option> formOptions;
};
