/*
 * Moves values between stored rows and the fields of a configuration form. Loading takes one row
 * or several from the window's selection, gets a form description and fills m_current around an
 * evaluation of the visible items. An edit enters both m_current and m_changed, and one that can
 * be saved also sets PVLFormDidEdit, without which saveArray returns at once. Saving writes a
 * single row's reread values with m_changed laid over them, or just m_changed for several rows,
 * through key paths or save blocks, and then fills the form anew.
 */
#include "preferences/forms/PVLFormService.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/VariantTypes.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/forms/PVLFormConfigBase.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QLocale>

#include <cmath>

namespace {

const QString kTraitKey = QStringLiteral("trait");
constexpr qint64 kTriggerSnapAreaAction = 168;

QString uniqueIdentifierOf(const pvl::ManagedObject* row)
{
    return row ? row->valueForKey(QStringLiteral("uniqueIdentifier")).toString() : QString();
}

// Numeric attributes, Boolean included, take whatever isNumericValue accepts, while text, data and
// dates need exactly the matching Qt type. Nothing is converted, so a number stored in a String
// attribute does not fit and readKeyPath returns no value.
bool fitsAttribute(pvl::AttributeType type, const QVariant& v)
{
    switch (type) {
    case pvl::AttributeType::Integer:
    case pvl::AttributeType::Boolean:
    case pvl::AttributeType::Double:
    case pvl::AttributeType::Number:
        return pvl::isNumericValue(v);
    case pvl::AttributeType::String:
        return v.typeId() == QMetaType::QString;
    case pvl::AttributeType::Data:
        return v.typeId() == QMetaType::QByteArray;
    case pvl::AttributeType::Date:
        return v.typeId() == QMetaType::QDateTime;
    }
    return false;
}

// The object and attribute a key path ends in: to-one steps only. With createTrait, a
// path through "trait" inserts the row's missing Trait into the row's context first.
struct KeyPathTarget
{
    pvl::ManagedObject* owner = nullptr;
    QString key;
};

// Walks all parts but the last as relationships. For "trait.title" the loop runs once, steps from
// the row to its Trait and returns that object with the key "title"; a path without a dot returns
// the row itself.
KeyPathTarget resolveKeyPath(pvl::ManagedObject* row, const QString& keyPath, bool createTrait)
{
    if (!row || keyPath.isEmpty())
        return {};
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    pvl::ManagedObject* object = row;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int relationship = object->entity().relationshipIndex(parts[i]);
        if (relationship < 0 || object->entity().relationship(relationship).isToMany())
            return {};
        pvl::ManagedObject* next = object->toOne(relationship);
        // Only the first step from a row that is in a context may insert, because the new Trait
        // has to live in the same context as the row pointing to it.
        if (!next && createTrait && i == 0 && parts[0] == kTraitKey && object->managedObjectContext()) {
            next = object->managedObjectContext()->insertNewObject(QStringLiteral("Trait"));
            object->setToOne(relationship, next);
        }
        if (!next)
            return {};
        object = next;
    }
    return {object, parts.last()};
}

// The stored value at a key path as a form value. Relationships and values of another
// kind than their attribute's (left by imported presets) read as no value.
QVariant readKeyPath(pvl::ManagedObject* row, const QString& keyPath)
{
    // Passing false keeps reading free of side effects: a row without a Trait reads as no value
    // and gets none inserted.
    const KeyPathTarget t = resolveKeyPath(row, keyPath, false);
    if (!t.owner)
        return {};
    const int attribute = t.owner->entity().attributeIndex(t.key);
    if (attribute < 0)
        return {};
    const QVariant& v = t.owner->attributeValue(attribute);
    if (!v.isValid() || v.isNull() || !fitsAttribute(t.owner->entity().attribute(attribute).type, v))
        return {};
    return v;
}

