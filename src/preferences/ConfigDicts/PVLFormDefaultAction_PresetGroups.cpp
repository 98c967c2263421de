// The action form's groups that choose something outside the action row: the presets an
// action toggles (258) or switches to (139), chosen in their sheets, and the snap area an
// action fires (168), picked on the displays by the snap-area controller.

#include "preferences/ConfigDicts/PVLFormDefaultAction.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLActionSettingsCodecs.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ObjectContext.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/forms/PVLFormService.h"
#include "windows/VXSnapAreaSelection.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;

// The groups here only start a choice and show its result; none of them has a save block. The two
// preset groups open a sheet and build their summary from the JSON entries in launchPath, looking
// up the current preset names at each load. The snap-area group hands the form service to a
// picker, which reports back through a callback.
const QString kLaunchPath = QStringLiteral("launchPath");
const QString kPreset = QStringLiteral("preset");
const QString kCurrentPreset = QStringLiteral("currentPreset");
const QString kSnapArea = QStringLiteral("snapArea");

// The names of the stored presets by identifier.
QHash<QString, QString> presetNames(pvl::ManagedObject* row)
{
    // Without a row or a context the result is empty, and the summaries then show their headings
    // with no names.
    QHash<QString, QString> names;
    pvl::ObjectContext* context = row ? row->managedObjectContext() : nullptr;
    if (!context)
        return names;
    // Fetched at each call, so a renamed preset appears under its present name. If two presets
    // shared an identifier, the later one would win.
    for (Preset* preset : context->fetch<Preset>(pvl::FetchRequest(Preset::entityName())))
        names.insert(preset->uniqueIdentifier(), preset->name());
    return names;
}

// The names of the entries with the value, each followed by ",\n"; an identifier that no
// stored preset carries is left out.
QString listOf(const QList<std::pair<QString, qint64>>& entries, const QHash<QString, QString>& names,
               bool (*marked)(qint64))
{
    // The test is a plain function pointer, so the lambdas passed in cannot capture anything. With
    // the entries a=1 and b=0 and a named "Mail", a test for nonzero gives "Mail,\n". The order is
    // that of the entries.
    QString list;
    for (const auto& [identifier, value] : entries)
        if (marked(value) && names.contains(identifier))
            list += names.value(identifier) + QStringLiteral(",\n");
    return list;
}

// Display only: the row has a loading block but no key path and no save block, so its text is not
// written to the action by this item.
PVLFormItemPtr summary(const QString& id, PVLFormItemLoadingRule loading)
{
    PVLFormItemPtr s = item(PVLFormTypeTitleField, id);
    s->loadingBlock = std::move(loading);
    return s;
}

void loadToggleList(PVLFormValues& values, pvl::ManagedObject* row)
{
    const QString json = row ? row->valueForKey(kLaunchPath).toString() : QString();
    // With nothing stored the summary is not set at all, so not even the heading appears. An empty
    // stored text does go on to the heading.
    if (json.isNull())
        return;
    const auto entries = PVLPresetChoice::entries(json);
    values.insert(kCurrentPreset,
                  localizedString("Toggle Presets:") + QStringLiteral("\n") +
                      listOf(entries, presetNames(row), [](qint64 v) { return v != 0; }));
}

void loadSwitchList(PVLFormValues& values, pvl::ManagedObject* row)
{
    const QString json = row ? row->valueForKey(kLaunchPath).toString() : QString();
    if (json.isNull())
        return;
    const auto entries = PVLPresetChoice::entries(json);
    const QHash<QString, QString> names = presetNames(row);
    // A master preset that is no longer stored leaves its line blank. The additional presets need
    // a value of exactly 1, whereas the toggle list accepts any nonzero value.
    values.insert(kCurrentPreset,
                  localizedString("Activate Master Preset:") + QStringLiteral("\n") +
                      names.value(PVLPresetChoice::masterIdentifier(entries)) + QStringLiteral("\n\n") +
                      localizedString("Additional Enabled Presets:") + QStringLiteral("\n") +
                      listOf(entries, names, [](qint64 v) { return v == 1; }));
}

// Asks the snap-area controller to let the user pick an area; the pick goes to the form
// service that asked, while it still edits the row.
QVariant pickSnapArea(PVLFormService* service, pvl::ManagedObject* row)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    // A missing delegate, a missing controller and a controller of another type all end up as null
    // here and are handled by the one branch below.
    auto* picker = delegate ? dynamic_cast<VXSnapAreaSelection*>(delegate->dragPointWC()) : nullptr;
    if (!picker) {
        PVLLog("FORM", "no snap-area controller (snap areas are off); nothing to pick from");
        return QStringLiteral("changed");
    }
    // The pick may come after the form has moved on. The service pointer is first looked up among
    // the services still editing the row, and used only if it is found. A null area changes
    // nothing.
    picker->selectSnapArea([service, row](pvl::ManagedObject* area) {
        if (area && PVLFormService::servicesEditing(row).contains(service))
            service->saveSelectedDragPoint(area);
    });
    // This is the button's own value, not the picked area, which arrives only through the callback
    // above. The same text is returned when there is no picker.
    return QStringLiteral("changed");
}

} // namespace

PVLFormItemPtr PVLFormDefaultAction::togglePresetAction()
{
    // The button and the summary use different ids, so the text that the loading block writes does
    // not replace the button's value.
    return actionGroup(
        {258},
        {titleRow(localizedString("Select Preset To Toggle:")),
         sheetButton(kPreset, localizedString("Select Preset To Toggle"), QStringLiteral("PVLTogglePresetWC")),
         summary(kCurrentPreset, loadToggleList)});
}

PVLFormItemPtr PVLFormDefaultAction::switchToPresetAndEnablePresets()
{
    return actionGroup({139},
                       {titleRow(localizedString("Select Presets:")),
                        sheetButton(kPreset, localizedString("Select Presets to Activate"),
                                    QStringLiteral("PVLPresetSelectorWindowController")),
                        summary(kCurrentPreset, loadSwitchList)});
}

PVLFormItemPtr PVLFormDefaultAction::triggerSnapAreaAction()
{
    // The button has no key path and no save block. What it returns stays a form value under its
    // id, and the area itself is stored through saveSelectedDragPoint.
    PVLFormItemPtr button = item(PVLFormTypeButton, kPreset, {}, localizedString("Select Snap Area"));
    button->canSaveWithoutKeyPath = true;
    button->autoSave = true;
    button->actionBlock = pickSnapArea;
    return actionGroup({168},
                       {titleRow(localizedString("Select Snap Area:")), button,
                        summary(kSnapArea, [](PVLFormValues& values, pvl::ManagedObject* row) {
                            // The name is looked up from the gesture itself and not from a stored
                            // text. A row of another type leaves the summary unset.
                            if (auto* gesture = dynamic_cast<Gesture*>(row))
                                values.insert(kSnapArea, pvl::PVLData::actionNameForGesture(gesture));
                        })});
}
