/*
 * Configures the selected row's action by letting the user pick an item in the desktop's open
 * panel. Three choosers go through chooseURL, which writes a file URL, an action number and an
 * empty shortcut and saves the context directly; the show/hide chooser calls runPanel itself,
 * writes an application identifier and saves through the application delegate. runPanel fixes the
 * row before the panel begins, and checks window, row and answer again before a chooser may write.
 * registerOperations ties the choosers to the selector names the window's action table answers.
 */
#include "legacyprefs/PVLLegacyChoosers.h"

#include "app/PVLActionTarget.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/WindowController.h"
#include "model/Gesture.h"
#include "model/PVLFile.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/AppResolver.h"
#include "platform/desktop/ChooserPanel.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <memory>

namespace PVLLegacyChoosers {

namespace {

// Stored in the row by setAction and saved with it, so a changed number would no longer match rows
// already in the store.
constexpr qint64 kOpenWithSelection = 157;
constexpr qint64 kOpenWithFolder = 176;
constexpr qint64 kShowHideApp = 177;
constexpr qint64 kLaunchApp = 49;
constexpr qint64 kWorkflow = 138;

void showAlert(const QString& title, const QString& message)
{
    pvl::AlertRequest alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.buttons = {pvl::localizedString("Ok")};
    alert.style = pvl::AlertStyle::Informational;
    pvl::desktop().runModalAlert(alert);
}

void reportNoURL()
{
    showAlert(pvl::localizedString("File not accessible"),
              pvl::localizedString("For some unknown reason Pivolan can't access the selected file :-("));
}

// The applications folder the choosers start in.
QString applicationsFolder()
{
    // Only the directory of the resolver's request is used; its other settings do not reach the
    // caller's panel.
    return pvl::AppResolver::applicationOpenPanel().directory;
}

// The URL string of the panel's chosen item; nothing (after the alert) when the answer
// names none.
std::optional<QString> chosenURLString(const pvl::ChooserPanelResponse& r)
{
    // Cancel was filtered out by runPanel, so an empty list here means a confirmed answer without
    // an item, which the user is told about.
    const QString path = r.panel.paths.isEmpty() ? QString() : r.panel.paths.first();
    if (path.isEmpty()) {
        reportNoURL();
        return std::nullopt;
    }
    return fileURLString(path);
}

// Runs the panel as a sheet of the window; done gets the answer while the window and
// its selected row still exist.
void runPanel(WindowController& wc, const pvl::ChooserPanelRequest& panel,
              std::function<void(WindowController&, Gesture*, const pvl::ChooserPanelResponse&)> done)
{
    // The row is taken before the panel opens: a selection changed meanwhile does not redirect the
    // choice to another row.
    Gesture* row = wc.currentlySelectedObject();
    if (!row)
        return;
    QPointer<WindowController> target(&wc);
    pvl::chooserPanel().beginChooserPanel(panel,
                                          [target, row, done = std::move(done)](const pvl::ChooserPanelResponse& r) {
                                              // The answer may come much later. The window can be
                                              // gone or the row deleted by then, and neither may
                                              // be written to.
                                              if (!target || row->isDeleted() || !r.panel.ok)
                                                  return;
                                              done(*target, row, r);
                                          });
}

// The end of the choosers that save the main context directly.
void saveContextAndReload(WindowController& wc)
{
    // A failed save is only logged; the new values stay in the row and the table is reloaded in
    // either case.
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared(); d && d->managedObjectContext()) {
        QString error;
        if (!d->managedObjectContext()->save(&error))
            PVLLog("PREFS", "could not save the chosen item: %1", error);
    }
    wc.triggerTables().reloadVisibleView();
}

// The chooser of a file or folder whose URL string becomes the row's launch path.
void chooseURL(WindowController& wc, pvl::ChooserPanelRequest panel, qint64 action,
               std::function<bool(Gesture*, const QString&, const pvl::ChooserPanelResponse&)> extra = nullptr)
{
    // Set here for each caller, overriding what its request says; the single selection matches
    // chosenURLString, which reads the first path only.
    panel.canChooseFiles = true;
    panel.canChooseDirectories = true;
    panel.panel.allowsMultipleSelection = false;
    runPanel(wc, panel, [action, extra](WindowController& w, Gesture* row, const pvl::ChooserPanelResponse& r) {
        const std::optional<QString> url = chosenURLString(r);
        if (!url)
            return;
        // The extra step runs before the row's path and action are touched, so its refusal leaves
        // them as they were and skips the save.
        if (extra && !extra(row, *url, r))
            return;
        row->setLaunchPath(*url);
        row->setAction(action);
        row->setShortcut(QString());
        saveContextAndReload(w);
    });
}

} // namespace

