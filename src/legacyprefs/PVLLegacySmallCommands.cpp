/*
 * Carries out the smaller commands of the legacy window, from startup applications and snap areas
 * to sync, trigger links and help pages. registerOperations binds selector names to the methods,
 * which mostly pass the work on to a hook in PVLSettingsServices or to the application delegate;
 * where that hook or delegate is absent, the command does nothing. Work that finishes later, such
 * as a panel's answer or a posted call, holds a weak pointer to m_alive and checks it before
 * touching this object. Methods that change stored rows end by saving through the delegate.
 */
#include "legacyprefs/PVLLegacySmallCommands.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/PVLRegisteredDefaults.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "app/startup/PVLWindowEngines.h"
#include "app/ui/PVLAboutWC.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/mouse/HLVStrokeController.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/WindowController.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/HLVDragPoint.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/AppResolver.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SystemServices.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLAppListVC.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/settings/PVLSettingsPageParts.h"
#include "preferences/settings/PVLSettingsRemoteVCs.h"
#include "preferences/settings/PVLSettingsServices.h"
#include "preferences/settings/PVLSettingsWindowSnappingVC.h"
#include "windows/VXSnapAreaSelection.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QWidget>

namespace {

// The action number saveSelectedDragPoint writes into a row, marking that its launch path holds a
// snap area's uuid.
constexpr qint64 kTriggerSnapAreaAction = 168;
constexpr qint64 kNamedTriggerType = 643;
constexpr qint64 kMatchByProcessName = 2;

// Looked up on each use instead of being kept, so a hook that is set after this object was built
// is still found.
PVLSettingsServices& services()
{
    return PVLSettingsServices::shared();
}

// Runs a hook only when it is set, because calling an empty std::function throws. A command whose
// hook is missing therefore ends quietly, without a log line.
template <typename F, typename... A> void call(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}

// Title and text serve as localization keys as well as the English wording, so rewording one at a
// call site also changes the key that is looked up.
void showAlert(const char* title, const char* text)
{
    pvl::AlertRequest alert;
    alert.messageText = pvl::localizedString(title);
    alert.informativeText = pvl::localizedString(text);
    alert.buttons = {pvl::localizedString("OK")};
    alert.style = pvl::AlertStyle::Informational;
    pvl::desktop().runModalAlert(alert);
}

// The app name of an application file: its file name without extension, each "."
// replaced by "_" (a dot would read as a key path).
QString appNameForPath(const QString& path)
{
    // cleanPath drops a trailing slash first; without that, "/Apps/My.Tool.app/" would have an
    // empty file name. completeBaseName then cuts just the last extension, giving "My.Tool", and
    // the replacement makes it "My_Tool".
    return QFileInfo(QDir::cleanPath(path)).completeBaseName().replace(QLatin1Char('.'), QLatin1Char('_'));
}

void notAvailable(const char* what)
{
    PVLLog("PREFS", "%1 is not available on this system", QLatin1String(what));
}

} // namespace

// Only a reference to the window is kept, so the window has to outlive this object.
PVLLegacySmallCommands::PVLLegacySmallCommands(WindowController& window) : m_window(window) { }

// Turns callbacks that are still pending into no-ops: they test the flag's value as well as
// whether it still exists.
PVLLegacySmallCommands::~PVLLegacySmallCommands()
{
    *m_alive = false;
}

