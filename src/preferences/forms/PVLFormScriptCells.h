#pragma once

#include "platform/core/Clock.h"
#include "platform/script/ScriptObject.h"
#include "preferences/forms/PVLFormConfigBaseCell.h"

#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QVariantMap>

#include <memory>

class PVLScriptActions;
class PVLScrollBlockingScrollView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

// The script runners the script cells run through: the dispatcher's action primitives',
// or the stand-in a test installs.
class PVLFormScriptRunners
{
public:
    static PVLScriptActions* scripts();
    // Null restores the dispatcher's.
    static void setScripts(PVLScriptActions* scripts);
};

// Compiles and runs a script in the program's own process, one run at a time, and can
// stop a run. JavaScript runs on a thread of its own so that the window stays responsive
// and Stop can end it; AppleScript has no interpreter here, so compiling and running it
// answer kUnavailableMessage. Results reach the main thread through resultHandler.
class PVLScriptController : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Stopped,
        Running
    };

    explicit PVLScriptController(QObject* parent = nullptr);
    ~PVLScriptController() override;

    void setLanguage(pvl::ScriptLanguage language) { m_language = language; }
    pvl::ScriptLanguage language() const { return m_language; }

    // The compile error's text; empty when the source compiles.
    QString compileScript(const QString& source) const;
    // Starts a run unless one is running; its result (or error) text goes to the handler.
    void runScript(const QString& source);
    void stopScript();
    State state() const;

    // Called on the main thread with each run's result text.
    std::function<void(const QString&)> resultHandler;

private:
    void finished(const QString& text);

    pvl::ScriptLanguage m_language = pvl::ScriptLanguage::AppleScript;
    mutable QMutex m_lock;
    // The running script, owned by its thread; null while none runs.
    pvl::ScriptObject* m_running = nullptr;
    bool m_stopRequested = false;
    QPointer<QThread> m_thread;
};

// The base of the two script cells: a script area and a result area under it, whose
// heights are dragged on the cell (a press above the result area moves the script's, one
// below moves the result's). Only heights above kMinimumHeight apply; each is kept in the
// user defaults under its pattern filled with the field id, for every form showing it.
class PVLFormScriptAreasCell : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    static constexpr double kMinimumHeight = 20;

    // A drag of the script (area 1) or result (area 2) area's lower edge by deltaY points.
    void mouseDragged(int area, double deltaY);
    double scriptHeight() const { return m_scriptHeight; }
    double resultHeight() const { return m_resultHeight; }

protected:
    PVLFormScriptAreasCell(QString scriptHeightKey, QString resultHeightKey, QWidget* parent);
    // The scroll areas whose heights the cell sets.
    void setAreas(QScrollArea* script, QScrollArea* result);
    // Applies the stored heights that are above kMinimumHeight.
    void applyStoredHeights();
    // The stored height of the script area; nothing when none is stored.
    std::optional<double> storedScriptHeight() const;
    void setScriptHeight(double height);
    void setResultHeight(double height);
    // The control that takes the focus when a drag starts.
    virtual QWidget* dragFocusView() const = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QString heightKey(const QString& pattern) const;

    QString m_scriptHeightKey;
    QString m_resultHeightKey;
    QScrollArea* m_scriptArea = nullptr;
    QScrollArea* m_resultArea = nullptr;
    double m_scriptHeight = 0;
    double m_resultHeight = 0;
    int m_resizeElement = 0;
    double m_lastDragY = 0;
};

// The script editor of script actions and script widgets (field type "PVLFormAppleScript"):
// inline source in AppleScript or JavaScript, or the path of a script file; a switch for
// running in the background; compile, run and pop-out buttons; the result under the
// source. Its value is the script-settings dictionary (keys below). The source area's and
// the result area's heights are dragged on the cell and kept per field id.
class PVLFormAppleScriptCell : public PVLFormScriptAreasCell
{
    Q_OBJECT
public:
    explicit PVLFormAppleScriptCell(QWidget* parent = nullptr);
    ~PVLFormAppleScriptCell() override;

