#pragma once

#include "preferences/forms/PVLFormDictionary.h"
#include "preferences/forms/PVLFormItem.h"

#include <QList>
#include <QString>

#include <functional>

class PVLFormService;
class PVLRootPreferencesWC;

// The Touch Bar form's form-level save rule and its item-type selector's before-change
// rule. The save rule turns the flat form values into the trigger's attributes, its
// trait, the weather widget's icon file and the item's settings object (JSON in the
// trait), then has the bar rebuilt; the type rule seeds a newly chosen type's defaults
// into the pending values and has the lists refreshed when an item becomes or stops
// being a group. Both are plain functions: nothing is captured.
class PVLFormTouchBarSaveBlock
{
public:
    static constexpr double kListRefreshDelay = 0.1;

    // What a value must be to be taken; another kind is skipped (a null object counts
    // as present and clears).
    enum class Kind
    {
        Any,
        Number,
        String,
        Data,
        Map
    };

    // A form field copied into a settings key (tables J and the per-type lists).
    struct JsonRow
    {
        const char* fieldID;
        const QString& key;
        Kind kind = Kind::Any;
    };
    // The per-type settings rows: the rows apply when the item's type is one of types.
    struct TypeRows
    {
        QList<qint64> types;
        QList<JsonRow> rows;
    };
    // Table J: copied for every type when present (the rows with rules of their own are
    // written by the rule itself).
    static const QList<JsonRow>& commonRows();
    static const QList<TypeRows>& typeRows();
    // The defaults a newly chosen type seeds into the changed values.
    static PVLFormValues seedsForType(qint64 type);

    // Returns true when the trigger was saved, false without one.
    static bool save(PVLFormValues& values, pvl::ManagedObject* trigger);
    // Returns true when the new type differs from the trigger's.
    static bool changeType(PVLFormValues& changed, PVLFormValues& current, pvl::ManagedObject* trigger,
                           PVLFormService* service, const QVariant& newValue);

    static PVLFormSaveRule saveBlock();
    static PVLFormBeforeChangeRule beforeChangeTriggerTypeBlock();

    // The list refreshes of the preferences window that hosts the form (its level-3
    // list, its outline), given that window (null when the form service has none or it
    // closed). Tests install their own.
    struct ListRefresh
    {
        std::function<void(PVLRootPreferencesWC*)> reloadLevel3;
        std::function<void(PVLRootPreferencesWC*)> refreshOutline;
    };
    static ListRefresh& listRefresh();
    static ListRefresh defaultListRefresh();
};