QString fileURLString(const QString& path)
{
    const QFileInfo info(path);
    QString local = QDir::cleanPath(info.absoluteFilePath());
    // cleanPath drops a trailing slash, so a folder gets it back here. The root keeps its slash
    // through the cleaning, and the test avoids doubling it. A path that does not exist counts as
    // no folder.
    if (info.isDir() && !local.endsWith(QLatin1Char('/')))
        local += QLatin1Char('/');
    return QString::fromUtf8(QUrl::fromLocalFile(local).toEncoded(QUrl::FullyEncoded));
}

// Either bytes is set or problem is filled. An empty file gives bytes that are set but empty, so
// callers must test the optional and not its size.
FileRead readFileToCopy(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {std::nullopt, pvl::localizedString("The selected item is no file that can be copied.")};
    // A file of exactly 16777216 bytes still passes.
    if (info.size() > kMaxCopiedFileSize)
        return {std::nullopt,
                pvl::localizedString("The selected file is larger than 16 MB and can't be copied to the "
                                     "Pivolan database.")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, pvl::localizedString("The selected file can't be read: %1").arg(file.errorString())};
    // The size may have grown since it was asked.
    QByteArray bytes = file.read(kMaxCopiedFileSize + 1);
    // One byte above the limit was asked for: getting 16777217 bytes proves the file too large
    // without reading the rest of it.
    if (bytes.size() > kMaxCopiedFileSize)
        return {std::nullopt,
                pvl::localizedString("The selected file is larger than 16 MB and can't be copied to the "
                                     "Pivolan database.")};
    // A read that fails midway can still return the bytes it got so far; without this test a
    // truncated copy would be stored.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, pvl::localizedString("The selected file can't be read: %1").arg(file.errorString())};
    return {std::move(bytes), {}};
}

// The flag changes only the action number stored; the panel is the same for both.
void chooseOpenWithApp(WindowController& wc, bool folderOnly)
{
    pvl::ChooserPanelRequest panel;
    panel.panel.directory = applicationsFolder();
    chooseURL(wc, panel, folderOnly ? kOpenWithFolder : kOpenWithSelection);
}

// Takes the resolver's whole panel request, not just its folder, and stores an identifier instead
// of a URL. An application without an identifier leaves the row unchanged, with no alert.
void chooseShowHideApp(WindowController& wc)
{
    pvl::ChooserPanelRequest panel;
    panel.panel = pvl::AppResolver::applicationOpenPanel();
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    runPanel(wc, panel, [](WindowController&, Gesture* row, const pvl::ChooserPanelResponse& r) {
        if (r.panel.paths.isEmpty())
            return;
        const QString identifier = pvl::AppResolver::bundleIdentifierForPath(r.panel.paths.first());
        if (identifier.isEmpty())
            return;
        row->setLaunchPath(identifier);
        row->setAction(kShowHideApp);
        if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
            d->saveAction();
    });
}

void chooseLaunchApp(WindowController& wc)
{
    pvl::ChooserPanelRequest panel;
    panel.panel.directory = applicationsFolder();
    panel.accessoryCheckboxTitle = pvl::localizedString("Copy selected file to Pivolan database.");
    chooseURL(wc, panel, kLaunchApp, [](Gesture* row, const QString& url, const pvl::ChooserPanelResponse& r) {
        // Without the checkbox only the path is stored, and chooseURL carries on.
        if (!r.accessoryChecked)
            return true;
        const FileRead read = readFileToCopy(QUrl(url).toLocalFile());
        if (!read.bytes) {
            showAlert(pvl::localizedString("File not copied"), read.problem);
            // A refused copy drops the whole choice: the row does not get the path either.
            return false;
        }
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
        if (!context)
            return false;
        // Nothing is saved here. chooseURL sets the row's fields next and then saves the context,
        // so the file and the row go to the store together.
        PVLFile* file = context->insert<PVLFile>();
        file->setContent(*read.bytes);
        file->setName(url.section(QLatin1Char('/'), -1));
        row->addFilesObject(file);
        return true;
    });
}

void chooseWorkflow(WindowController& wc)
{
    pvl::ChooserPanelRequest panel;
    panel.panel.directory = QDir::homePath();
    panel.panel.allowedFileTypes = {QStringLiteral("workflow")};
    chooseURL(wc, panel, kWorkflow);
}

// The actions keep a plain pointer to the window controller, so the table must not run them once
// the controller is destroyed.
void registerOperations(WindowController& wc, PVLActionTable& table)
{
    WindowController* w = &wc;
    table.setAction(QStringLiteral("chooseOpenAppWithApp:"), [w] { chooseOpenWithApp(*w, false); });
    table.setAction(QStringLiteral("chooseOpenFolderWithApp:"), [w] { chooseOpenWithApp(*w, true); });
    table.setAction(QStringLiteral("chooseShowHideApp:"), [w] { chooseShowHideApp(*w); });
    table.setAction(QStringLiteral("chooseLaunchApp:"), [w] { chooseLaunchApp(*w); });
    table.setAction(QStringLiteral("chooseWorkflow:"), [w] { chooseWorkflow(*w); });
}

} // namespace PVLLegacyChoosers
