#pragma once

#include "legacyprefs/PVLSheet.h"
#include "platform/core/Clock.h"

#include <memory>
#include <optional>

class PVLScriptController;

// The sheet that edits the script of the four script actions: 172 and 195 (AppleScript,
// blocking or in the background) and 253 and 252 (JavaScript). The script is typed here
// (source tab, 0) or is a chosen file (file tab, 1); a test run goes through the script
// runners, or, for the source tab in the foreground, through the sheet's own script
// controller, whose end is polled every 2 s on the program's clock.
class PVLAppleScriptEditorWC : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLAppleScriptEditorWC");
    static inline const QString kSelectedTab = QStringLiteral("selectedTab");
    static inline const QString kLanguage = QStringLiteral("appleScriptORJS");
    static inline const QString kRunInBackground = QStringLiteral("runInBackground");
    static inline const QString kScriptView = QStringLiteral("scriptView");
    static inline const QString kChooseFile = QStringLiteral("chooseScriptFile");
    static inline const QString kRunScriptButton = QStringLiteral("runScriptButton");
    static inline const QString kScriptResult = QStringLiteral("scriptResultView");
    static constexpr double kStatePollInterval = 2;

    PVLAppleScriptEditorWC();
    ~PVLAppleScriptEditorWC() override;

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    // initWithGesture: and windowDidLoad.
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    bool isFieldEnabled(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void performAction(const QString& id) override;

    // The action of the two switches: 172, 195, 253 or 252.
    static qint64 actionFor(bool runInBackground, int appleScriptORJS);
    // The path as stored: the home folder at its start written "~".
    static QString pathWithTilde(const QString& path);
    // Asks for one script file, starting in the home folder: nothing when the user
    // cancelled; the chosen path with "~" for the home folder; an empty path, after the
    // "File not accessible" alert, when the dialog answered without a path.
    static std::optional<QString> askForScriptFile();

    void useStandardAppleScript();
    void useJavaScriptForAutomation();
    void runScript();
    void checkScriptState();
    void chooseScriptFile();

    PVLScriptController* scriptController() const { return m_controller.get(); }
    QString runButtonTitle() const { return m_runButtonTitle; }

    int selectedTab = 0;
    QString source;
    QString chosenPath;
    bool runInBackground = false;
    int appleScriptORJS = 0;
    QString scriptResult;

private:
    void showResult(const QVariant& reply);

    std::unique_ptr<PVLScriptController> m_controller;
    QString m_runButtonTitle;
    pvl::Timer m_stateWatch;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
