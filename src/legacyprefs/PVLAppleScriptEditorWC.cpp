/*
 * Edits a script or the path of a script file, test-runs it and writes it to a row. The tab, the
 * language and the background switch together decide which row fields are filled, which action
 * number is stored and which way a test run takes. Source in the foreground runs on the sheet's
 * own controller, where the button toggles between run and stop and a timer polls for the end; the
 * other runs go to the shared script runners and answer through a callback. Callbacks hold a weak
 * token, m_alive, and do nothing once the sheet is gone.
 */
#include "legacyprefs/PVLAppleScriptEditorWC.h"

#include "actions/PVLActionTopics.h"
#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"
#include "preferences/forms/PVLFileDialogRunner.h"
#include "preferences/forms/PVLFormScriptCells.h"

#include <QDir>

namespace {

using pvl::localizedString;
using Kind = PVLSheetField::Kind;

// Values of selectedTab and of the tab popup. The tab itself is not stored in the row: loadFromRow
// infers it from which of the two strings is filled.
constexpr int kSourceTab = 0;
constexpr int kFileTab = 1;

} // namespace

PVLAppleScriptEditorWC::PVLAppleScriptEditorWC()
    : m_controller(std::make_unique<PVLScriptController>()), m_runButtonTitle(localizedString("Run Script"))
{
    std::weak_ptr<int> alive = m_alive;
    m_controller->resultHandler = [this, alive](const QString& text) {
        // m_alive is the last member declared and so the first destroyed. The token has therefore
        // expired by the time the controller is torn down, and a late result does not touch a
        // half-destroyed sheet.
        if (!alive.lock())
            return;
        scriptResult = text;
        changed();
    };
}

PVLAppleScriptEditorWC::~PVLAppleScriptEditorWC()
{
    m_stateWatch.cancel();
}

PVLSheetDescription PVLAppleScriptEditorWC::description() const
{
    PVLSheetDescription d;
    d.title = localizedString("Script Editor");
    d.saveTitle = localizedString("OK");
    PVLSheetField tab{Kind::Popup, kSelectedTab, {}};
    tab.choices = {{localizedString("Script"), kSourceTab}, {localizedString("Script File"), kFileTab}};
    PVLSheetField language{Kind::Popup, kLanguage, {}};
    // The numbers are the values of appleScriptORJS, which actionFor and setFieldValue compare
    // with 1.
    language.choices = {{localizedString("AppleScript (not available on this system)"), 0}, {localizedString("JavaScript"), 1}};
    d.fields = {
        tab,
        language,
        {Kind::Checkbox, kRunInBackground, localizedString("Run in background (async)")},
        {Kind::TextArea, kScriptView, {}},
        {Kind::Button, kChooseFile, localizedString("Choose Script File")},
        {Kind::Button, kRunScriptButton, localizedString("Run Script")},
        {Kind::Text, kScriptResult, {}},
    };
    return d;
}

void PVLAppleScriptEditorWC::loadFromRow(Gesture* row)
{
    if (!row)
        return;
    const qint64 action = row->action();
    runInBackground = action == 195 || action == 252;
    if (!row->launchPath().isEmpty())
        selectedTab = kSourceTab;
    // Checked after the source, so a file path wins when the row holds both strings. With neither,
    // the tab stays as it was.
    if (!row->additionalActionString().isEmpty()) {
        selectedTab = kFileTab;
        chosenPath = row->additionalActionString();
    }
    // windowDidLoad
    if (action == 253 || action == 252)
        useJavaScriptForAutomation();
    else
        useStandardAppleScript();
    source = row->launchPath();
    // The language was set on the controller above, before this compile. The compile is there to
    // show an error on opening; the source is kept even if it fails.
    if (!source.isEmpty()) {
        const QString error = m_controller->compileScript(source);
        if (!error.isEmpty())
            scriptResult = error;
    }
}

// The reverse of what loadFromRow reads: AppleScript gives 172, or 195 in the background, and
// JavaScript gives 253, or 252 in the background. A language other than 1 counts as AppleScript.
qint64 PVLAppleScriptEditorWC::actionFor(bool background, int language)
{
    if (language == 1)
        return background ? 252 : 253;
    return background ? 195 : 172;
}

QString PVLAppleScriptEditorWC::pathWithTilde(const QString& path)
{
    if (path.isNull())
        return {};
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash is part of the test, so that a folder whose name merely begins like the home
    // folder is left alone. With the home /home/me, /home/me/a.js becomes ~/a.js, while
    // /home/me2/a.js stays as it is.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

void PVLAppleScriptEditorWC::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    // One string is filled and the other emptied, since a leftover file path would make the next
    // load open the file tab. What the unselected tab holds is not saved.
    if (selectedTab == kFileTab) {
        row->setAdditionalActionString(chosenPath);
        row->setLaunchPath(QString());
    } else if (selectedTab == kSourceTab) {
        row->setAdditionalActionString(QString());
        row->setLaunchPath(source.isEmpty() ? QString() : source);
    }
    row->setAction(actionFor(runInBackground, appleScriptORJS));
}

QVariant PVLAppleScriptEditorWC::fieldValue(const QString& id) const
{
    if (id == kSelectedTab)
        return selectedTab;
    if (id == kLanguage)
        return appleScriptORJS;
    if (id == kRunInBackground)
        return runInBackground;
    if (id == kScriptView)
        return source;
    if (id == kChooseFile)
        return chosenPath.isEmpty() ? QVariant() : QVariantMap{{QStringLiteral("PVLFormButtonDisplay"), chosenPath}};
    // The label in description() is fixed, so the change between "Run Script" and "Stop Script"
    // reaches the form through this value.
    if (id == kRunScriptButton)
        return QVariantMap{{QStringLiteral("PVLFormButtonDisplay"), m_runButtonTitle}};
    if (id == kScriptResult)
        return scriptResult;
    return {};
}

