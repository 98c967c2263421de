// Per-app settings resolution: which AppSpecificSettings row applies to the frontmost
// app, and the switches derived from it.

#include "dispatch/PVLSwitchObserver.h"

#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/AppSpecificSettings.h"
#include "model/Preset.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"

namespace {

// The text matched literally by LIKE: its wildcards (* and ?) and the escape character
// are escaped, so an app name such as "What?" or "*Notes" matches only itself.
QString likeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // A single pass over the input, so the backslashes added here are not escaped again: a*b
    // becomes a\*b, and one backslash becomes two.
    for (const QChar c : text) {
        if (c == u'\\' || c == u'*' || c == u'?')
            out += u'\\';
        out += c;
    }
    return out;
}

// A row without a preset gives 0, which the tests for activation above 0 leave out. The queries
// below use 2 for the master preset and 1 for presets enabled in addition.
qint64 presetActivation(const AppSpecificSettings* s)
{
    const Preset* p = s->belongsToPreset();
    return p ? p->activated() : 0;
}

// The app's settings row of a preset with the given activation, or null.
AppSpecificSettings* settingsWithActivation(const APP* app, qint64 activated)
{
    // The first match in enumeration order wins if several rows share the activation.
    for (AppSpecificSettings* s : app->specificAppSettings())
        if (presetActivation(s) == activated)
            return s;
    return nullptr;
}

// Decides whether an activation group's row may replace the global one. A row for which this is
// false is passed over, and the search goes on to the next row or group.
bool changesSomething(const AppSpecificSettings* s)
{
    return s->touchBarMode() > 0 || s->disablePVL() || s->disableAXObserver() || s->disableSFScrolling() ||
        s->disableWindowSnapping() || s->disableClipboardManager() || s->oldShortcutSending();
}

// Filled in two steps: %1 by QString::arg with the activation, then the three %@ by the predicate
// parser, in the order identifier, name, identifier. Rows with match mode 2 are found by process
// name, and their identifier must match as well or be empty; other rows are found by identifier
// alone.
const QString kAppRowFormat = QStringLiteral(
    "ANY belongsToPresets.activated == %1 AND ((bundleIdentifier like %@ AND processMatchMode != 2) OR "
    "(processMatchMode == 2 AND processName like %@ AND (bundleIdentifier like %@ OR bundleIdentifier == '' OR "
    "bundleIdentifier == nil)))");

} // namespace

PVLSwitchObserver::SettingsValues PVLSwitchObserver::settingsValues(AppSpecificSettings* s)
{
    SettingsValues v;
    // No row gives default values, so callers can combine the global and chosen settings without
    // null checks.
    if (!s)
        return v;
    v.disablePVL = s->disablePVL();
    v.disableClipboardManager = s->disableClipboardManager();
    v.disableAXObserver = s->disableAXObserver();
    v.disableSFScrolling = s->disableSFScrolling();
    v.disableSFHorizontalScrolling = s->disableSFHorizontalScrolling();
    v.disableWindowSnapping = s->disableWindowSnapping();
    v.oldShortcutSending = s->oldShortcutSending();
    v.touchBarMode = s->touchBarMode();
    return v;
}

QList<APP*> PVLSwitchObserver::fetchAppRows(qint64 presetActivation)
{
    pvl::ObjectContext* context = managedObjectContext();
    // Without a store there are no rows, and the caller falls back to the global or group
    // settings.
    if (!context)
        return {};
    const QString front = frontmostApp();
    const QString name = frontmostAppName();
    QString error;
    // The names are passed as arguments instead of being pasted into the text, so a quote in an
    // app name cannot break the format.
    const pvl::Predicate predicate = pvl::Predicate::fromFormat(
        kAppRowFormat.arg(presetActivation), {likeLiteral(front), likeLiteral(name), likeLiteral(front)}, &error);
    Q_ASSERT(error.isEmpty());
    return context->fetch<APP>(pvl::FetchRequest(APP::entityName(), predicate));
}

