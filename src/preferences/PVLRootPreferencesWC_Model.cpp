// The model side of the root window controller: the query of the root triggers of the
// selected app and trigger class, the templates of new triggers, the common tail of every
// add and the icon tables of the lists.

#include "preferences/PVLRootPreferencesWC.h"

#include "actions/PVLPredefinedAction.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLPreferencesEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The rows of an app: those of its bundle identifier (unless matched by process name),
// and those matched by its process name whose bundle identifier is its own or missing.
// The identifiers are compared for equality, not as LIKE patterns: an imported app row
// named "*" or "?" would otherwise show every other app's triggers as its own.
const QString kAppClause =
    QStringLiteral("((ANY gestures.bundleIdentifier == %@ AND ANY gestures.processMatchMode != 2) OR "
                   "(ANY gestures.processMatchMode == 2 AND ANY gestures.processName == %@ AND "
                   "(ANY gestures.bundleIdentifier == %@ OR ANY gestures.bundleIdentifier == '' OR "
                   "ANY gestures.bundleIdentifier == nil)))");
const QString kActivePreset = QStringLiteral("belongsToPreset.activated > 0 AND ");

constexpr qint64 kKeyboardShortcutClass = 9;
constexpr qint64 kAllTrackpadsClass = 1;
constexpr qint64 kKeySequenceClass = 13;
constexpr qint64 kTouchBarClass = 12;
constexpr qint64 kRemoteAppClass = 7;
constexpr qint64 kKeySequenceType = 624;
constexpr qint64 kGroupType = 630;

// The format of the root triggers of a class, with the arguments it takes after the
// app clause's three.
QString rootTriggersFormat(qint64 triggerClass, bool* takesClass)
{
    *takesClass = false;
    switch (triggerClass) {
    case kKeySequenceClass:
        return QStringLiteral("(gestureType == 624 OR isTouchpad == 13) AND ") + kActivePreset + kAppClause +
            QStringLiteral(" AND parent == nil AND keycode == -1");
    case kKeyboardShortcutClass:
        *takesClass = true;
        return kActivePreset + kAppClause +
            QStringLiteral(" AND isTouchpad == %d AND parent == nil AND (keycode > -1 OR keySequence == nil)");
    case kAllTrackpadsClass:
        return kActivePreset + kAppClause +
            QStringLiteral(" AND (isTouchpad == 1 OR isTouchpad == 4 OR isTouchpad == 5 OR isTouchpad == 6 OR "
                           "isTouchpad == -20) AND parent == nil");
    default:
        *takesClass = true;
        return kActivePreset + kAppClause + QStringLiteral(" AND isTouchpad == %d AND parent == nil");
    }
}

// A new Touch Bar group comes with its own "Close Group" button as first child.
QJsonObject touchBarGroupTemplate(const QString& closeGroupTitle)
{
    const QJsonObject config{
        {"PVLTouchBarItemPlacement", 1},
        {"PVLTBName", "Close Group"},
        {"PVLTouchBarButtonColor", "0.000000, 0.000000, 0.000000, 255.000000"},
        {"PVLTouchBarOnlyShowIcon", true},
        {"PVLTouchBarItemIconHeight", 22},
        {"PVLTouchBarItemIconWidth", 16},
    };
    const QJsonObject child{
        {"PVLTouchBarButtonName", closeGroupTitle},
        {"PVLTriggerType", 629},
        {"PVLTriggerTypeDescription", "Touch Bar button"},
        {"PVLTriggerClass", "PVLTriggerTypeTouchBar"},
        {"PVLPredefinedActionType", 191},
        {"PVLPredefinedActionName", "Close currently open Touch Bar group"},
        {"PVLEnabled2", 1},
        {"PVLAlternateModifierKeys", 0},
        {"PVLEnabled", 1},
        {"PVLModifierMode", 0},
        {"PVLOrder", 3},
        {"PVLDisplayOrder", 0},
        {"PVLMergeIntoTouchBarGroups", 0},
        {"PVLIconData", "Standard Close Icon"},
        {"PVLTriggerConfig", config},
    };
    return QJsonObject{
        {"PVLTriggerType", 630},
        {"PVLTriggerTypeDescription", "Group"},
        {"PVLTriggerClass", "PVLTriggerTypeTouchBar"},
        {"PVLPredefinedActionType", -1},
        {"PVLPredefinedActionName", "No Action"},
        {"PVLEnabled2", 1},
        {"PVLAlternateModifierKeys", 0},
        {"PVLEnabled", 1},
        {"PVLModifierMode", 0},
        {"PVLOrder", 2},
        {"PVLDisplayOrder", 0},
        {"PVLMergeIntoTouchBarGroups", 0},
        {"PVLAdditionalActions", QJsonArray{child}},
    };
}

