/*
 * Edits, runs and shows the output of scripts in two form cells, with a controller that runs
 * JavaScript on a worker thread. A stored map enters through setValue and fills the widgets; edits
 * write it back and end in reportChange, while a flag in each cell holds back saves during
 * loading. Runs go to the controller or to the script actions from PVLFormScriptRunners, and their
 * answers are posted to the main thread, where a QPointer tells whether the receiver still exists.
 * A common base class sizes the source and result areas and stores dragged heights.
 */
#include "preferences/forms/PVLFormScriptCells.h"

#include "actions/PVLActionTopics.h"
#include "actions/PVLActions.h"
#include "app/PVLLog.h"
#include "app/ui/PVLScrollBlockingScrollView.h"
#include "dispatch/PVLShortcutter.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/forms/PVLFileDialogRunner.h"
#include "preferences/forms/PVLFormCellRegistry.h"
#include "preferences/forms/PVLFormConfigurationVC.h"
#include "windows/PVLSettingsValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDynamicPropertyChangeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using pvl::localizedString;

// Returns a reference to the static pointer, so setScripts can assign through it. Null means that
// nothing is installed. The pointer does not own its object.
PVLScriptActions*& installedScripts()
{
    static PVLScriptActions* scripts = nullptr;
    return scripts;
}

// Values of a settings dictionary as the cells read them: stored settings come from
// presets, so a value of another kind counts as absent.
std::optional<QString> stringOf(const QVariantMap& map, const QString& key)
{
    // A null string means absent, while an empty one counts as a present value.
    const QString text = PVLSettingsValues::text(map, qPrintable(key));
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

std::optional<bool> flagOf(const QVariantMap& map, const QString& key)
{
    // Three outcomes are kept apart: a nonzero number is true, 0 is false, and no number gives
    // nothing. The Apple Script cell relies on the last one to tell a missing background key from
    // a switch that is off.
    const std::optional<double> number = PVLSettingsValues::number(map, qPrintable(key));
    return number ? std::optional<bool>(*number != 0) : std::nullopt;
}

// A text view in a scroll area of a fixed height; the view scrolls its own text.
template <class Area> Area* areaAround(QPlainTextEdit* view, QWidget* parent, const char* name)
{
    auto* area = new Area(parent);
    area->setObjectName(QLatin1String(name));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setMinimumSize(0, 0);
    // The area stretches the view to its viewport. Ignoring the view's vertical size hint lets it
    // shrink to a low area, so long text scrolls inside the view instead of making it taller than
    // the area.
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    area->setWidget(view);
    return area;
}

QPlainTextEdit* textView(const char* name)
{
    // Created without a parent: areaAround hands it to QScrollArea::setWidget, which takes
    // ownership.
    auto* view = new QPlainTextEdit;
    view->setObjectName(QLatin1String(name));
    // Tab types a tab character into the script instead of moving the focus.
    view->setTabChangesFocus(false);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    return view;
}

// A reply of a runner, taken onto the main thread for a cell that may be gone by then.
template <class Cell> PVLReply replyOnMainThread(Cell* cell, void (Cell::*show)(const QVariant&))
{
    // The runner may answer on another thread and long after the request. The pointer is tested
    // inside the posted call, on the thread that owns the cell, so the cell cannot go away between
    // the test and the use.
    QPointer<Cell> self(cell);
    return [self, show](const QVariant& value) {
        pvl::MainThread::post([self, show, value] {
            if (self)
                (self.data()->*show)(value);
        });
    };
}

bool isReplyText(const QVariant& value)
{
    return value.isValid() && !value.isNull();
}

PVLFormConfigurationVC* configurationPaneOf(PVLFormConfigBaseCell* cell)
{
    PVLRootPreferencesWC* root = cell->rootWC();
    // Gives null when the cell has no root window or its pane is of another class; the callers
    // then do nothing.
    return root ? qobject_cast<PVLFormConfigurationVC*>(root->configurationVC()) : nullptr;
}

} // namespace

// ---- runners ---------------------------------------------------------------------------------

PVLScriptActions* PVLFormScriptRunners::scripts()
{
    // Installed runners take precedence over those of the shared action performer. The result is
    // null when nothing is installed and the performer is not a PVLActions, so callers have to
    // test it.
    if (installedScripts())
        return installedScripts();
    auto* actions = dynamic_cast<PVLActions*>(PVLShortcutter::sharedInstance()->perform());
    return actions ? actions->scripts() : nullptr;
}

void PVLFormScriptRunners::setScripts(PVLScriptActions* scripts)
{
    // Passing null goes back to the lookup through the shared performer. The caller keeps
    // ownership and must keep the object alive while it is installed.
    installedScripts() = scripts;
}

// ---- script controller ---------------------------------------------------------------------

PVLScriptController::PVLScriptController(QObject* parent) : QObject(parent) { }