    static inline const QString kScriptType = QStringLiteral("PVLScriptType");
    static inline const QString kSource = QStringLiteral("PVLTouchBarAppleScriptString");
    static inline const QString kUsePath = QStringLiteral("PVLTouchBarAppleScriptUsePath");
    static inline const QString kPath = QStringLiteral("PVLTouchBarAppleScriptPath");
    static inline const QString kRunInBackground = QStringLiteral("PVLAppleScriptRunInBackground");
    static inline const QString kSourceHeightKey = QStringLiteral("NEWUI_APPLESCRIPT_%1");
    static inline const QString kResultHeightKey = QStringLiteral("NEWUI_APPLERESULT_%1");
    static constexpr double kInlineHeight = 300;
    static constexpr double kFileModeHeight = 10;
    static constexpr double kResultHeight = 80;
    static constexpr double kStatePollInterval = 2;
    // The pop-up's items by tag.
    enum SourceType
    {
        AppleScriptSource = 0,
        JavaScriptSource = 1,
        ScriptFile = 2
    };

    void setupWithFieldDictionary() override;
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;
    void setDisabled(bool disabled) override;

    void updateUI();
    void saveChanges();
    void showScriptView();
    void showPathSelector();
    void checkScriptState();

    // The control actions.
    void didChangeSourceType();
    void didChangeBackgroundState();
    void chooseScriptFilePath();
    void compile();
    void runScript();
    void popout();

    const QVariantMap& scriptSettings() const { return m_scriptSettings; }
    int selectedTag() const;
    void selectTag(int tag);

    QPushButton* compileButton() const { return m_compileButton; }
    QPushButton* runScriptButton() const { return m_runScriptButton; }
    QToolButton* popoutButton() const { return m_popoutButton; }
    QPlainTextEdit* scriptView() const { return m_scriptView; }
    QPlainTextEdit* resultView() const { return m_resultView; }
    QComboBox* scriptTypeSelector() const { return m_scriptTypeSelector; }
    PVLScriptController* scriptController() const { return m_scriptController; }
    PVLScrollBlockingScrollView* scriptScrollView() const { return m_scriptScrollView; }
    QScrollArea* resultScrollView() const { return m_resultScrollView; }
    QLineEdit* filePathTextField() const { return m_filePathTextField; }
    QLabel* chosenPathField() const { return m_chosenPathField; }
    QPushButton* chooseScriptButton() const { return m_chooseScriptButton; }
    QCheckBox* runInBackgroundCheckbox() const { return m_runInBackgroundCheckbox; }

protected:
    QWidget* dragFocusView() const override;

private:
    void showResult(const QVariant& reply);

    QComboBox* m_scriptTypeSelector = nullptr;
    QCheckBox* m_runInBackgroundCheckbox = nullptr;
    QPushButton* m_compileButton = nullptr;
    QPushButton* m_runScriptButton = nullptr;
    QToolButton* m_popoutButton = nullptr;
    PVLScrollBlockingScrollView* m_scriptScrollView = nullptr;
    QPlainTextEdit* m_scriptView = nullptr;
    QLabel* m_chosenPathField = nullptr;
    QLineEdit* m_filePathTextField = nullptr;
    QPushButton* m_chooseScriptButton = nullptr;
    QScrollArea* m_resultScrollView = nullptr;
    QPlainTextEdit* m_resultView = nullptr;
    PVLScriptController* m_scriptController = nullptr;

    QVariantMap m_scriptSettings;
    bool m_updating = false;
    pvl::Timer m_stateWatch;
};

