/*
 * Describes the settings form of an app or activation group and moves its values to and from the
 * model. configForTrigger builds the header and the items and attaches loadForm and saveForm,
 * which both walk the kSwitches table, so a switch added there is shown, loaded and saved. The
 * values live in settings objects, told apart by the activation state of their preset. Loading
 * prefers the master preset's object and falls back to an additional preset's; saving writes to
 * the master's alone and creates it if needed.
 */
#include "preferences/ConfigDicts/PVLFormConfigApp.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLImageHelpers.h"
#include "dispatch/conditions/PVLVariableConditionBuilder.h"
#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLFormat.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/AppResolver.h"
#include "platform/store/ObjectContext.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/forms/PVLUntrustedImage.h"

#include <QApplication>
#include <QStyle>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

// The processMatchMode() that marks an APP row as a conditional activation group.
constexpr qint64 kActivationGroup = 3;
// This value and the next are compared with Preset::activated() to choose a settings object.
constexpr qint64 kMasterPreset = 2;
constexpr qint64 kAdditionalPreset = 1;
constexpr int kNetworkIconSide = 64;
const QString kGlobalName = QStringLiteral("Global");
const QString kAutoInvertIcon = QStringLiteral("autoInvertIcon");
const QString kTouchBarBehavior = QStringLiteral("TouchBarBehavior");

// The switches of the settings object: form value, getter and setter.
struct Switch
{
    // The id is the key in the form's values; it must be unique in the table, or two switches
    // would overwrite each other.
    const char* id;
    const char* label;
    bool (AppSpecificSettings::*get)() const;
    void (AppSpecificSettings::*set)(std::optional<bool>);
};
const Switch kSwitches[] = {
    {"DisableSFScrolling", "Disable Single Finger Scrolling (Magic Mouse)", &AppSpecificSettings::disableSFScrolling,
     &AppSpecificSettings::setDisableSFScrolling},
    {"DisableSFHorizontalScrolling", "Disable Horizontal Scrolling (Magic Mouse)",
     &AppSpecificSettings::disableSFHorizontalScrolling, &AppSpecificSettings::setDisableSFHorizontalScrolling},
    {"DisableWindowSnapping", "Disable Window Snapping", &AppSpecificSettings::disableWindowSnapping,
     &AppSpecificSettings::setDisableWindowSnapping},
    {"DisablePVL", "Disable Pivolan completely", &AppSpecificSettings::disablePVL, &AppSpecificSettings::setDisablePVL},
    {"DisableClipboardManager", "Disable Clipboard Manager", &AppSpecificSettings::disableClipboardManager,
     &AppSpecificSettings::setDisableClipboardManager},
    {"ShortcutCompatibility", "Shortcut Sending Compatibility Mode", &AppSpecificSettings::oldShortcutSending,
     &AppSpecificSettings::setOldShortcutSending},
};

// The position is the stored touchBarMode: index 3 is "Show App Default Touch Bar". New entries
// belong at the end, since inserting one would change the meaning of modes already saved.
const char* const kTouchBarBehaviours[] = {
    "Default (No Special Handling)",
    "Show Pivolan Touch Bar \u2022\u2022 SHOW Control Strip",
    "Show Pivolan Touch Bar \u2022\u2022 HIDE Control Strip",
    "Show App Default Touch Bar",
    "Show App Default Touch Bar \u2022\u2022 Hide Control Strip in case PVL bar is activated.",
};

bool isActivationGroup(const pvl::ManagedObject* row)
{
    // The cast gives null for a null row as well as for one that is not an APP; both count as no
    // group.
    const auto* app = dynamic_cast<const APP*>(row);
    return app && app->processMatchMode() == kActivationGroup;
}

PVLFormItemPtr groupOnly(PVLFormItemPtr i)
{
    // The rule looks at the row it is handed when it is evaluated, not at the one the form was
    // built for.
    i->isHiddenBlock = [](const PVLFormValues&, pvl::ManagedObject* row) { return !isActivationGroup(row); };
    return i;
}