// The lambdas capture this directly and, unlike the delayed callbacks, don't check m_alive. The
// table must therefore not run them once this object is gone.
void PVLLegacySmallCommands::registerOperations(PVLActionTable& table)
{
    // The names are matched as text, trailing colon included: "selectSnapArea" and
    // "synchronizeLoginItem" have none, and adding one would make a different command.
    const std::pair<const char*, std::function<void()>> named[] = {
        {"chooseNewApp:", [this] { chooseNewApp(); }},
        {"selectStartupApplication:", [this] { selectStartupApplication(); }},
        {"selectSnapArea", [this] { selectSnapArea(); }},
        {"importSnapAreas:", [this] { importSnapAreas(); }},
        {"resetSnapAreas:", [this] { resetSnapAreas(); }},
        {"enableDrawing:", [this] { enableDrawing(); }},
        {"deleteCloudData:", [this] { deleteCloudData(); }},
        {"resetSyncState:", [this] { resetSyncState(); }},
        {"synchronizeLoginItem", [this] { synchronizeLoginItem(); }},
        {"setlaunchOnStartup:", [this] { setlaunchOnStartup(); }},
        {"setUpdateURL:", [this] { setUpdateURL(); }},
        {"openKeyboardPrefpane:", [this] { openKeyboardPrefpane(); }},
        {"installPrefPane:", [this] { installPrefPane(); }},
        {"showTouchWindow:", [this] { showTouchWindow(); }},
        {"changeStore:", [this] { changeStore(); }},
        {"showCMDClickWarning:", [this] { showCMDClickWarning(); }},
        {"showDrawingInstructions:", [this] { showDrawingInstructions(); }},
        {"showMouseButtonInstructions:", [this] { showMouseButtonInstructions(); }},
        {"openSiriRemoteDocumentation:", [this] { openSiriRemoteDocumentation(); }},
        {"showSnapAreaHelpy:", [this] { showSnapAreaHelpy(); }},
        {"openCommunity:", [this] { openCommunity(); }},
        {"reportBug:", [this] { reportBug(); }},
        {"donate:", [this] { donate(); }},
        {"clickedOnNowAvailableImage:", [this] { clickedOnNowAvailableImage(); }},
    };
    for (const auto& [name, run] : named)
        table.setAction(QLatin1String(name), run);
    // Commands that do nothing: their buttons stay in older layouts.
    for (const char* name : {"chooseURL:", "removePreset:", "createNewPreset:", "renamePreset:", "importPreset:",
                             "exportPreset:", "copyGesturesToClipboard:", "lockSelected:", "refreshWarning:",
                             "importPresetFromFolder:", "userDefaultsChanged", "crashPVL:"})
        table.setAction(QLatin1String(name), [] {});
}

// Null while there is no application delegate, so callers have to test the result before using it.
pvl::ObjectContext* PVLLegacySmallCommands::context() const
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    return d ? d->managedObjectContext() : nullptr;
}

void PVLLegacySmallCommands::save() const
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->saveAction();
}

// ---- apps

APP* PVLLegacySmallCommands::chooseAppFromRunningApps(const QVariant& representedObject)
{
    // Asking a variant of another type for its value would give a default-constructed application,
    // and the trigger tables would then be asked to add that empty entry.
    if (!representedObject.canConvert<pvl::RunningApplication>())
        return nullptr;
    return m_window.triggerTables().chooseAppFromRunningApps(representedObject.value<pvl::RunningApplication>());
}

void PVLLegacySmallCommands::chooseNewApp()
{
    m_window.chooseNewApp();
}

void PVLLegacySmallCommands::selectStartupApplication()
{
    const pvl::OpenPanelRequest panel =
        pvl::AppResolver::applicationOpenPanel(pvl::localizedString("Choose an application"));
    // The answer comes through a callback, by which time this object may be gone. A cancelled
    // panel or an empty path list changes nothing, and of several chosen files only the first is
    // used.
    pvl::desktop().beginOpenPanel(panel, [alive = std::weak_ptr<bool>(m_alive), this](const pvl::OpenPanelResponse& r) {
        if (const auto a = alive.lock(); a && *a && r.ok && !r.paths.isEmpty())
            addStartupApplication(r.paths.first());
    });
}

APP* PVLLegacySmallCommands::insertApp(const QString& name, const QString& bundleIdentifier)
{
    pvl::ObjectContext* c = context();
    return c ? PVLAppListVC::insertAppRow(*c, name, bundleIdentifier, QString(), std::nullopt) : nullptr;
}

APP* PVLLegacySmallCommands::addStartupApplication(const QString& path)
{
    // Only a readable application file (a desktop entry or a bundle) is kept: the
    // program starts these rows at every start.
    const QString launchName = pvl::AppResolver::launchIdentifier(QDir::cleanPath(path));
    if (launchName.isEmpty()) {
        PVLLog("PREFS", "not an application: %1", path);
        return nullptr;
    }
    // The row gets the cleaned file path as its bundle identifier. launchName is not stored; it
    // serves to reject files that aren't applications and to start this one below.
    APP* app = insertApp(appNameForPath(path), QDir::cleanPath(path));
    if (!app)
        return nullptr;
    // startupController finds its rows by this mark, so a row without it would not be listed
    // there.
    app->setCustomValue(QString::fromLatin1(kStartupApplicationMark));
    save();
    // Starting comes after the save, so a failed start is only logged: the row stays and is still
    // returned.
    if (!pvl::desktop().launchApplicationWithIdentifier(launchName))
        PVLLog("PREFS", "could not start the startup application %1", launchName);
    return app;
}