// The worker uses m_lock and m_running through this, so the thread has to end before the members
// are destroyed. The stop request comes first, so that a running script is interrupted before the
// wait. A finished call still queued then finds its QPointer null and does nothing, which is why
// the thread is deleted here.
PVLScriptController::~PVLScriptController()
{
    stopScript();
    if (m_thread) {
        m_thread->wait();
        delete m_thread.data();
    }
}

// Compiles with a script object of its own, on the calling thread, and does not touch a running
// script. An empty result means success; otherwise it is the text to show.
QString PVLScriptController::compileScript(const QString& source) const
{
    const std::unique_ptr<pvl::ScriptObject> script = pvl::ScriptObject::make(source, m_language);
    if (!script)
        return QString::fromLatin1(pvl::ScriptObject::kUnavailableMessage);
    QString error;
    return script->compile(&error) ? QString() : error;
}

// Running lasts until finished clears m_thread on the main thread, so a script whose code has
// already ended can still count as running for a moment.
PVLScriptController::State PVLScriptController::state() const
{
    QMutexLocker lock(&m_lock);
    return m_thread ? State::Running : State::Stopped;
}

void PVLScriptController::runScript(const QString& source)
{
    // One script at a time: a second request during a run is dropped, not queued.
    if (state() == State::Running)
        return;
    // No thread is started for another language. The message reaches resultHandler before
    // runScript returns, and the state stays Stopped.
    if (m_language != pvl::ScriptLanguage::JavaScript) {
        finished(QString::fromLatin1(pvl::ScriptObject::kUnavailableMessage));
        return;
    }
    // Both pointers are needed. The worker may use this because the destructor waits for it, but
    // the call it posts can run after the controller is gone and therefore tests self.
    QPointer<PVLScriptController> self(this);
    QThread* thread = QThread::create([this, self, source] {
        std::unique_ptr<pvl::ScriptObject> script = pvl::ScriptObject::make(source, pvl::ScriptLanguage::JavaScript);
        {
            // Publishing the script and testing for an earlier stop happen under one lock. A stop
            // made before the script object existed is seen here, and a later one finds m_running,
            // so neither is lost.
            QMutexLocker lock(&m_lock);
            m_running = script.get();
            if (m_stopRequested)
                script->interrupt();
        }
        QString error;
        const std::optional<QString> result = script->execute(&error);
        {
            // Cleared while the script object still exists. It is destroyed when this function
            // ends, and stopScript must not find a pointer to it after that.
            QMutexLocker lock(&m_lock);
            m_running = nullptr;
        }
        // Without a result the error text takes its place, so both reach the handler in the same
        // way.
        const QString text = result ? *result : error;
        pvl::MainThread::post([self, text] {
            if (self)
                self->finished(text);
        });
    });
    {
        // Set before the thread starts. Resetting the request afterwards could wipe out a stop
        // that had already arrived, and with m_thread in place state() reports Running as soon as
        // runScript returns.
        QMutexLocker lock(&m_lock);
        m_stopRequested = false;
        m_thread = thread;
    }
    thread->start();
}

void PVLScriptController::stopScript()
{
    // Only asks for the stop and does not wait; the state changes later, in finished. If no script
    // is running the request has no lasting effect, since the next runScript resets it.
    QMutexLocker lock(&m_lock);
    m_stopRequested = true;
    if (m_running)
        m_running->interrupt();
}

void PVLScriptController::finished(const QString& text)
{
    // The thread is taken out of the member under the lock, then waited for and deleted outside
    // it. The worker posts this call as its last step, so the wait is short. After an unavailable
    // language there is no thread, and both steps are skipped.
    QThread* ended = nullptr;
    {
        QMutexLocker lock(&m_lock);
        ended = m_thread;
        m_thread = nullptr;
    }
    if (ended) {
        ended->wait();
        delete ended;
    }
    // Called last, when the state is already Stopped, so a handler could start the next script.
    if (resultHandler)
        resultHandler(text);
}

// ---- the areas of a script cell ------------------------------------------------------------

PVLFormScriptAreasCell::PVLFormScriptAreasCell(QString scriptHeightKey, QString resultHeightKey, QWidget* parent)
    : PVLFormConfigBaseCell(parent),
      m_scriptHeightKey(std::move(scriptHeightKey)),
      m_resultHeightKey(std::move(resultHeightKey))
{ }

// Has to be called before the height setters and before mouse events arrive, because they use both
// areas without a null test. Ownership stays with the areas' Qt parents.
void PVLFormScriptAreasCell::setAreas(QScrollArea* script, QScrollArea* result)
{
    m_scriptArea = script;
    m_resultArea = result;
}

QString PVLFormScriptAreasCell::heightKey(const QString& pattern) const
{
    // Puts the field's ID into the pattern's place marker, so that fields with different IDs keep
    // separate heights. Without an item the ID is empty.
    return pattern.arg(formItem() ? formItem()->formFieldID : QString());
}

std::optional<double> PVLFormScriptAreasCell::storedScriptHeight() const
{
    return storedNumberForKey(heightKey(m_scriptHeightKey));
}