// The language can be changed on the source tab only, but its last value still decides the action
// saved for a file.
bool PVLAppleScriptEditorWC::isFieldEnabled(const QString& id) const
{
    if (id == kScriptView || id == kLanguage)
        return selectedTab == kSourceTab;
    if (id == kChooseFile)
        return selectedTab == kFileTab;
    return true;
}

void PVLAppleScriptEditorWC::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kSelectedTab)
        selectedTab = value.toInt();
    else if (id == kLanguage)
        value.toInt() == 1 ? useJavaScriptForAutomation() : useStandardAppleScript();
    else if (id == kRunInBackground)
        runInBackground = value.toBool();
    else if (id == kScriptView)
        source = value.toString();
}

void PVLAppleScriptEditorWC::performAction(const QString& id)
{
    if (id == kRunScriptButton)
        runScript();
    else if (id == kChooseFile)
        chooseScriptFile();
}

void PVLAppleScriptEditorWC::useStandardAppleScript()
{
    appleScriptORJS = 0;
    m_controller->setLanguage(pvl::ScriptLanguage::AppleScript);
}

void PVLAppleScriptEditorWC::useJavaScriptForAutomation()
{
    appleScriptORJS = 1;
    m_controller->setLanguage(pvl::ScriptLanguage::JavaScript);
}

void PVLAppleScriptEditorWC::showResult(const QVariant& reply)
{
    // A runner that answered nothing leaves the last result in place.
    if (!reply.isValid() || reply.isNull())
        return;
    scriptResult = reply.toString();
    changed();
}

void PVLAppleScriptEditorWC::runScript()
{
    // This route alone can be stopped from the button. The controller's state, not the button's
    // title, decides whether a press starts or stops the script.
    if (selectedTab == kSourceTab && !runInBackground) {
        switch (m_controller->state()) {
        case PVLScriptController::State::Running:
            m_controller->stopScript();
            m_runButtonTitle = localizedString("Run Script");
            break;
        case PVLScriptController::State::Stopped:
            m_controller->runScript(source);
            m_runButtonTitle = localizedString("Stop Script");
            // Called after the title is set: if the script has already ended, this check puts "Run
            // Script" back at once. Otherwise it starts the polling.
            checkScriptState();
            break;
        }
        changed();
        return;
    }
    if (selectedTab != kSourceTab && selectedTab != kFileTab)
        return;
    PVLScriptActions* scripts = PVLFormScriptRunners::scripts();
    if (!scripts) {
        PVLLog("FORM", "no script runners: the script is not run");
        return;
    }
    // The answer comes on any thread; the sheet is only touched on the main queue.
    std::weak_ptr<int> alive = m_alive;
    const PVLReply reply = [this, alive](const QVariant& value) {
        // The token is tested inside the posted call, not when the answer arrives, as the sheet
        // may be destroyed while the call waits in the queue.
        pvl::MainThread::post([this, alive, value] {
            if (alive.lock())
                showResult(value);
        });
    };
    // File runs pass the path as stored, with "~" for the home folder, and no language. What
    // remains for the last branch is source in the background, with a flag that is true for
    // JavaScript.
    if (selectedTab == kFileTab && runInBackground)
        scripts->runAppleScripWithPathInBackground(chosenPath, reply);
    else if (selectedTab == kFileTab)
        scripts->runAppleScripWithPathOnMainThread(chosenPath, reply);
    else
        scripts->runAppleScriptInBackground(source, appleScriptORJS == 1, reply);
}

void PVLAppleScriptEditorWC::checkScriptState()
{
    if (m_controller->state() == PVLScriptController::State::Stopped) {
        m_runButtonTitle = localizedString("Run Script");
        changed();
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    // Fires once and arms itself again through checkScriptState until the controller reports
    // Stopped. The button can therefore show "Stop Script" for up to about one interval after the
    // script has ended.
    m_stateWatch = pvl::clock().callAfter(kStatePollInterval, [this, alive] {
        if (alive.lock())
            checkScriptState();
    });
}

std::optional<QString> PVLAppleScriptEditorWC::askForScriptFile()
{
    PVLFileDialogRequest request;
    request.title = localizedString("Choose Script File");
    request.directory = QDir::homePath();
    request.chooseFiles = true;
    request.chooseDirectories = false;
    const std::optional<QString> chosen = PVLFileDialogRunner::run(request);
    if (!chosen)
        return std::nullopt;
    // An empty path is not a cancel: the user did answer, so the alert explains why no file was
    // taken, and the caller gets an empty string instead of nothing.
    if (chosen->isEmpty()) {
        pvl::AlertRequest alert;
        alert.messageText = localizedString("File not accessible");
        alert.informativeText = localizedString("For some unknown reason Pivolan can't access the selected file :-(");
        alert.buttons = {localizedString("Ok")};
        alert.style = pvl::AlertStyle::Informational;
        pvl::desktop().runModalAlert(alert);
        return QString();
    }
    return pathWithTilde(*chosen);
}

void PVLAppleScriptEditorWC::chooseScriptFile()
{
    const std::optional<QString> chosen = askForScriptFile();
    // Cancelling keeps the former path, whereas an answer without a path replaces it with an empty
    // one.
    if (!chosen)
        return;
    chosenPath = *chosen;
    changed();
}