// Fetches anew on each call, sorted by name in ascending order. An empty list can mean either that
// no row carries the mark or that there is no context yet.
QList<APP*> PVLLegacySmallCommands::startupController() const
{
    pvl::ObjectContext* c = context();
    if (!c)
        return {};
    return c->fetch<APP>(pvl::FetchRequest(
        APP::entityName(),
        pvl::Predicate::fromFormat(QStringLiteral("customValue == %@"), {QString::fromLatin1(kStartupApplicationMark)}),
        {pvl::SortDescriptor(QStringLiteral("name"), true)}));
}

// ---- snap areas

void PVLLegacySmallCommands::selectSnapArea()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    // A missing delegate, a missing controller and a controller of another class all end up as
    // null here, so the single test below covers the three cases.
    auto* selection = d ? dynamic_cast<VXSnapAreaSelection*>(d->dragPointWC()) : nullptr;
    if (!selection) {
        PVLLog("PREFS", "snap areas are not running: no snap area to pick");
        return;
    }
    selection->selectSnapArea([alive = std::weak_ptr<bool>(m_alive), this](pvl::ManagedObject* area) {
        if (const auto a = alive.lock(); a && *a)
            saveSelectedDragPoint(area);
    });
}

void PVLLegacySmallCommands::saveSelectedDragPoint(pvl::ManagedObject* dragPoint)
{
    // The row is read when the pick ends, not when it began, so the area goes to whichever row is
    // selected by then.
    Gesture* row = m_window.currentlySelectedObject();
    // The area may have been deleted while the user was choosing, and its values must not be read
    // after that.
    if (!row || !dragPoint || dragPoint->isDeleted())
        return;
    row->setLaunchPath(dragPoint->valueForKey(QStringLiteral("uuid")).toString());
    row->setAdditionalString(dragPoint->valueForKey(QStringLiteral("previewFrame")).toString());
    row->setAction(kTriggerSnapAreaAction);
    // Runs after the row has its new action, so that the check sees the changed trigger.
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared(); d && d->switchObserver())
        d->switchObserver()->checkActivatedGesturesForCurrentApp();
    save();
}

void PVLLegacySmallCommands::importSnapAreas()
{
    call(services().importSnapAreas);
}

// The order matters: the stored areas go first, so the windows are rebuilt without them, and the
// save follows before the alert reports the result.
void PVLLegacySmallCommands::resetSnapAreas()
{
    if (pvl::ObjectContext* c = context())
        PVLSettingsWindowSnappingVC::deleteAllSnapAreas(*c);
    call(services().rebuildSnapAreaWindows);
    save();
    showAlert("Snap Areas Reset", "All Snap Areas have been deleted.");
}

// ---- drawings and colours

void PVLLegacySmallCommands::setColor(int tag, const QColor& color)
{
    static const char* const kKeys[] = {"previewWindowBackgroundColor", "previewWindowBorderColor",
                                        "PVLDrawingStrokeColor", "PVLDrawingBackgroundColor"};
    // Tags count from 1 and the array from 0, so tag 3 reads kKeys[2], "PVLDrawingStrokeColor".
    // This check keeps the index inside the array as long as the tag constants run from 1 to 4 in
    // the order of the keys; a new tag needs its key at the matching place.
    if (tag < kPreviewBackground || tag > kDrawingBackground)
        return;
    PVLSettingsPageParts::storeColor(QLatin1String(kKeys[tag - 1]), color);
    // Only the two drawing colours have a hook to announce the change. The preview window colours
    // are just stored.
    if (tag == kDrawingStroke)
        call(services().updateStrokeColor);
    else if (tag == kDrawingBackground)
        call(services().updateBackgroundColor);
}