// The loading (or save) rules of an item, then those of its enclosing groups, innermost
// first.
template <typename Fn> void forItemAndGroups(const PVLFormItemPtr& item, Fn&& fn)
{
    for (PVLFormItemPtr i = item; i; i = i->parentItem())
        fn(*i);
}

} // namespace

PVLFormService::PVLFormService()
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_saveObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(PVLPreferencesNotifications::kSaveFormIfNecessary),
                                               nullptr, [this](const pvl::Notification&) { saveIfNecessary(); }));
    liveServices().append(this);
}

PVLFormService::~PVLFormService()
{
    liveServices().removeOne(this);
    m_pendingLoad.cancel();
}

QList<PVLFormService*>& PVLFormService::liveServices()
{
    static QList<PVLFormService*> services;
    return services;
}

QList<PVLFormService*> PVLFormService::servicesEditing(const pvl::ManagedObject* row)
{
    QList<PVLFormService*> out;
    if (!row)
        return out;
    for (PVLFormService* s : liveServices())
        if (s->m_gesture == row && s->m_multi.isEmpty())
            out << s;
    return out;
}

// ---- Loading

void PVLFormService::loadFormForTrigger(pvl::ManagedObject* row, bool showActionConfig)
{
    pvl::ManagedObject* previous = m_gesture;
    m_uuid = uniqueIdentifierOf(row);
    m_isAction = showActionConfig;
    m_multi.clear();
    // Pending edits are written while m_gesture and m_currentForm still describe the old row;
    // assigning the new row first would put those edits into it.
    if (m_gesture) {
        save();
        m_gesture = nullptr;
    }
    m_gesture = row;
    finishLoading(PVLFormConfigBase::configForTrigger(row, showActionConfig), previous == row);
}

void PVLFormService::loadFormForMultiSelection(const QList<Gesture*>& rows, bool showActionConfig)
{
    m_uuid.clear();
    m_isAction = showActionConfig;
    m_gesture = nullptr;
    if (!m_multi.isEmpty()) {
        save();
        m_multi.clear();
    }
    m_multi = rows;
    finishLoading(PVLFormConfigBase::configForMultiSelection(rows, showActionConfig), false);
}

// m_visibleEvaluated is false until the first evaluation, so a first load with no form and no row
// still informs the pane instead of counting as unchanged. For several rows sameRow is false, and
// the values are filled again each time.
void PVLFormService::finishLoading(const PVLFormDescription& form, bool sameRow)
{
    // A builder that hands back the description shown already keeps the laid-out rows,
    // but only for the row they were loaded from: another row needs its own values.
    if (form == m_currentForm && m_visibleEvaluated && sameRow)
        return;
    m_currentForm = form;
    clearValues();
    reloadValues();
}

// PVLFormDidEdit lives in m_current and m_changed, so this also discards unsaved edits; a caller
// that wants them kept has to save first.
void PVLFormService::clearValues()
{
    m_current.clear();
    m_currentKeyPaths.clear();
    m_changed.clear();
    m_changedKeyPaths.clear();
}

void PVLFormService::loadConfigurationForCurrentSelectionForceReload(bool force)
{
    m_pendingLoad.cancel();
    // A forced request (after undo, redo or an appearance change) stays forced when a
    // plain one follows within the pause, so that its reload is not skipped.
    m_pendingForce = m_pendingForce || force;
    m_pendingLoad = pvl::clock().callAfter(kLoadDelay, [this] {
        // The flag is taken and reset before loading, so that a forced request made while the load
        // runs is not wiped out afterwards.
        const bool forced = m_pendingForce;
        m_pendingForce = false;
        PVLLog("NEWUI", "Loading Config Debounced");
        loadCurrentSelection(forced, true);
    });
}

void PVLFormService::forceReoadConfigurationForCurrentSelectionWithoutDebounce()
{
    // Without the cancel a waiting request would load the selection a second time, and a leftover
    // force flag would carry over to the next plain request.
    m_pendingLoad.cancel();
    m_pendingForce = false;
    loadCurrentSelection(true, false);
}