// A stored height that is missing or not above the minimum is passed over, which leaves the height
// set by the constructor.
void PVLFormScriptAreasCell::applyStoredHeights()
{
    if (const auto stored = storedScriptHeight(); stored && *stored > kMinimumHeight)
        setScriptHeight(*stored);
    if (const auto stored = storedNumberForKey(heightKey(m_resultHeightKey)); stored && *stored > kMinimumHeight)
        setResultHeight(*stored);
}

// Keeps the exact height beside the rounded one the widget gets, so that small drag steps add up:
// from 100, two steps of 0.4 give 100.4, shown as 100, and then 100.8, shown as 101. It does not
// write the stored setting; mouseDragged does.
void PVLFormScriptAreasCell::setScriptHeight(double height)
{
    m_scriptHeight = height;
    m_scriptArea->setFixedHeight(qRound(height));
}

void PVLFormScriptAreasCell::setResultHeight(double height)
{
    m_resultHeight = height;
    m_resultArea->setFixedHeight(qRound(height));
}

// Area 1 is the source and any other number is the result.
void PVLFormScriptAreasCell::mouseDragged(int area, double deltaY)
{
    const double height = (area == 1 ? m_scriptHeight : m_resultHeight) + deltaY;
    // A step that would reach the minimum or go below it is dropped, not clamped, so the area
    // keeps its last height and nothing is stored.
    if (height <= kMinimumHeight)
        return;
    if (area == 1)
        setScriptHeight(height);
    else
        setResultHeight(height);
    // Stored at each accepted step, so no action is needed when the button is released.
    pvl::UserDefaults::standard().setDouble(heightKey(area == 1 ? m_scriptHeightKey : m_resultHeightKey), height);
}

void PVLFormScriptAreasCell::mousePressEvent(QMouseEvent* event)
{
    if (QWidget* focus = dragFocusView())
        focus->setFocus(Qt::MouseFocusReason);
    m_lastDragY = event->position().y();
    // What lies above the result area, the button row included, resizes the source; the rest
    // resizes the result. With the result area's top at 200, a press at 190 picks area 1 and one
    // at 320 picks area 2.
    m_resizeElement = event->position().y() < m_resultArea->geometry().top() ? 1 : 2;
    PVLFormConfigBaseCell::mousePressEvent(event);
}

void PVLFormScriptAreasCell::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || !m_resizeElement)
        return PVLFormConfigBaseCell::mouseMoveEvent(event);
    // Measured from the previous event, not from the press, because mouseDragged adds the delta to
    // the current height.
    const double delta = event->position().y() - m_lastDragY;
    m_lastDragY = event->position().y();
    mouseDragged(m_resizeElement, delta);
}

// ---- AppleScript cell ----------------------------------------------------------------------