// Changes no setting itself; it has the stroke controller drop what the current app doesn't need,
// if a controller exists.
void PVLLegacySmallCommands::enableDrawing()
{
    if (HLVStrokeController* strokes = HLVStrokeController::sharedInstance())
        strokes->unregisterAllNotNeededForCurrentApp();
}

// ---- cloud sync

void PVLLegacySmallCommands::enableSync(bool on)
{
    call(services().enableSync, on);
}

void PVLLegacySmallCommands::deleteCloudData()
{
    call(services().removeCloudData);
}

// Sync is switched off and on again after the reset, so it starts afresh. The last call asks for
// sync to be on, even if it was off before.
void PVLLegacySmallCommands::resetSyncState()
{
    call(services().resetSync);
    enableSync(false);
    enableSync(true);
}

// ---- program and system

void PVLLegacySmallCommands::synchronizeLoginItem()
{
    call(services().synchronizeLoginItem);
}

// Goes through a post to the main thread instead of a direct call, so this object may be gone when
// it runs; hence the check of m_alive.
void PVLLegacySmallCommands::setlaunchOnStartup()
{
    pvl::MainThread::post([alive = std::weak_ptr<bool>(m_alive), this] {
        if (const auto a = alive.lock(); a && *a)
            synchronizeLoginItem();
    });
}

void PVLLegacySmallCommands::setUpdateURL()
{
    call(services().setUpdateURL);
}

// The argument is stored as it stands: true leaves automatic checks on, false turns them off.
void PVLLegacySmallCommands::disableAutoUpdates(bool automaticChecks)
{
    pvl::UserDefaults::standard().setBool(QLatin1String(PVLRegisteredDefaults::kAutomaticallyChecksForUpdatesKey),
                                          automaticChecks);
}

void PVLLegacySmallCommands::openKeyboardPrefpane()
{
    if (!pvl::systemServices().openKeyboardSettings())
        notAvailable("the system's keyboard settings pane");
}

// Stays registered as a command, but only writes a log line; nothing is installed.
void PVLLegacySmallCommands::installPrefPane()
{
    notAvailable("the system settings pane");
}

void PVLLegacySmallCommands::showTouchWindow()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (!d)
        return;
    pvl::desktop().activateIgnoringOtherApps();
    // The window controller is made on first use and kept for later calls. If the factory is unset
    // or returns null, nothing is shown and the next call tries again.
    if (!m_touchViewWC && d->engineRegistry().liveView)
        m_touchViewWC = d->engineRegistry().liveView();
    if (m_touchViewWC)
        m_touchViewWC->showWindow();
    pvl::desktop().activateIgnoringOtherApps();
}

// Saving comes first so that pending edits are written before the store is changed. An empty
// selection still saves but leaves the store alone.
void PVLLegacySmallCommands::comboBoxSelectionDidChange(const QString& selectedValue)
{
    save();
    if (!selectedValue.isEmpty())
        if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
            d->changeStore();
}

void PVLLegacySmallCommands::changeStore()
{
    save();
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->changeStore();
}

void PVLLegacySmallCommands::showCMDClickWarning()
{
    showAlert("CMD Click",
              "If the CMD Click doesn't work well for you go to Preferences => Actions => Stuff (App Switcher, "
              "CMD Click etc.) and try activating the alternate CMD Click mode.");
}

// Gives 36 characters, uppercase hex digits in groups of 8-4-4-4-12. Qt's own text is lowercase,
// which matters where identifiers are compared as strings.
QString PVLLegacySmallCommands::stringByGeneratingUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Despite its name this changes the widgets: connections from the signals of every descendant are
// cut and can't be restored from here. The view passed in keeps its own, and so do connections in
// which a descendant is the receiver.
void PVLLegacySmallCommands::listSubviewsOfView(QWidget* view)
{
    if (!view)
        return;
    // Here a view's delegate, target and data source are its signal connections to other
    // objects: those go, depth first, before the view's own children are walked.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        QObject::disconnect(child, nullptr, nullptr, nullptr);
        listSubviewsOfView(child);
    }
}

// ---- remote app

void PVLLegacySmallCommands::disablePVLRemote(bool on)
{
    call(services().enableRemoteServer, on);
}