void PVLFormService::loadCurrentSelection(bool force, bool debounced)
{
    if (!m_window)
        return;
    const qint64 level = m_window->lastSelectedTableViewLevel();
    if (level == 0) {
        loadFormForTrigger(m_window->selectedApp(), false);
        return;
    }
    const bool actionLevel = level == 3;
    Gesture* selected = actionLevel ? m_window->selectedAction() : m_window->selectedOverallTrigger();
    const QString selectedUUID = uniqueIdentifierOf(selected);
    // Skips a plain request for the row already shown in the same role. An empty identifier never
    // matches, and loading several rows clears m_uuid, so going back from them to one row does
    // load.
    if (!force && !selectedUUID.isEmpty() && selectedUUID == m_uuid && m_isAction == actionLevel) {
        if (!actionLevel)
            PVLLog("FORM", "1NOT UPDATING ! UUID %1 == %2 editing action == %3", selectedUUID, m_uuid,
                   m_isAction ? 1 : 0);
        return;
    }
    const QList<Gesture*> several =
        actionLevel ? m_window->multiSelectedActions() : m_window->multiSelectedOverallTriggers();
    if (!several.isEmpty()) {
        PVLLog("FORM", QString::fromUtf8(actionLevel ? "MULTI SELECTED ACTIONS" : "FORM MULTI SELECTED TRIGGERS"));
        loadFormForMultiSelection(several, actionLevel);
        return;
    }
    PVLLog("FORM", QString::fromUtf8(debounced ? "1UUID %1 == %2 editing %3 == %4" : "2UUID %1 == %2 editing %3 == %4"),
           selectedUUID, m_uuid, actionLevel ? 1 : 0, m_isAction ? 1 : 0);
    loadFormForTrigger(selected, actionLevel);
}

void PVLFormService::reloadValues()
{
    reloadValuesForTrigger(m_gesture);
}

// Fills in two passes. The first covers the form's top-level items without descending into groups,
// so that visibility rules have their values to read; the second covers the flattened visible
// list, which is where children of groups get loaded. A loading block may therefore run twice for
// an item and must bear repetition.
void PVLFormService::reloadValuesForTrigger(pvl::ManagedObject* row)
{
    // Several rows have no common stored value, so nothing is read from them, even when saveArray
    // passes one in.
    if (!m_multi.isEmpty())
        row = nullptr;
    if (!m_currentForm) {
        evaluateFormVisibility();
        return;
    }
    // Keep the description alive while its rules run, even if one of them loads another.
    const PVLFormDescription form = m_currentForm;
    if (row && form->loadingBlock)
        form->loadingBlock(m_current, m_currentKeyPaths, row);
    for (const PVLFormItemPtr& item : form->items)
        loadItem(item, row);
    evaluateFormVisibility();
    const QList<PVLFormItemPtr> visible = m_visible;
    for (const PVLFormItemPtr& item : visible)
        loadItem(item, row);
}

// Later sources win: the remembered value comes first, then the key path's, then what the loading
// blocks set.
void PVLFormService::loadItem(const PVLFormItemPtr& item, pvl::ManagedObject* row)
{
    if (!item || item->formFieldID.isEmpty())
        return;
    if (item->saveLastStateToUserDefaults)
        applyRememberedValue(item);
    if (!item->formFieldKeyPath.isEmpty()) {
        const QVariant value = readKeyPath(row, item->formFieldKeyPath);
        // An item with a key path but no stored value stops here: its loading blocks do not run,
        // and an entry made earlier stays in m_current. With a null row this holds for each item
        // that has a key path.
        if (!value.isValid())
            return;
        m_currentKeyPaths.insert(item->formFieldID, item->formFieldKeyPath);
        m_current.insert(item->formFieldID, value);
    }
    runLoadingBlocks(item, row);
}