PVLFormAppleScriptCell::PVLFormAppleScriptCell(QWidget* parent)
    : PVLFormScriptAreasCell(kSourceHeightKey, kResultHeightKey, parent)
{
    auto* layout = new QVBoxLayout(this);
    // The room below each area is the handle its height is dragged by.
    layout->setContentsMargins(9, 2, 2, 6);
    auto* top = new QHBoxLayout;
    m_scriptTypeSelector = new QComboBox(this);
    m_scriptTypeSelector->setObjectName(QStringLiteral("scriptTypeSelector"));
    // Each entry carries its source type as item data. selectTag and selectedTag go by that
    // number, so the entries' order and titles can change without affecting stored settings.
    m_scriptTypeSelector->addItem(localizedString("AppleScript (not available on this system)"),
                                  int(AppleScriptSource));
    m_scriptTypeSelector->addItem(localizedString("JavaScript"), int(JavaScriptSource));
    m_scriptTypeSelector->addItem(localizedString("Script File"), int(ScriptFile));
    top->addWidget(m_scriptTypeSelector);
    m_runInBackgroundCheckbox = new QCheckBox(localizedString("Run in background"), this);
    m_runInBackgroundCheckbox->setObjectName(QStringLiteral("runInBackgroundCheckbox"));
    top->addWidget(m_runInBackgroundCheckbox);
    top->addStretch(1);
    layout->addLayout(top);

    auto* file = new QHBoxLayout;
    m_chosenPathField = new QLabel(localizedString("Script File:"), this);
    m_chosenPathField->setObjectName(QStringLiteral("chosenPathField"));
    file->addWidget(m_chosenPathField);
    m_filePathTextField = new QLineEdit(this);
    m_filePathTextField->setObjectName(QStringLiteral("filePathTextField"));
    file->addWidget(m_filePathTextField, 1);
    m_chooseScriptButton = new QPushButton(localizedString("Choose Script"), this);
    m_chooseScriptButton->setObjectName(QStringLiteral("chooseScriptButton"));
    file->addWidget(m_chooseScriptButton);
    layout->addLayout(file);

    m_scriptView = textView("scriptView");
    m_scriptScrollView = areaAround<PVLScrollBlockingScrollView>(m_scriptView, this, "scriptScrollView");
    layout->addWidget(m_scriptScrollView);
    // The buttons sit between the source and its result, so the row fits a narrow column.
    auto* buttons = new QHBoxLayout;
    m_compileButton = new QPushButton(localizedString("Compile"), this);
    m_compileButton->setObjectName(QStringLiteral("compileButton"));
    buttons->addWidget(m_compileButton);
    m_runScriptButton = new QPushButton(localizedString("Run Script"), this);
    m_runScriptButton->setObjectName(QStringLiteral("runScriptButton"));
    buttons->addWidget(m_runScriptButton);
    buttons->addStretch(1);
    m_popoutButton = new QToolButton(this);
    m_popoutButton->setObjectName(QStringLiteral("popoutButton"));
    m_popoutButton->setText(QStringLiteral("\u2197"));
    m_popoutButton->setToolTip(localizedString("Open in Separate Window"));
    buttons->addWidget(m_popoutButton);
    layout->addLayout(buttons);
    m_resultView = textView("resultView");
    m_resultView->setPlaceholderText(localizedString("Result"));
    m_resultScrollView = areaAround<QScrollArea>(m_resultView, this, "resultScrollView");
    layout->addWidget(m_resultScrollView);

    m_scriptController = new PVLScriptController(this);
    // The handler can hold a plain this because the controller is a child of the cell and does not
    // outlive it.
    m_scriptController->resultHandler = [this](const QString& text) { m_resultView->setPlainText(text); };

    // The activated signal comes from the user's choice alone, so selectTag inside updateUI does
    // not lead back here.
    connect(m_scriptTypeSelector, &QComboBox::activated, this, [this] { didChangeSourceType(); });
    connect(m_runInBackgroundCheckbox, &QCheckBox::clicked, this, [this] { didChangeBackgroundState(); });
    connect(m_chooseScriptButton, &QPushButton::clicked, this, [this] { chooseScriptFilePath(); });
    connect(m_compileButton, &QPushButton::clicked, this, [this] { compile(); });
    connect(m_runScriptButton, &QPushButton::clicked, this, [this] { runScript(); });
    connect(m_popoutButton, &QToolButton::clicked, this, [this] { popout(); });
    // Unlike activated, textChanged also fires for setPlainText, hence the test of m_updating.
    connect(m_scriptView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating)
            saveChanges();
    });
    // A typed path is taken on the next save; the end of typing is one.
    connect(m_filePathTextField, &QLineEdit::editingFinished, this, [this] {
        if (selectedTag() == ScriptFile)
            saveChanges();
    });

    // Must precede the height calls below, which resize the areas registered here.
    setAreas(m_scriptScrollView, m_resultScrollView);
    // The layout's starting state: the source hidden and flat.
    m_scriptScrollView->hide();
    setScriptHeight(kFileModeHeight);
    setResultHeight(kResultHeight);
    applyBaseFontSize({m_scriptView, m_resultView});
}

PVLFormAppleScriptCell::~PVLFormAppleScriptCell()
{
    // Drops a pending poll of the script state; the poll's own QPointer covers one that is already
    // on its way.
    m_stateWatch.cancel();
}

void PVLFormAppleScriptCell::setupWithFieldDictionary()
{
    // updateUI fills this field only when a path is stored, so without the clearing a path from an
    // earlier item would stay visible.
    m_filePathTextField->clear();
    applyStoredHeights();
}

void PVLFormAppleScriptCell::setValue(const QVariant& value)
{
    // A value that is no map counts as an empty one, which selects the AppleScript type with no
    // path.
    m_scriptSettings = value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
    updateUI();
}

int PVLFormAppleScriptCell::selectedTag() const
{
    return m_scriptTypeSelector->currentData().toInt();
}

void PVLFormAppleScriptCell::selectTag(int tag)
{
    // findData gives -1 for a tag that is not in the list; the selection then stays.
    const int index = m_scriptTypeSelector->findData(tag);
    if (index >= 0)
        m_scriptTypeSelector->setCurrentIndex(index);
}