// Resolves the row in steps: the global row, an activation group that may replace it as the
// fallback, the app's row in the master preset, then an app from additional presets. The switches
// are then derived from the chosen row and the global one together. The result is null when no
// step finds a row.
AppSpecificSettings* PVLSwitchObserver::loadAppSpecificSettings(const std::optional<pvl::RunningApplication>& app)
{
    m_windowSnappingDisabled = false;
    m_singleFingerScrollingDisabled = false;
    m_pvlDisabledGlobally = false;
    // Read before m_pvlDisabled is overwritten below; the host is enabled again only if this was
    // true.
    const bool wasDisabled = pvlDisabled();
    // Saves the identifiers only if one is missing, since fetchAppRows builds its query from both.
    auto refreshIdentityIfNeeded = [&] {
        if (frontmostApp().isNull() || frontmostAppName().isNull())
            saveAppIdentifiers(app);
    };

    // Global settings: the global pseudo-app's row of the master preset.
    pvl::ObjectContext* context = managedObjectContext();
    QList<APP*> globalRows;
    if (context) {
        // Static because the text does not change, so it is parsed once.
        static const pvl::Predicate globalPredicate = pvl::Predicate::fromFormat(
            QStringLiteral("ANY belongsToPresets.activated == 2 AND bundleIdentifier == 'PV.G'"));
        globalRows = context->fetch<APP>(pvl::FetchRequest(APP::entityName(), globalPredicate));
    }
    AppSpecificSettings* global = nullptr;
    if (!globalRows.isEmpty()) {
        m_currentApplication = globalRows.first();
        global = settingsWithActivation(globalRows.first(), 2);
    }
    const SettingsValues g = settingsValues(global);
    if (g.disablePVL)
        m_pvlDisabledGlobally = true;

    // The first true activation group that changes anything overrides the global row.
    AppSpecificSettings* fallback = global;
    if (m_n.activationGroups) {
        for (const QString& group : trueActivationGroups()) {
            // A group without an app gives an empty list in the loop below and is simply passed
            // over.
            APP* groupApp = m_n.activationGroups->activationGroupApp(group);
            AppSpecificSettings* found = nullptr;
            for (AppSpecificSettings* s : groupApp ? groupApp->specificAppSettings() : QList<AppSpecificSettings*>()) {
                // Above 0 accepts rows of the master preset and of additional ones alike.
                if (presetActivation(s) > 0 && changesSomething(s)) {
                    found = s;
                    break;
                }
            }
            if (found) {
                fallback = found;
                break;
            }
        }
    }

    // The app's own row in the master preset.
    const bool skipFetch = g.disableWindowSnapping && g.disableSFScrolling && g.oldShortcutSending && pvlDisabled();
    // When all four hold, the app's own rows are not queried and the global rows take their place.
    QList<APP*> rows;
    if (skipFetch) {
        rows = globalRows;
    } else {
        refreshIdentityIfNeeded();
        rows = fetchAppRows(2);
    }
    m_currentApplication = rows.isEmpty() ? nullptr : rows.first();

    AppSpecificSettings* chosen = nullptr;
    if (m_currentApplication) {
        chosen = settingsWithActivation(m_currentApplication, 2);
        // The app is known but has no settings row in the master preset, so the group or global
        // row applies.
        if (!chosen)
            chosen = fallback;
    } else {
        // An app known only from presets enabled in addition.
        refreshIdentityIfNeeded();
        const QList<APP*> additional = skipFetch ? QList<APP*>() : fetchAppRows(1);
        m_currentApplication = additional.isEmpty() ? nullptr : additional.first();
        if (m_currentApplication) {
            // An app found through an additional preset can still have a row in the master preset,
            // and that one is preferred.
            chosen = settingsWithActivation(m_currentApplication, 2);
            if (!chosen) {
                for (AppSpecificSettings* s : m_currentApplication->specificAppSettings())
                    if (presetActivation(s) > 0)
                        chosen = s; // the last one enumerated
            }
        }
        if (!chosen)
            chosen = fallback;
    }
    const SettingsValues s = settingsValues(chosen);

    // The global switch wins in one direction: it disables even if the app's row does not, and the
    // app's row cannot undo it.
    m_pvlDisabled = s.disablePVL || g.disablePVL;
    m_oldShortcutSending = s.oldShortcutSending;
    m_clipboardManagerDisabled = s.disableClipboardManager;

    // Enabling happens only on a change from disabled to enabled, and not while a modifier key
    // holds the program disabled.
    if (g.disablePVL || s.disablePVL)
        host().disable();
    else if (wasDisabled && !m_delegate->disabledByModifier())
        host().enableFromSwitchObserverIncludingKeyboard(true);
    host().changeMenuItemsToReflectDisabledStateClipboardManagerDisabled(s.disableClipboardManager, s.disablePVL,
                                                                         g.disablePVL);

    // Applied after the chosen row's value, so the global setting can turn this on but not off.
    if (g.oldShortcutSending)
        m_oldShortcutSending = true;

    bool problematicForSnapping = false;
    if (!pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLDontDisableWindowSnappingForProblematicApps"))) {
        // Lower case, because the comparisons below are case-sensitive and their texts are lower
        // case. The listed identifiers match as prefixes, so longer ones that begin with them
        // count too; the last one must match as a whole.
        const QString front = frontmostApp().toLower();
        for (const char* prefix : {"com.adobe.illustrator", "com.adobe.indesign", "com.finaldraft",
                                   "com.apple.iphonesimulator", "com.apple.watchsimulator"})
            problematicForSnapping = problematicForSnapping || front.startsWith(QLatin1String(prefix));
        problematicForSnapping = problematicForSnapping || front == QLatin1String("com.qualcomm.eudora");
    }
    m_windowSnappingDisabled = g.disableWindowSnapping || s.disableWindowSnapping || problematicForSnapping;

    if (g.disableSFScrolling) {
        m_singleFingerScrollingDisabled = true;
    } else {
        m_singleFingerScrollingDisabled = s.disableSFScrolling;
        m_singleFingerHorizontalScrollingDisabled = s.disableSFHorizontalScrolling;
    }
    return chosen;
}