void PVLFormService::runLoadingBlocks(const PVLFormItemPtr& item, pvl::ManagedObject* row)
{
    forItemAndGroups(item, [&](PVLFormItem& i) {
        if (i.loadingBlock)
            i.loadingBlock(m_current, row);
    });
}

QVariant PVLFormService::valueAtKeyPath(pvl::ManagedObject* row, const QString& keyPath)
{
    return row ? readKeyPath(row, keyPath) : QVariant();
}

void PVLFormService::applyRememberedValue(const PVLFormItemPtr& item)
{
    // A value the key path gave wins over the remembered one, also when the rows are
    // evaluated again after an edit.
    if (!item->formFieldKeyPath.isEmpty() && m_currentKeyPaths.contains(item->formFieldID))
        return;
    QVariant remembered = pvl::UserDefaults::standard().objectForKey(item->formFieldID);
    // A remembered tab is the number of a tab; anything else stored there is ignored.
    if (item->formFieldType == PVLFormTypeTabs && !PVLFormIsNumber(remembered))
        remembered = QVariant();
    // Without a usable remembered value the entry is removed, so that one left from an earlier
    // load does not pass for it.
    if (remembered.isValid())
        m_current.insert(item->formFieldID, remembered);
    else
        m_current.remove(item->formFieldID);
}

void PVLFormService::evaluateFormVisibility()
{
    if (PVLFormPane* p = pane()) {
        if (m_current.value(PVLFormDidEdit).toBool())
            p->showSaveButtons();
        else
            p->hideSaveButtons();
    }
    QList<PVLFormItemPtr> visible;
    if (m_currentForm) {
        const PVLFormDescription form = m_currentForm;
        for (const PVLFormItemPtr& item : form->items)
            visible += itemsToAddForItem(item);
    }
    m_visible = visible;
    m_visibleEvaluated = true;
    // For several rows the pane gets just the edited values, as m_current describes none of them
    // in particular.
    if (PVLFormPane* p = pane())
        p->activeFormChanged(m_multi.isEmpty() ? &m_current : &m_changed);
}

// Flattens the tree in order: a group contributes its visible children and not itself, so a group
// of three with one hidden yields two items. A hidden group returns before its children are looked
// at.
QList<PVLFormItemPtr> PVLFormService::itemsToAddForItem(const PVLFormItemPtr& item)
{
    if (!item) {
        PVLLog("FORM", "Provided item was not a PVLFormItem");
        return {};
    }
    if (item->isHiddenBlock && item->isHiddenBlock(m_current, m_gesture))
        return {};
    if (item->isGroup()) {
        QList<PVLFormItemPtr> out;
        for (const PVLFormItemPtr& child : item->childItems())
            out += itemsToAddForItem(child);
        return out;
    }
    // Puts the remembered value in place before the following items are tested, so their hidden
    // rules already see it; this item's own rule ran before.
    if (item->saveLastStateToUserDefaults && !item->formFieldID.isEmpty())
        applyRememberedValue(item);
    return {item};
}

// ---- Edits