// The shell-task editor (field type "PVLFormShellScript"): the interpreter's launch path,
// its parameters, an environment-variable text and the script; Run executes the task
// through the shell-script runner and shows its output. Its value is the shell-script
// settings dictionary with exactly the three keys below. A launch path, parameter or
// environment text containing ":::" is refused: the stored launch configuration joins the
// parts with it.
class PVLFormShellScriptCell : public PVLFormScriptAreasCell
{
    Q_OBJECT
public:
    explicit PVLFormShellScriptCell(QWidget* parent = nullptr);
    ~PVLFormShellScriptCell() override;

    static inline const QString kScript = QStringLiteral("PVLTouchBarShellScriptString");
    static inline const QString kConfig = QStringLiteral("PVLTouchBarShellScriptConfig");
    static inline const QString kEnvironment = QStringLiteral("PVLShellScriptEnvironmentVars");
    static inline const QString kSeparator = QStringLiteral(":::");
    static inline const QString kScriptHeightKey = QStringLiteral("NEWUI_SHELLSSCRIPT_%1");
    static inline const QString kResultHeightKey = QStringLiteral("NEWUI_SHELLRESULT_%1");
    static inline const QString kDefaultLaunchPath = QStringLiteral("/bin/bash");
    static inline const QString kDefaultParameters = QStringLiteral("-c");
    static inline const QString kNothingReturned = QStringLiteral("Error/Nothing was returned");
    static constexpr double kScriptHeight = 120;
    static constexpr double kResultHeight = 80;

    // The parts of a stored launch configuration: launch path, parameters and
    // environment; nothing for a text of other than two or four parts. Empty parts are
    // unset (empty strings).
    struct LaunchConfiguration
    {
        QString launchPath;
        QString parameters;
        QString environment;
    };
    static std::optional<LaunchConfiguration> parseLaunchConfiguration(const QString& text);
    static QString launchConfiguration(const QString& launchPath, const QString& parameters,
                                       const QString& environment);

    void setupWithFieldDictionary() override;
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;
    void setDisabled(bool disabled) override;

    void save();
    void runScript();
    void undock();

    // The value as the last load or save left it.
    const QVariantMap& shellScriptSettings() const { return m_shellScriptSettings; }
    QString launchCommand() const { return m_launchCommand; }
    QString launchParameters() const { return m_launchParameters; }
    QString environmentVars() const { return m_environmentVars; }

    QLineEdit* launchPathField() const { return m_launchPathField; }
    QLineEdit* parameterField() const { return m_parameterField; }
    QLineEdit* environmentVariablesField() const { return m_environmentVariablesField; }
    QPlainTextEdit* scriptTextView() const { return m_scriptTextView; }
    QPlainTextEdit* resultTextView() const { return m_resultTextView; }
    QScrollArea* resultScrollView() const { return m_resultScrollView; }
    QLabel* messageLabel() const { return m_messageLabel; }
    QPushButton* runButton() const { return m_runButton; }
    QToolButton* undockButton() const { return m_undockButton; }

protected:
    QWidget* dragFocusView() const override;
    bool event(QEvent* event) override;

private:
    void controlTextDidChange(QLineEdit* field);
    // The message about ":::" while a field holds it; empty otherwise.
    QString refusal() const;

    QLineEdit* m_launchPathField = nullptr;
    QLineEdit* m_parameterField = nullptr;
    QLineEdit* m_environmentVariablesField = nullptr;
    QLabel* m_messageLabel = nullptr;
    QPlainTextEdit* m_scriptTextView = nullptr;
    QScrollArea* m_scriptScrollView = nullptr;
    QPlainTextEdit* m_resultTextView = nullptr;
    QScrollArea* m_resultScrollView = nullptr;
    QPushButton* m_runButton = nullptr;
    QToolButton* m_undockButton = nullptr;

    QVariantMap m_shellScriptSettings;
    QString m_launchCommand;
    QString m_launchParameters;
    QString m_environmentVars;
    bool m_showingValue = false;
};

// Registers the two script cells with the configuration column's cell layouts.
void PVLRegisterScriptCells();
