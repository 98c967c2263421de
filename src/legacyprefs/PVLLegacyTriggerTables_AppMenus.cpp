/*
 * Fills the pop-up menus of the app list, the trackpad table and the add-app button, and carries
 * out what their items do. Each fill first settles which app or trigger row the menu is about,
 * then builds items whose handlers capture that row. The per-app switches show the settings row
 * picked by currentSettingsRow, and their changes go through settingsRowForWriting, which may
 * insert a new row. Copy remembers the app in m_copiedApp besides writing JSON to the clipboard.
 * Paste reads that remembered app's rows, not the clipboard, so it does nothing until a copy has
 * been made.
 */
#include "legacyprefs/PVLLegacyTriggerTables.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLSwitchObserver.h"
#include "legacyprefs/PVLLegacySheetDispatch.h"
#include "legacyprefs/PVLLegacyTriggerCopy.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/WindowController.h"
#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/Desktop.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLAppListVC.h"
#include "presets/PVLJSONExporter.h"
#include "presets/PVLOrderedJson.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>

#include <algorithm>

namespace {

// Values of a preset's activated(). Settings rows whose preset has another value, or that have no
// preset, are passed over when the menu looks for the row to show.
constexpr qint64 kMasterActivation = 2;
constexpr qint64 kAdditionalActivation = 1;
constexpr qint64 kActivationGroupMode = 3;

// One checkable per-app switch. The getter and setter are member pointers, so one loop and
// toggleSwitch can serve every setting.
struct SwitchItem
{
    // The item's index in the finished menu, where copy, paste and the activation group take 0 to
    // 2. Positions missing from the table become separators, except 11, which holds the Touch Bar
    // submenu.
    int position;
    const char* title; // with the app's name for "%@"
    PVLLegacyTriggerTables::SettingsFlagGetter get;
    PVLLegacyTriggerTables::SettingsFlag set;
};
const SwitchItem kSwitchItems[] = {
    {3, "Disable window title observation", &AppSpecificSettings::disableAXObserver,
     &AppSpecificSettings::setDisableAXObserver},
    {5, "Disable single finger scrolling (Magic Mouse) for '%@'", &AppSpecificSettings::disableSFScrolling,
     &AppSpecificSettings::setDisableSFScrolling},
    {6, "Disable horizontal single finger scrolling for '%@' (override by pressing FN)",
     &AppSpecificSettings::disableSFHorizontalScrolling, &AppSpecificSettings::setDisableSFHorizontalScrolling},
    {7, "Disable window snapping for '%@'", &AppSpecificSettings::disableWindowSnapping,
     &AppSpecificSettings::setDisableWindowSnapping},
    {8, "Disable PVL completely for '%@'", &AppSpecificSettings::disablePVL, &AppSpecificSettings::setDisablePVL},
    {9, "Compatibility mode for shortcut sending in '%@'", &AppSpecificSettings::oldShortcutSending,
     &AppSpecificSettings::setOldShortcutSending},
};
// The trackpads a trackpad trigger can require, by trigger class.
struct TrackpadType
{
    const char* title;
    // Compared with the row's isTouchpad() and written back through setIsTouchpad(), which
    // therefore holds a class number and not a yes or no.
    qint64 triggerClass;
};
const TrackpadType kTrackpadTypes[] = {
    {"All Supported Trackpads", 1}, {"Built-In Trackpad Only", 4},       {"Magic Trackpad 1 Only", 5},
    {"Magic Trackpad 2 Only", -20}, {"Other Trackpads/Tablets Only", 6},
};
// The index is the mode that gets stored: choosing "Show App Touch Bar" writes 2. The order must
// stay as it is, and the loop that builds the submenu counts to five.
const char* const kTouchBarModes[] = {"Default", "Show Pivolan Touch Bar", "Show App Touch Bar", "Hide Touch Bar",
                                      "Show Global Pivolan Touch Bar"};

} // namespace

AppSpecificSettings* PVLLegacyTriggerTables::currentSettingsRow(const APP* app)
{
    if (!app)
        return nullptr;
    AppSpecificSettings* master = nullptr;
    AppSpecificSettings* additional = nullptr;
    for (AppSpecificSettings* row : app->specificAppSettings()) {
        const Preset* preset = row->belongsToPreset();
        const qint64 activated = preset ? preset->activated() : 0;
        if (activated == kMasterActivation)
            master = row;
        else if (activated == kAdditionalActivation)
            additional = row;
    }
    // An additional preset's row is returned only when the app has no master row, so a write that
    // replaces it with a new master row does not double an existing one.
    return master ? master : additional;
}