void PVLFormAppleScriptCell::updateUI()
{
    // Holds back the save that setPlainText would trigger. That save would write the selector's
    // old type and the old path mode into m_scriptSettings before the lines below have read them.
    m_updating = true;
    if (const auto source = stringOf(m_scriptSettings, kSource)) {
        m_scriptView->setPlainText(*source);
        showScriptView();
    }
    const std::optional<bool> background = flagOf(m_scriptSettings, kRunInBackground);
    // Without the key the cell never writes it: the switch does not apply to this script.
    if (!background)
        m_runInBackgroundCheckbox->hide();
    m_runInBackgroundCheckbox->setChecked(background.value_or(false));

    // The stored type is read as a flag: nonzero is JavaScript, while 0 or no value is
    // AppleScript.
    const int tag = flagOf(m_scriptSettings, kScriptType).value_or(false) ? JavaScriptSource : AppleScriptSource;
    selectTag(tag);
    // Taken before the selector can move to Script File below, since that entry names no language.
    m_scriptController->setLanguage(selectedTag() == JavaScriptSource ? pvl::ScriptLanguage::JavaScript
                                                                      : pvl::ScriptLanguage::AppleScript);
    if (flagOf(m_scriptSettings, kUsePath).value_or(false)) {
        if (const auto path = stringOf(m_scriptSettings, kPath)) {
            m_filePathTextField->setText(*path);
            selectTag(ScriptFile);
        }
        showPathSelector();
    } else {
        showScriptView();
    }
    m_updating = false;
    // Loading therefore reports a change as well: the map goes out with the path switch and the
    // script type filled in, even if the loaded value lacked them.
    saveChanges();
}

void PVLFormAppleScriptCell::showScriptView()
{
    m_scriptScrollView->show();
    m_chooseScriptButton->hide();
    m_chosenPathField->hide();
    m_filePathTextField->hide();
    m_compileButton->setEnabled(true);
    // File mode has flattened the area, so a height must be set again here. A stored one below the
    // minimum, or none at all (taken as 0), gives the inline height.
    const double stored = storedScriptHeight().value_or(0);
    setScriptHeight(stored < kMinimumHeight ? kInlineHeight : stored);
}

void PVLFormAppleScriptCell::showPathSelector()
{
    m_scriptScrollView->hide();
    m_chooseScriptButton->show();
    m_chosenPathField->show();
    m_filePathTextField->show();
    m_compileButton->setEnabled(false);
    // This flat height is not stored, so the user's own height is still there when showScriptView
    // returns to the source.
    setScriptHeight(kFileModeHeight);
}

void PVLFormAppleScriptCell::saveChanges()
{
    // The default for a script file; the branch for typed source overwrites it with the selected
    // tag. The map is updated key by key, so the source survives a switch to a file, and the path
    // survives a switch back.
    m_scriptSettings.insert(kScriptType, 0);
    const int tag = selectedTag();
    if (tag == ScriptFile) {
        m_scriptSettings.insert(kUsePath, true);
        m_scriptSettings.insert(kPath, m_filePathTextField->text());
    } else {
        m_scriptSettings.insert(kUsePath, false);
        m_scriptSettings.insert(kScriptType, tag);
        m_scriptSettings.insert(kSource, m_scriptView->toPlainText());
    }
    // isHidden tells whether the checkbox itself was hidden. isVisible would also be false while
    // the whole form is off screen, and the setting would then be left out.
    if (!m_runInBackgroundCheckbox->isHidden())
        m_scriptSettings.insert(kRunInBackground, m_runInBackgroundCheckbox->isChecked());
    reportChange(m_scriptSettings);
}

void PVLFormAppleScriptCell::didChangeSourceType()
{
    if (selectedTag() == ScriptFile)
        showPathSelector();
    else
        showScriptView();
    // The save has to come before updateUI, which sets the selector from the stored map: in the
    // other order the old type would undo the user's choice.
    saveChanges();
    updateUI();
}

void PVLFormAppleScriptCell::didChangeBackgroundState()
{
    // Saved first for the same reason: updateUI sets the checkbox from the map.
    saveChanges();
    updateUI();
}

void PVLFormAppleScriptCell::chooseScriptFilePath()
{
    PVLFileDialogRequest request;
    request.title = localizedString("Choose Script");
    request.directory = QDir::homePath();
    const std::optional<QString> path = PVLFileDialogRunner::run(request);
    // A cancelled dialog changes nothing.
    if (!path)
        return;
    m_filePathTextField->setText(*path);
    // Setting the text from code emits no editingFinished, so the new path must be saved
    // explicitly.
    saveChanges();
    updateUI();
}

void PVLFormAppleScriptCell::compile()
{
    const QString error = m_scriptController->compileScript(m_scriptView->toPlainText());
    // A successful compile leaves the last result on display.
    if (!error.isEmpty())
        m_resultView->setPlainText(error);
}

void PVLFormAppleScriptCell::showResult(const QVariant& reply)
{
    // A runner that answered nothing leaves the last result in place.
    if (isReplyText(reply))
        m_resultView->setPlainText(reply.toString());
}