void PVLFormService::changeValueForFormElement(const PVLFormItemPtr& item, const QVariant& newValue)
{
    if (!item)
        return;
    // A cleared field stays in the dictionaries as the null object, because a missing entry would
    // mean "not edited" and the stored value would survive the save.
    const QVariant value = newValue.isValid() ? newValue : PVLFormNullObject();
    if (item->beforeChangeBlock)
        item->beforeChangeBlock(m_changed, m_current, m_gesture, this, value);
    const QString& id = item->formFieldID;
    if (!id.isEmpty()) {
        if (item->saveLastStateToUserDefaults) {
            // The defaults cannot hold the null object: a cleared value forgets the
            // remembered one.
            if (PVLFormIsNullObject(value))
                pvl::UserDefaults::standard().removeObjectForKey(id);
            else
                pvl::UserDefaults::standard().setObject(id, value);
        }
        m_current.insert(id, value);
        m_changed.insert(id, value);
        const bool hasKeyPath = !item->formFieldKeyPath.isEmpty();
        // An item with neither property does not make the form savable by itself. Its value is
        // still in m_changed and goes along when another edit is saved.
        if (hasKeyPath || item->canSaveWithoutKeyPath) {
            m_current.insert(PVLFormDidEdit, true);
            m_changed.insert(PVLFormDidEdit, true);
            if (PVLFormPane* p = pane())
                p->showSaveButtons();
            if (hasKeyPath) {
                m_currentKeyPaths.insert(id, item->formFieldKeyPath);
                m_changedKeyPaths.insert(id, item->formFieldKeyPath);
            }
        }
    } else {
        PVLLog("FORM", "Writable Element Without ID %1", item->formFieldType);
    }
    if (item->afterChangeBlock)
        item->afterChangeBlock(m_current, m_gesture, this);
    // save rebuilds m_current from the row, so what afterChangeBlock puts only there is lost
    // unless loading produces it again; a value meant to be stored belongs in m_changed.
    if (item->autoSave)
        save();
    if (item->shouldTriggerReload)
        evaluateFormVisibility();
}

// ---- Saving

bool PVLFormService::save()
{
    if (!m_multi.isEmpty())
        return saveArray(pvl::asManagedObjects(m_multi));
    if (m_gesture)
        return saveArray({m_gesture});
    return false;
}

bool PVLFormService::saveIfNecessary()
{
    if (!m_gesture && m_multi.isEmpty())
        return false;
    return save();
}