AppSpecificSettings* PVLLegacyTriggerTables::settingsRowForWriting(AppSpecificSettings* row)
{
    // Switches are written into the master preset's row; another preset's row is never
    // changed.
    const Preset* preset = row ? row->belongsToPreset() : nullptr;
    // A live row of the master preset (activated 2) is returned as it is, and so is one without a
    // preset. A null or deleted row, or one whose preset has activated 1, leads to a new row
    // below.
    if (row && !row->isDeleted() && !(preset && preset->activated() == kAdditionalActivation))
        return row;
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    APP* app = m_window.pvlAppController()->selectedApp();
    pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
    // Without a context or a selected app there is nowhere to put a new row; callers take null as
    // "change nothing".
    if (!context || !app)
        return nullptr;
    auto* fresh = context->insert<AppSpecificSettings>();
    fresh->setBelongsToPreset(d->masterPreset());
    app->addSpecificAppSettingsObject(fresh);
    return fresh;
}

void PVLLegacyTriggerTables::toggleSwitch(AppSpecificSettings* row, SettingsFlagGetter get, SettingsFlag set)
{
    if (AppSpecificSettings* target = settingsRowForWriting(row))
        (target->*set)(!(target->*get)());
}

void PVLLegacyTriggerTables::setTouchBarMode(AppSpecificSettings* row, qint64 mode)
{
    if (AppSpecificSettings* target = settingsRowForWriting(row))
        target->setTouchBarMode(mode);
}

void PVLLegacyTriggerTables::fillAppListMenu(QMenu* menu, int clickedRow)
{
    if (!menu)
        return;
    PVLPreferencesAppsController* apps = m_window.pvlAppController();
    // The selection has to move before selectedApp() is read, or the menu would describe the
    // previously selected app. With -1 the current selection stays.
    if (clickedRow != -1)
        apps->selectAppAtIndex(clickedRow);
    APP* app = apps->selectedApp();
    AppSpecificSettings* settings = currentSettingsRow(app);
    const QString name = app ? app->name() : QString();
    menu->clear();
    menu->setTitle(QStringLiteral("CopyPaste"));
    menu->addAction(pvl::localizedString("Copy Triggers"), this,
                    [this] { copyAppGestures(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier); });
    QAction* paste =
        menu->addAction(pvl::localizedString("Paste Triggers"), this, [this, app] { pasteAppGestures(app); });
    // Paste needs both a living source and a target; pasteAppGestures checks them again when the
    // item is triggered.
    paste->setEnabled(m_copiedApp && !m_copiedApp->isDeleted() && app);
    paste->setData(QVariant::fromValue<void*>(app));
    // The menu item's object is the group it edits.
    QAction* group = menu->addAction(pvl::localizedString("Edit Activation Group…"), this,
                                     [this, app] { PVLLegacySheetDispatch::createActivationGroup(m_window, app); });
    group->setVisible(app && app->processMatchMode() == kActivationGroupMode);

    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    PVLSwitchObserver* tracker = d ? d->switchObserver() : nullptr;
    const PVLActivationGroupEvaluator* groups = tracker ? tracker->neighbours().activationGroups : nullptr;
    const bool observing =
        groups && (groups->focusedElementObservingNecessary() || groups->windowTitleObservingNecessary());
    // Walks the positions after the three fixed items: 3 and 5 to 9 are switches, 4 and 10
    // separators, 11 the Touch Bar submenu.
    for (int position = 3; position < 12; ++position) {
        const auto* row = std::find_if(std::begin(kSwitchItems), std::end(kSwitchItems),
                                       [position](const SwitchItem& s) { return s.position == position; });
        if (row == std::end(kSwitchItems)) {
            if (position == 11) {
                QMenu* modes = menu->addMenu(pvl::localizedString("Touch Bar"));
                modes->menuAction()->setEnabled(app && app->bundleIdentifier() != APP::globalBundleIdentifier());
                for (int tag = 0; tag < 5; ++tag) {
                    QAction* mode = modes->addAction(pvl::localizedString(kTouchBarModes[tag]), this,
                                                     [this, settings, tag] { setTouchBarMode(settings, tag); });
                    mode->setCheckable(true);
                    const std::optional<qint64> current = settings ? settings->touchBarModeNumber() : std::nullopt;
                    // A missing mode counts as "Default", just like a stored 0. Other items need
                    // an exact match, so a stored 3 checks only "Hide Touch Bar".
                    mode->setChecked(tag == 0 ? (!current || *current == 0) : (current && *current == tag));
                }
            } else {
                menu->addSeparator();
            }
            continue;
        }
        QAction* item =
            menu->addAction(pvl::localizedString(row->title).replace(QStringLiteral("%@"), name), this,
                            [this, settings, get = row->get, set = row->set] { toggleSwitch(settings, get, set); });
        item->setCheckable(true);
        item->setChecked(settings && (settings->*(row->get))());
        item->setData(QVariant::fromValue<void*>(settings));
        // The title switch is hidden rather than left out while no activation group needs
        // observing, so the items after it keep their positions.
        if (position == 3)
            item->setVisible(observing);
    }
}