void PVLFormAppleScriptCell::runScript()
{
    // Ends typing in the source, as pressing the button does.
    m_runScriptButton->setFocus(Qt::OtherFocusReason);
    // Both switches come from the stored map, which saveChanges keeps in line with the widgets.
    const bool usePath = flagOf(m_scriptSettings, kUsePath).value_or(false);
    const bool background = flagOf(m_scriptSettings, kRunInBackground).value_or(false);
    // Typed source in the foreground is the one case for the cell's own controller, and there the
    // button both starts and stops the script. The other three combinations go to the script
    // runners and cannot be stopped from here.
    if (!usePath && !background) {
        switch (m_scriptController->state()) {
        case PVLScriptController::State::Running:
            // The label changes at once, although the controller counts as running until its
            // worker has ended; the text of the interrupted run still arrives through
            // resultHandler.
            m_scriptController->stopScript();
            m_runScriptButton->setText(localizedString("Run Script"));
            break;
        case PVLScriptController::State::Stopped:
            m_runScriptButton->setText(localizedString("Stop Script"));
            m_scriptController->runScript(m_scriptView->toPlainText());
            // Called after the start so that it sees the real state. If the language is
            // unavailable the controller is still stopped, and the label goes straight back to
            // "Run Script"; otherwise the polling begins.
            checkScriptState();
            break;
        }
        return;
    }
    PVLScriptActions* scripts = PVLFormScriptRunners::scripts();
    if (!scripts) {
        PVLLog("FORM", "no script runners: the script is not run");
        return;
    }
    const PVLReply reply = replyOnMainThread(this, &PVLFormAppleScriptCell::showResult);
    const QString path = stringOf(m_scriptSettings, kPath).value_or(QString());
    // With a path, the background switch chooses between the two path calls. Without one,
    // background must be on, because typed source in the foreground has already returned above;
    // that call also receives the script type as a flag.
    if (usePath && background)
        scripts->runAppleScripWithPathInBackground(path, reply);
    else if (usePath)
        scripts->runAppleScripWithPathOnMainThread(path, reply);
    else
        scripts->runAppleScriptInBackground(m_scriptView->toPlainText(),
                                            flagOf(m_scriptSettings, kScriptType).value_or(false), reply);
}

void PVLFormAppleScriptCell::checkScriptState()
{
    if (m_scriptController->state() == PVLScriptController::State::Stopped) {
        m_runScriptButton->setText(localizedString("Run Script"));
        return;
    }
    QPointer<PVLFormAppleScriptCell> self(this);
    // Each poll schedules the next until the controller has stopped. Keeping the latest handle in
    // m_stateWatch lets the destructor cancel it.
    m_stateWatch = pvl::clock().callAfter(kStatePollInterval, [self] {
        if (self)
            self->checkScriptState();
    });
}

void PVLFormAppleScriptCell::popout()
{
    if (PVLFormConfigurationVC* pane = configurationPaneOf(this))
        pane->undockAppleScript();
}

QWidget* PVLFormAppleScriptCell::dragFocusView() const
{
    return m_compileButton;
}

QWidget* PVLFormAppleScriptCell::keyView() const
{
    return m_scriptView;
}

void PVLFormAppleScriptCell::setDisabled(bool disabled)
{
    PVLFormConfigBaseCell::setDisabled(disabled);
    m_runInBackgroundCheckbox->setEnabled(!disabled);
    m_filePathTextField->setEnabled(!disabled);
    m_scriptTypeSelector->setEnabled(!disabled);
    // Read-only rather than disabled, so the text can still be selected and scrolled.
    m_scriptView->setReadOnly(disabled);
    m_resultView->setReadOnly(disabled);
}

// ---- shell-script cell ---------------------------------------------------------------------

PVLFormShellScriptCell::PVLFormShellScriptCell(QWidget* parent)
    : PVLFormScriptAreasCell(kScriptHeightKey, kResultHeightKey, parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 2, 2, 6);
    // The fields report through textEdited, which setText does not emit, so setValue can fill them
    // without running controlTextDidChange.
    const auto field = [this](const char* name, const QString& placeholder) {
        auto* f = new QLineEdit(this);
        f->setObjectName(QLatin1String(name));
        f->setPlaceholderText(placeholder);
        connect(f, &QLineEdit::textEdited, this, [this, f] { controlTextDidChange(f); });
        return f;
    };
    auto* launch = new QHBoxLayout;
    launch->addWidget(new QLabel(localizedString("Launch Path:"), this));
    m_launchPathField = field("launchPathField", kDefaultLaunchPath);
    launch->addWidget(m_launchPathField, 2);
    launch->addWidget(new QLabel(localizedString("Parameters:"), this));
    m_parameterField = field("parameterField", kDefaultParameters);
    launch->addWidget(m_parameterField, 1);
    layout->addLayout(launch);
    auto* environment = new QHBoxLayout;
    environment->addWidget(new QLabel(localizedString("Environment Variables:"), this));
    m_environmentVariablesField = field("environmentVariablesField", QStringLiteral("NAME=value"));
    environment->addWidget(m_environmentVariablesField, 1);
    layout->addLayout(environment);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setStyleSheet(QStringLiteral("color: #c0392b"));
    m_messageLabel->hide();
    layout->addWidget(m_messageLabel);

    m_scriptTextView = textView("scriptTextView");
    m_scriptScrollView = areaAround<PVLScrollBlockingScrollView>(m_scriptTextView, this, "scriptScrollView");
    layout->addWidget(m_scriptScrollView);
    auto* buttons = new QHBoxLayout;
    m_runButton = new QPushButton(localizedString("Run Script"), this);
    m_runButton->setObjectName(QStringLiteral("runButton"));
    buttons->addWidget(m_runButton);
    buttons->addStretch(1);
    m_undockButton = new QToolButton(this);
    m_undockButton->setObjectName(QStringLiteral("undockButton"));
    m_undockButton->setText(QStringLiteral("\u2197"));
    m_undockButton->setToolTip(localizedString("Open in Separate Window"));
    buttons->addWidget(m_undockButton);
    layout->addLayout(buttons);
    m_resultTextView = textView("resultTextView");
    m_resultTextView->setPlaceholderText(localizedString("Result"));
    m_resultScrollView = areaAround<QScrollArea>(m_resultTextView, this, "resultScrollView");
    layout->addWidget(m_resultScrollView);

    // setPlainText emits textChanged as well, so m_showingValue keeps a load from being saved as
    // an edit.
    connect(m_scriptTextView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_showingValue)
            save();
    });
    connect(m_runButton, &QPushButton::clicked, this, [this] { runScript(); });
    connect(m_undockButton, &QToolButton::clicked, this, [this] { undock(); });
    // The areas have to be known before the heights below are applied to them.
    setAreas(m_scriptScrollView, m_resultScrollView);
    setScriptHeight(kScriptHeight);
    setResultHeight(kResultHeight);
    // The environment field keeps its size.
    applyBaseFontSize({m_scriptTextView, m_resultTextView, m_launchPathField, m_parameterField});
}