// Rounds to two digits, then strips: 3600 becomes "3600.00", loses the two zeros after the point
// and then the point; 0.5 becomes "0.50" and then "0.5".
QString PVLFormService::formattedValue(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // The C locale never groups digits, so the text reads back as the same number in
    // every locale.
    QString text = QLocale::c().toString(value, 'f', 2);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A small negative number such as -0.001 rounds to "-0.00" and is stripped to "-0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QVariant PVLFormService::numberFromText(const QString& text)
{
    bool ok = false;
    const double d = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok ? QVariant(d) : QVariant();
}

bool PVLFormService::writeValue(pvl::ManagedObject* row, const QString& fieldID, const QString& keyPath,
                                const QVariant& value)
{
    // A plain prefix test is enough, as resolveKeyPath inserts a Trait only when the whole first
    // part equals kTraitKey.
    const bool createTrait = keyPath.startsWith(kTraitKey);
    const KeyPathTarget t = resolveKeyPath(row, keyPath, createTrait);
    if (t.owner) {
        QVariant v = PVLFormIsNullObject(value) ? QVariant() : value;
        // A number for a text attribute is written as the form shows numbers.
        const int attribute = t.owner->entity().attributeIndex(t.key);
        if (attribute >= 0 && t.owner->entity().attribute(attribute).type == pvl::AttributeType::String &&
            pvl::isNumericValue(v))
            v = formattedValue(v.toDouble());
        if (t.owner->setValueForKey(t.key, v))
            return true;
        // One more try after the number/text conversion.
        QVariant converted;
        if (pvl::isNumericValue(v))
            converted = formattedValue(v.toDouble());
        else if (v.typeId() == QMetaType::QString)
            converted = numberFromText(v.toString());
        if (t.owner->setValueForKey(t.key, converted))
            return true;
    }
    PVLLog("FORM", "could not save %1 for %2, keypath: %3", value.toString(), fieldID, keyPath);
    return false;
}

bool PVLFormService::saveArray(const QList<pvl::ManagedObject*>& rows)
{
    if (!m_current.contains(PVLFormDidEdit))
        return false;
    // Comes before the dictionaries are rebuilt, so an edit that a cell still delivers at this
    // point reaches m_changed and is saved with the rest.
    if (m_window)
        m_window->endEditing();
    m_current.remove(PVLFormDidEdit);
    const PVLFormDescription form = m_currentForm;
    bool allWritten = true;
    for (pvl::ManagedObject* row : rows) {
        if (!row || row->isDeleted())
            continue;
        m_current.clear();
        m_currentKeyPaths.clear();
        reloadValuesForTrigger(row);
        // A single row is written in full, its loaded values with the edits laid over them. With
        // several rows only the edits are written, so changing one field in three rows leaves
        // their other fields as they differ.
        PVLFormValues toSave = rows.size() == 1 ? m_current : PVLFormValues();
        toSave.insert(m_changed);
        PVLFormValues keyPaths = rows.size() == 1 ? m_currentKeyPaths : PVLFormValues();
        keyPaths.insert(m_changedKeyPaths);
        if (form && form->saveBlock)
            form->saveBlock(toSave, row);
        // A copy of the keys, because save blocks may add or remove entries; one added during the
        // loop is not visited.
        const QStringList keys = toSave.keys();
        for (const QString& key : keys) {
            if (!toSave.contains(key))
                continue; // removed by a save rule that ran before
            const QVariant value = toSave.value(key);
            const QString keyPath = keyPaths.value(key).toString();
            if (!keyPath.isEmpty()) {
                PVLLog("FORM", "saving %1 for %2, keypath: %3", value.toString(), key, keyPath);
                // writeValue stands left of && so that it runs for the remaining fields even after
                // one has failed.
                allWritten = writeValue(row, key, keyPath, value) && allWritten;
            } else if (PVLFormItemPtr item = formItemWithID(key)) {
                // formItemWithID searches the visible items, so a value without a key path reaches
                // its item's save blocks only while that item is visible.
                forItemAndGroups(item, [&](PVLFormItem& i) {
                    if (i.saveBlock)
                        i.saveBlock(toSave, row);
                });
            }
        }
    }
    if (m_window)
        m_window->saveStore();
    clearValues();
    reloadValues();
    if (m_window)
        m_window->updateSelectedCells();
    return allWritten;
}

PVLFormItemPtr PVLFormService::formItemWithID(const QString& fieldID) const
{
    for (const PVLFormItemPtr& item : m_visible)
        if (item->formFieldID == fieldID)
            return item;
    return nullptr;
}

void PVLFormService::reset()
{
    // Ending the edit first lets a value still being typed arrive before the clearing; afterwards
    // it would count as a new edit.
    if (m_window)
        m_window->endEditing();
    clearValues();
    evaluateFormVisibility();
    reloadValues();
    if (PVLFormPane* p = pane())
        p->activeFormChanged(nullptr);
}

// m_changed is left alone, so edits not yet saved are still there for the next save.
void PVLFormService::genericDidEnd()
{
    evaluateFormVisibility();
    reloadValues();
    // m_alive dies with the service; once lock fails, the && keeps the callback from touching
    // this.
    std::weak_ptr<int> alive = m_alive;
    pvl::clock().callAfter(0, [this, alive] {
        if (alive.lock() && m_window)
            m_window->updateSelectedCells();
    });
}

// Writes straight into the row, past m_changed and PVLFormDidEdit, so no save from the form is
// needed; genericDidEnd then reads the new values back into the fields.
void PVLFormService::saveSelectedDragPoint(pvl::ManagedObject* dragPoint)
{
    if (!m_gesture || !dragPoint)
        return;
    m_gesture->setValueForKey(QStringLiteral("launchPath"), dragPoint->valueForKey(QStringLiteral("uuid")));
    m_gesture->setValueForKey(QStringLiteral("additionalString"),
                              dragPoint->valueForKey(QStringLiteral("previewFrame")));
    m_gesture->setValueForKey(QStringLiteral("action"), kTriggerSnapAreaAction);
    if (m_window) {
        m_window->checkActivatedGesturesForCurrentApp();
        m_window->saveStore();
    }
    genericDidEnd();
}