// Only the digest is handed on, not the typed text. An empty password isn't filtered out here; it
// is digested and passed on like any other.
void PVLLegacySmallCommands::changedPassword(const QString& password)
{
    // The remote server keeps the digest as a salted hash in the keychain; the defaults
    // never hold it.
    call(services().setRemotePassword, PVLSettingsPVLRemoteVC::passwordDigest(password));
}

// ---- trigger links

QString PVLLegacySmallCommands::linkTextForTag(int tag, const Gesture* row)
{
    // An empty result tells copyLinkToTrigger that there is nothing to copy. The copy and paste
    // tags are commands with no text of their own, so they give one too.
    if (!row || tag == kCopyTriggers || tag == kPasteTriggers)
        return {};
    if (tag == kUniqueIdentifier)
        return row->uniqueIdentifier();
    // Encoding keeps the identifier a single path segment: "A/B" becomes "A%2FB" and can't be read
    // as two parts. Any tag not handled by now falls through to the ordinary trigger link.
    if (tag == kWidgetRefreshLink)
        return QStringLiteral("pvl://widgetrefresh/%1")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(row->uniqueIdentifier())));
    return PVLRootPreferencesWC::linkForTrigger(row);
}

void PVLLegacySmallCommands::copyLinkToTrigger(int tag)
{
    // The tag is captured by value, but the selected row is read only when the posted code runs.
    pvl::MainThread::post([alive = std::weak_ptr<bool>(m_alive), this, tag] {
        const auto a = alive.lock();
        if (!a || !*a)
            return;
        // These two must be handled before the text is built, since linkTextForTag returns nothing
        // for them. They run through the window's own operations, the same way as its copy and
        // paste commands.
        if (tag == kCopyTriggers || tag == kPasteTriggers) {
            m_window.operations().performAction(QLatin1String(tag == kCopyTriggers ? "copyGesture:" : "pasteGesture:"));
            return;
        }
        const QString text = linkTextForTag(tag, m_window.currentlySelectedObject());
        // Leaving before the pasteboard is cleared keeps the user's earlier clipboard contents
        // when there is no row or no link.
        if (text.isEmpty())
            return;
        pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
        pasteboard.clearContents();
        pasteboard.setString(text);
    });
}

// ---- web pages

void PVLLegacySmallCommands::showDrawingInstructions()
{
    PVLSettingsPageParts::openDocumentation("/docs/drawings.html");
}

void PVLLegacySmallCommands::showMouseButtonInstructions()
{
    PVLSettingsPageParts::openDocumentation("/docs/normal_mice_problems.html");
}

void PVLLegacySmallCommands::openSiriRemoteDocumentation()
{
    PVLSettingsPageParts::openDocumentation("/docs/siri_remote.html");
}

void PVLLegacySmallCommands::showSnapAreaHelpy()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->showSnapAreaHelp();
}

void PVLLegacySmallCommands::openCommunity()
{
    pvl::desktop().openURL(QUrl(QString::fromLatin1(kCommunityURL)));
}

void PVLLegacySmallCommands::reportBug()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->reportBug();
}

void PVLLegacySmallCommands::donate()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->donate();
}

// Also called by openButtonURL when one of the remote app's pages is opened, so both routes set
// the same flag.
void PVLLegacySmallCommands::clickedOnNowAvailableImage()
{
    pvl::UserDefaults::standard().setBool(QLatin1String(kClickedOnNowAvailableImageKey), true);
}

// The address comes from a property on the clicked button. Without a sender, or with an empty
// property, the method returns false and logs nothing; a text that is refused as a web address is
// logged.
bool PVLLegacySmallCommands::openButtonURL(const QObject* sender)
{
    const QString title = sender ? sender->property(PVLAboutVC::kAlternateTitleProperty).toString() : QString();
    const std::optional<QUrl> url = PVLAboutVC::webURLForAlternateTitle(title);
    if (!url) {
        if (!title.isEmpty())
            PVLLog("PREFS", "not a web address, not opened: %1", title);
        return false;
    }
    const QString text = url->toString();
    // The whole address is compared, so one with an added slash or query doesn't count as the
    // remote app's page. The click is recorded before the page opens and stays recorded if opening
    // fails.
    if (text == QLatin1String(kRemoteAppPageURL) || text == QLatin1String(kRemoteAppStoreURL))
        clickedOnNowAvailableImage();
    return pvl::desktop().openURL(*url);
}