PVLFormShellScriptCell::~PVLFormShellScriptCell() = default;

std::optional<PVLFormShellScriptCell::LaunchConfiguration> PVLFormShellScriptCell::parseLaunchConfiguration(
    const QString& text)
{
    // Two parts are a path and parameters: "/bin/sh:::-c" has no environment. Four parts add one,
    // with the third part skipped: "/bin/sh:::-c:::-:::A=1" gives the environment "A=1". Any other
    // count is refused as a whole, so setValue goes on as if no configuration were stored.
    const QStringList parts = text.split(kSeparator);
    if (parts.size() == 2)
        return LaunchConfiguration{parts[0], parts[1], QString()};
    if (parts.size() == 4)
        return LaunchConfiguration{parts[0], parts[1], parts[3]};
    return std::nullopt;
}

QString PVLFormShellScriptCell::launchConfiguration(const QString& launchPath, const QString& parameters,
                                                    const QString& environment)
{
    // Writes the four-part form, with "-" in the place the parser skips. An empty environment
    // still leaves a fourth, empty part, so the text reads back with the same values as long as
    // none of them contains the separator; refusal guards that condition.
    return QStringList{launchPath, parameters, QStringLiteral("-"), environment}.join(kSeparator);
}

void PVLFormShellScriptCell::setupWithFieldDictionary()
{
    applyStoredHeights();
}

void PVLFormShellScriptCell::setValue(const QVariant& value)
{
    // Filling the script view would otherwise call save, which replaces the stored map with one
    // built from the launch values just cleared, before the rest of the loaded map has been read.
    m_showingValue = true;
    m_shellScriptSettings = value.typeId() == QMetaType::QVariantMap ? value.toMap() : QVariantMap();
    // Emptied first so that a configuration that is missing or cannot be parsed does not leave the
    // previous item's launch values in use.
    m_launchCommand.clear();
    m_launchParameters.clear();
    m_environmentVars.clear();
    if (const auto script = stringOf(m_shellScriptSettings, kScript))
        m_scriptTextView->setPlainText(*script);
    const std::optional<QString> storedEnvironment = stringOf(m_shellScriptSettings, kEnvironment);
    if (storedEnvironment)
        m_environmentVariablesField->setText(*storedEnvironment);
    if (const auto text = stringOf(m_shellScriptSettings, kConfig)) {
        if (const auto configuration = parseLaunchConfiguration(*text)) {
            m_launchCommand = configuration->launchPath;
            m_launchParameters = configuration->parameters;
            m_environmentVars = configuration->environment;
        }
    }
    // The field shows what a run and the next save use: without an environment in the
    // configuration, the stored text the field shows is that environment.
    if (m_environmentVars.isEmpty() && storedEnvironment)
        m_environmentVars = *storedEnvironment;
    // The default parameters belong to the default path. A stored path with empty parameters keeps
    // them empty, while stored parameters without a path are combined with the default path.
    if (m_launchCommand.isEmpty()) {
        m_launchCommand = kDefaultLaunchPath;
        if (m_launchParameters.isEmpty())
            m_launchParameters = kDefaultParameters;
    }
    m_launchPathField->setText(m_launchCommand);
    if (!m_launchParameters.isEmpty())
        m_parameterField->setText(m_launchParameters);
    if (!m_environmentVars.isEmpty())
        m_environmentVariablesField->setText(m_environmentVars);
    // Asked after the fields are filled, because refusal reads their texts; stored text that
    // contains the separator is thus reported on loading too.
    const QString message = refusal();
    m_messageLabel->setText(message);
    m_messageLabel->setHidden(message.isEmpty());
    m_showingValue = false;
}