void PVLLegacyTriggerTables::fillTrackpadMenu(QMenu* menu, int clickedRow)
{
    if (!menu)
        return;
    // The menu acts on the row under the pointer.
    if (clickedRow >= 0)
        selectPath(1, {clickedRow});
    Gesture* row = selectedRow(1);
    menu->clear();
    menu->setTitle(QStringLiteral("TrackpadType"));
    for (const TrackpadType& type : kTrackpadTypes) {
        QAction* item = menu->addAction(pvl::localizedString(type.title), this, [this, row, cls = type.triggerClass] {
            // The handler runs some time after the menu was filled, so the captured row is checked
            // for deletion again.
            if (row && !row->isDeleted()) {
                row->setIsTouchpad(cls);
                save();
            }
        });
        item->setCheckable(true);
        item->setChecked(row && row->isTouchpad() == type.triggerClass);
        item->setEnabled(row != nullptr);
    }
}

void PVLLegacyTriggerTables::fillAddAppMenu(QMenu* menu)
{
    // value(1) gives null when the menu has fewer than two actions, and the menu is then left
    // alone.
    QAction* item = menu ? menu->actions().value(1) : nullptr;
    if (!item)
        return;
    // The old submenu is deleted later, from the event loop, while the item gets its replacement
    // at once.
    if (QMenu* old = item->menu())
        old->deleteLater();
    item->setMenu(PVLAppListVC::runningAppsMenu(
        menu, [this](const pvl::RunningApplication& app) { chooseAppFromRunningApps(app); }));
}

APP* PVLLegacyTriggerTables::chooseAppFromRunningApps(const pvl::RunningApplication& app)
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
    if (!context)
        return nullptr;
    // The row is inserted before the app list is fetched again, so that the fetch runs with the
    // new app already in the context.
    APP* row = PVLAppListVC::insertRunningApp(*context, app);
    m_window.pvlAppController()->fetchAppsAndRemoveDuplicates();
    save();
    return row;
}

QByteArray PVLLegacyTriggerTables::copyAppGestures(bool shift)
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    // Set before the checks below: copying with no app selected also forgets the app copied
    // earlier.
    m_copiedApp = m_window.pvlAppController()->selectedApp();
    if (!d || !m_copiedApp || !d->managedObjectContext())
        return {};
    // The app's rows of every preset take part.
    QString error;
    QList<APP*> apps = d->managedObjectContext()->fetch<APP>(
        pvl::FetchRequest(
            QStringLiteral("APP"),
            pvl::Predicate::fromFormat(QStringLiteral("bundleIdentifier = %@"), {m_copiedApp->bundleIdentifier()})),
        &error);
    // When the fetch fails or finds nothing, the export falls back to the selected row alone.
    if (!error.isEmpty() || apps.isEmpty())
        apps = {m_copiedApp};
    const QList<int> classes = m_window.currentlySelectedTriggerClasses();
    QSet<qint64> allowed;
    for (int c : classes)
        allowed.insert(c);
    const std::vector<PVLOrderedJsonObject> exported =
        PVLJSONExporter().exportAppsWithMasterPresetAndAdditionalEnabledTriggers(apps, d->masterPreset(), allowed);
    QByteArray text;
    if (shift) {
        text = toJson(exported);
    } else {
        // Without shift only the first exported object's "PVLTriggers" go out; an empty export
        // gives an empty array.
        const QJsonArray triggers = exported.empty()
            ? QJsonArray()
            : exported.front().toJsonObject().value(QStringLiteral("PVLTriggers")).toArray();
        text = QJsonDocument(triggers).toJson(QJsonDocument::Indented);
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(QString::fromUtf8(text));
    }
    return text;
}

void PVLLegacyTriggerTables::pasteAppGestures(APP* target)
{
    if (!target || !m_copiedApp || m_copiedApp->isDeleted())
        return;
    QList<Gesture*> rows = m_copiedApp->Apps_Gestures();
    // Rows are copied in ascending order, and the stable sort keeps ties as they were: orders 2,
    // 0, 2 become 0, 2, 2 with the two 2s in their former sequence.
    std::stable_sort(rows.begin(), rows.end(), [](Gesture* a, Gesture* b) { return a->order() < b->order(); });
    for (Gesture* row : rows)
        if (!row->parent())
            PVLLegacyTriggerCopy::copyGesture(row, {target});
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->saveAction();
}