// Icon names by tag over the children of every top-level node; a later tag wins.
void collectIcons(const QList<PVLSelectorItem>& tree, QHash<qint64, QString>& into)
{
    for (const PVLSelectorItem& category : tree)
        for (const PVLSelectorItem& child : category.children)
            if (!child.iconName.isEmpty())
                into.insert(child.tag, child.iconName);
}

} // namespace

pvl::Predicate PVLRootPreferencesWC::rootTriggersPredicate(const APP* app, qint64 triggerClass)
{
    if (!app) {
        PVLLog("NEWUI", "no app selected");
        return {};
    }
    const QString bundle = app->bundleIdentifier();
    const QString process = app->processName().isNull() ? QString(QLatin1String("")) : app->processName();
    bool takesClass = false;
    const QString format = rootTriggersFormat(triggerClass, &takesClass);
    QVariantList args{bundle, process, bundle};
    if (takesClass)
        args << triggerClass;
    return pvl::Predicate::fromFormat(format, args);
}

pvl::Predicate PVLRootPreferencesWC::currentRootTriggersPredicate() const
{
    const PVLTopMenuColumn* menu = topMenu();
    const PVLAppListColumn* apps = appList();
    return rootTriggersPredicate(apps ? apps->selectedApp() : nullptr, menu ? menu->selectedTriggerType() : 0);
}

QList<Gesture*> PVLRootPreferencesWC::fetchCurrentRootTriggers() const
{
    const pvl::Predicate predicate = currentRootTriggersPredicate();
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (predicate.isNull() || !context)
        return {};
    return context->fetch<Gesture>(pvl::FetchRequest(QStringLiteral("Gesture"), predicate, m_sortDescriptorsByOrder));
}

QByteArray PVLRootPreferencesWC::jsonDataForNewTriggerOfTriggerClass(qint64 triggerClass, qint64 triggerType)
{
    resetTabStates();
    const QMap<qint64, QString> classNames = pvl::PVLData::getTriggerTypeMapping();
    QJsonObject trigger{
        {"PVLTriggerClass", classNames.value(triggerClass)},
        {"PVLPredefinedActionType", -1},
        {"PVLEnabled", 1},
        {"PVLEnabled2", 1},
    };
    // A keyboard trigger without a key: "keycode" is the template's own key, and
    // "PVLShortcutKeyCode" the preset format's. Without it the importer would leave the
    // key code at 0, the A key: a shortcut nobody has recorded would take A, and a key
    // sequence (which the list finds by its key code of -1) would never be listed.
    const auto withoutKey = [&trigger] {
        trigger.insert("keycode", -1);
        trigger.insert("PVLShortcutKeyCode", -1);
    };
    if (triggerClass == kTouchBarClass) {
        trigger.insert("PVLTriggerType", -1);
    } else if (triggerClass == kKeyboardShortcutClass) {
        withoutKey();
        trigger.insert("PVLTriggerOnDown", true);
    } else if (triggerClass == kKeySequenceClass) {
        withoutKey();
        trigger.insert("PVLTriggerClass", classNames.value(kKeySequenceClass));
        trigger.insert("PVLTriggerType", kKeySequenceType);
    }
    if (triggerType > 0) {
        trigger.insert("PVLTriggerType", triggerType);
        if (triggerClass == kTouchBarClass && triggerType == kGroupType)
            return QJsonDocument(touchBarGroupTemplate(pvl::localizedString("Close Group")))
                .toJson(QJsonDocument::Compact);
        if (triggerType == kGroupType)
            trigger.insert("PVLGroupName", pvl::localizedString("New Group"));
    }
    return QJsonDocument(QJsonArray{trigger}).toJson(QJsonDocument::Compact);
}

void PVLRootPreferencesWC::finishAddNewTrigger(qint64 triggerClass)
{
    if (triggerClass == kRemoteAppClass && PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary)
        PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary();
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        delegate->saveAction();
        if (PVLSwitchObserver* tracker = delegate->switchObserver()) {
            tracker->checkActivatedGesturesForCurrentApp();
            tracker->changedApp();
        }
    }
    if (PVLTopMenuColumn* menu = topMenu())
        menu->refreshPopupButton();
}

void PVLRootPreferencesWC::resetTabStates()
{
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    for (const char* key : {"SiriRemoteMainTab", "MainTab", "PVLRemoteRemoteMainTab", "MainTabTouchBar"})
        defaults.removeObjectForKey(QLatin1String(key));
}

void PVLRootPreferencesWC::loadActionIcons()
{
    if (m_actionImagesLoaded)
        return;
    m_actionImagesLoaded = true;
    collectIcons(PVLPredefinedAction::configuredArrayForGesture(nullptr, true), m_actionImages);
}

void PVLRootPreferencesWC::loadOtherIcons()
{
    if (m_otherImagesLoaded)
        return;
    m_otherImagesLoaded = true;
    if (const auto& catalogue = PVLPreferencesEnvironment::shared().otherTriggersCatalogue)
        collectIcons(catalogue(), m_otherImages);
}