QString PVLFormShellScriptCell::refusal() const
{
    // Looks at the fields and not at the members, since a refused text stays in its field and is
    // never copied to a member while typing.
    for (const QLineEdit* f : {m_launchPathField, m_parameterField, m_environmentVariablesField})
        if (f->text().contains(kSeparator))
            return localizedString(
                "The launch path, the parameters and the environment variables cannot contain \":::\".");
    return {};
}

void PVLFormShellScriptCell::controlTextDidChange(QLineEdit* field)
{
    // The message covers all three fields, while the test further down concerns the edited one.
    // Correcting one field therefore leaves the message up if another still contains the
    // separator.
    const QString message = refusal();
    m_messageLabel->setText(message);
    m_messageLabel->setHidden(message.isEmpty());
    // A refused text is neither taken nor saved: the stored configuration would read back
    // with other parts.
    if (field->text().contains(kSeparator))
        return;
    if (field == m_parameterField)
        m_launchParameters = field->text();
    else if (field == m_launchPathField)
        m_launchCommand = field->text();
    else if (field == m_environmentVariablesField)
        m_environmentVars = field->text();
    // save tests all three fields again. If the path is refused and the user then edits the
    // parameters, the new parameters are kept in their member but not reported; they go out with
    // the next save after the path is corrected.
    save();
}

void PVLFormShellScriptCell::save()
{
    if (!refusal().isEmpty())
        return;
    // The environment is stored twice, inside the configuration and under its own key. On loading,
    // setValue prefers the configuration's and falls back to the separate one.
    m_shellScriptSettings = QVariantMap{
        {kScript, m_scriptTextView->toPlainText()},
        {kConfig, launchConfiguration(m_launchCommand, m_launchParameters, m_environmentVars)},
        {kEnvironment, m_environmentVariablesField->text()},
    };
    reportChange(m_shellScriptSettings);
}

void PVLFormShellScriptCell::runScript()
{
    // The run uses the member values, which lag behind a field whose text was refused. Stopping
    // here prevents a run with other values than those on screen.
    const QString message = refusal();
    if (!message.isEmpty()) {
        m_resultTextView->setPlainText(message);
        return;
    }
    // Differs from replyOnMainThread in its handling of an empty answer: this cell replaces the
    // old result with kNothingReturned, where the Apple Script cell keeps it.
    QPointer<PVLFormShellScriptCell> self(this);
    const PVLReply reply = [self](const QVariant& value) {
        pvl::MainThread::post([self, value] {
            if (self)
                self->m_resultTextView->setPlainText(isReplyText(value) ? value.toString() : kNothingReturned);
        });
    };
    PVLScriptActions* scripts = PVLFormScriptRunners::scripts();
    if (!scripts) {
        // Without runners the same path is used with an invalid value, so the user sees the text
        // for an empty answer.
        reply(QVariant());
        return;
    }
    scripts->runShellTaskWithLaunchPath(m_launchCommand, m_launchParameters, m_scriptTextView->toPlainText(),
                                        m_environmentVars, reply);
}

void PVLFormShellScriptCell::undock()
{
    if (PVLFormConfigurationVC* pane = configurationPaneOf(this))
        pane->undockShellScript();
}

// Setting a dynamic property sends this event once the value is stored, so property() already
// returns the new height. The height is applied but not written to the user defaults, and the
// event still goes on to the base class.
bool PVLFormShellScriptCell::event(QEvent* event)
{
    // The pop-out window gives the script area its own height.
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "scriptAreaHeight")
        setScriptHeight(property("scriptAreaHeight").toDouble());
    return PVLFormConfigBaseCell::event(event);
}

QWidget* PVLFormShellScriptCell::dragFocusView() const
{
    return m_launchPathField;
}

QWidget* PVLFormShellScriptCell::keyView() const
{
    return m_launchPathField;
}

void PVLFormShellScriptCell::setDisabled(bool disabled)
{
    PVLFormConfigBaseCell::setDisabled(disabled);
    m_launchPathField->setEnabled(!disabled);
    m_parameterField->setEnabled(!disabled);
    m_scriptTextView->setReadOnly(disabled);
    m_resultTextView->setReadOnly(disabled);
}

// Has to run before a form asks the registry for either field type. Each factory passes the parent
// on to the new cell, which Qt then deletes along with that parent.
void PVLRegisterScriptCells()
{
    PVLFormCellRegistry& cells = PVLFormCellRegistry::shared();
    cells.registerCell(PVLFormTypeAppleScript, [](QWidget* parent) { return new PVLFormAppleScriptCell(parent); });
    cells.registerCell(PVLFormTypeShellScript, [](QWidget* parent) { return new PVLFormShellScriptCell(parent); });
}