PVLFormItemPtr checkbox(const QString& id, const QString& label)
{
    PVLFormItemPtr c = item(PVLFormTypeCheckbox, id, {}, label);
    // These boxes have no key path. Their values reach the model only through loadForm and
    // saveForm, which find them by id.
    c->canSaveWithoutKeyPath = true;
    return c;
}

QVariant editConditions(PVLFormService* service, pvl::ManagedObject* row)
{
    auto* app = dynamic_cast<APP*>(row);
    if (!app || !service)
        return QStringLiteral("changed");
    // The editor saves the group itself; the button has no field id, so its value is
    // dropped.
    return openDialog(new PVLVariableConditionBuilder(app), service);
}

void loadForm(PVLFormValues& current, PVLFormValues&, pvl::ManagedObject* row)
{
    // The second set of values is left untouched, and so is the first when the row is not an APP.
    const auto* app = dynamic_cast<const APP*>(row);
    if (!app)
        return;
    // What the fallback shows is not tied to the additional preset afterwards: saving the form
    // writes the shown values into the master preset's settings.
    const AppSpecificSettings* settings = PVLFormConfigApp::settingsWithActivation(app, kMasterPreset);
    if (!settings)
        settings = PVLFormConfigApp::settingsWithActivation(app, kAdditionalPreset);
    // This flag belongs to the app itself, so it is loaded even where no settings object exists.
    // The switches then show false and the Touch Bar mode 0.
    current.insert(kAutoInvertIcon, app->autoInvertIcon());
    for (const Switch& s : kSwitches)
        current.insert(QLatin1String(s.id), settings ? (settings->*s.get)() : false);
    current.insert(kTouchBarBehavior, settings ? settings->touchBarMode() : 0);
}

void saveForm(PVLFormValues& values, pvl::ManagedObject* row)
{
    auto* app = dynamic_cast<APP*>(row);
    if (!app)
        return;
    // Stored before the settings are looked up, so it is kept even when no settings object can be
    // made.
    app->setAutoInvertIcon(isTrue(values.value(kAutoInvertIcon)));
    AppSpecificSettings* settings = PVLFormConfigApp::settingsWithActivation(app, kMasterPreset);
    if (!settings) {
        PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
        Preset* master = delegate ? delegate->masterPreset() : nullptr;
        pvl::ObjectContext* context = app->managedObjectContext();
        // Both are needed: the context to create the object and the preset to bind it to. Without
        // the binding settingsWithActivation() would skip the object at the next load, and another
        // would be inserted on the next save.
        if (master && context) {
            settings = context->insert<AppSpecificSettings>();
            settings->setBelongsToPreset(master);
            app->addSpecificAppSettingsObject(settings);
        } else {
            // Settings bound to no preset would count for none and linger in the store.
            PVLLog("FORM", "no master preset: the settings of %1 are not saved", app->name());
        }
    }
    if (settings) {
        for (const Switch& s : kSwitches)
            (settings->*s.set)(isTrue(values.value(QLatin1String(s.id))));
        settings->setTouchBarMode(storedValue(values.value(kTouchBarBehavior)).toLongLong());
    }
    // Posted even if the settings could not be saved, because the icon flag on the app may have
    // changed.
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kReloadApps));
}

// A null app gives an empty name and the heading for ordinary apps. The group's items are added in
// either case and hidden by their rule, so the list has the same items for any row.
QList<PVLFormItemPtr> appItems(const APP* app)
{
    const QString name = PVLFormConfigApp::displayName(app);
    const bool group = app && app->processMatchMode() == kActivationGroup;
    QList<PVLFormItemPtr> items;
    items << titleRow(
        pvl::fillFormat(localizedString(group ? "For Conditional Activation Group %@:" : "For %@:"), {name}));

    PVLFormItemPtr conditions = item(PVLFormTypeButton, {}, {}, localizedString("Edit Conditions For Group"));
    conditions->actionBlock = editConditions;
    items << groupOnly(conditions);
    items << groupOnly(checkbox(kAutoInvertIcon, localizedString("Auto-Invert Activation Group Icon Color")));
    // The separator is hidden along with the two items above it; otherwise ordinary apps would
    // begin with a stray line.
    items << groupOnly(PVLFormItem::separatorItem());
    for (const Switch& s : kSwitches)
        items << checkbox(QLatin1String(s.id), localizedString(s.label));
    items << item(PVLFormTypeSeparator);
    items << titleRow(
        pvl::fillFormat(QStringLiteral("%@ (%@)"), {localizedString("Touch Bar Configuration For: "), name}));

    PVLFormItemPtr behaviour = item(PVLFormTypePopupButton, kTouchBarBehavior, {}, QString(""));
    behaviour->canSaveWithoutKeyPath = true;
    QList<Choice> choices;
    // The choice's value is the array index, which loadForm and saveForm exchange with
    // touchBarMode().
    for (int mode = 0; mode < int(std::size(kTouchBarBehaviours)); ++mode)
        choices << Choice{mode, localizedString(kTouchBarBehaviours[mode])};
    setChoices(behaviour, choices);
    items << behaviour;
    return items;
}

} // namespace

QString PVLFormConfigApp::displayName(const APP* app)
{
    if (!app)
        return {};
    // The global row is recognised here by its stored name, while iconForApp() goes by the bundle
    // identifier.
    return app->name() == kGlobalName ? localizedString("All Apps") : app->name();
}

QImage PVLFormConfigApp::iconForApp(const APP* app)
{
    if (!app)
        return {};
    if (app->bundleIdentifier() == APP::globalBundleIdentifier()) {
        // Styles exist only with a QApplication; under a plain core or GUI application the cast
        // gives null and the icon stays empty.
        auto* gui = qobject_cast<QApplication*>(QCoreApplication::instance());
        return gui ? gui->style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(kNetworkIconSide).toImage() : QImage();
    }
    // A group's icon may come from a preset: decoded within the bounds for outside pictures.
    if (app->processMatchMode() == kActivationGroup)
        return PVLUntrustedImage::fromData(app->iconData());
    // Tested after the group case, so that a group without a bundle identifier still gets its own
    // icon.
    if (app->bundleIdentifier().isEmpty())
        return {};
    return PVLImageHelpers::iconWithBundleIdentifier(app->bundleIdentifier());
}

AppSpecificSettings* PVLFormConfigApp::settingsWithActivation(const APP* app, qint64 activated)
{
    AppSpecificSettings* first = nullptr;
    if (!app)
        return first;
    // Store order: the object id, never reused, grows with each insertion.
    for (AppSpecificSettings* s : app->specificAppSettings()) {
        // Settings without a preset are skipped. If objects 12 and 7 both match, 7 is returned,
        // whatever order the app lists them in.
        const Preset* preset = s->belongsToPreset();
        if (preset && preset->activated() == activated && (!first || s->objectID() < first->objectID()))
            first = s;
    }
    return first;
}

bool PVLFormConfigApp::saveTransformWithValues(const PVLFormValues&, pvl::ManagedObject*)
{
    // Neither argument is used and nothing is stored here; the values are written by saveForm, the
    // form's save block.
    return false;
}

PVLFormDescription PVLFormConfigApp::configForTrigger(pvl::ManagedObject* row, bool)
{
    // A row that is not an APP still gets a form: the app name is empty, the icon is the question
    // mark and the switches are listed.
    const auto* app = dynamic_cast<const APP*>(row);
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(
        PVLFormTypeTitleField,
        pvl::fillFormat(QStringLiteral("%@\n(%@)"),
                        {app ? pvl::AppResolver::shownName(app->bundleIdentifier(), app->name()) : QString(),
                         localizedString("App Specific Settings")}));
    form->header.insert(
        PVLFormTypeDetailTitleField,
        localizedString("Advanced options to override specific PVL functionality for the selected app."));
    const QImage icon = iconForApp(app);
    // A null image, as for an app with no bundle identifier, is replaced by the question mark.
    form->header.insert(PVLFormTypeImagePicker,
                        icon.isNull() ? PVLFormImage(kQuestionMark, false) : PVLFormImage(icon));
    form->items = appItems(app);
    form->loadingBlock = loadForm;
    form->saveBlock = saveForm;
    return form;
}
