#pragma once

#include "dispatch/conditions/PVLPredicateEditor.h"
#include "platform/core/Clock.h"

#include <QByteArray>
#include <QDialog>
#include <QPalette>
#include <QPointer>
#include <QString>

#include <functional>

class APP;
class PVLActivationGroups;
class PVLSwitchObserver;
class PivolanAppDelegate;
class Preset;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace pvl {
class ObjectContext;
}

// What the condition builder uses of the program around it (none owned).
struct PVLConditionBuilderEnvironment
{
    // The store a saved group is written into.
    pvl::ObjectContext* context = nullptr;
    // The preset a saved group joins.
    std::function<Preset*()> masterPreset;
    // Saves the store (the application delegate's saveAction).
    std::function<void()> saveAction;
    // Reloads and evaluates the groups when the builder opens, saves and cancels.
    PVLSwitchObserver* tracker = nullptr;
    // The forced accessibility observation, the condition variables and the evaluation
    // of the condition being edited.
    PVLActivationGroups* activationGroups = nullptr;

    // The application delegate's store, save, master preset, context tracker and the
    // tracker's activation groups.
    static PVLConditionBuilderEnvironment fromDelegate(PivolanAppDelegate* delegate);
};

// The sheet in which the user creates or edits a conditional activation group: its
// name, an optional icon and its condition, built row by row over the condition
// variables. While open it shows the live values of the condition variables every 0.2
// seconds, in green while the condition being edited holds, and keeps the
// accessibility observation on so that the window title and focused element are live.
// Save writes the group's APP row; Cancel (also Escape or closing the window) writes
// nothing. The sheet ends with code 1 after Save and -1 after Cancel (QDialog::finished).
//
// Main thread only.
class PVLVariableConditionBuilder : public QDialog
{
    Q_OBJECT
public:
    // The condition of a new group, and of a group whose stored condition cannot be read.
    static constexpr const char* defaultCondition = "windowName CONTAINS '' OR appName CONTAINS ''";
    // Posted after Save (no object); the preferences reload their app list and with it
    // the groups.
    static constexpr const char* reloadAppsNotification = "PVLPreferencesReloadApps";
    static constexpr double propsUpdateInterval = 0.2;

    // The rows the editor offers: one compound row (All, Any, None) and one row per
    // condition variable, each comparing it as text.
    static QList<PVLPredicateEditorRowTemplate> rowTemplates();
    // The display texts of the editor's rows ("ConditionalActivationGroup").
    static const QHash<QString, QString>& conditionalActivationGroupFormattingStrings();

    // Edits the group `app`, or a new group when it is null. Opening forces the
    // accessibility observation on, reloads and evaluates the groups and starts the
    // live display.
    PVLVariableConditionBuilder(APP* app, const PVLConditionBuilderEnvironment& environment, QWidget* parent = nullptr);
    // The same with the application delegate's environment.
    explicit PVLVariableConditionBuilder(APP* app, QWidget* parent = nullptr);
    ~PVLVariableConditionBuilder() override;

    APP* app() const { return m_app; }
    // Null until the name field is edited when the group is new (Save then names it
    // "No Name").
    QString groupName() const { return m_groupName; }
    void setGroupName(const QString& name);
    // Image data of the group's icon; null keeps the row's icon.
    QByteArray appIconData() const { return m_appIconData; }
    void setAppIconData(const QByteArray& data);

    PVLPredicateEditor* predicateEditor() const { return m_predicateEditor; }
    QLabel* currentPropsField() const { return m_currentPropsField; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // The colour of the live values while the condition holds.
    static QColor conditionHoldsColor();
    bool isUpdatingProps() const { return m_propsUpdateTimer.isValid(); }

public Q_SLOTS:
    // Writes the group (when the editor holds a condition), saves the store, posts
    // reloadAppsNotification and ends the sheet with 1. Refused while a row is invalid.
    void save();
    // Ends the sheet with -1; nothing is written.
    void cancel();
    // Refreshes the live values and their colour.
    void updatePropsDisplay();
    // Lets the user pick an image file as the group's icon.
    void chooseIcon();
    // Escape and closing the window cancel.
    void reject() override;

private:
    // What Save and Cancel do first: stop the live display, end the forced observation,
    // reload and evaluate the groups.
    void endEditing();
    void showIcon();
    void updateSaveButton();

    PVLConditionBuilderEnvironment m_env;
    APP* m_app = nullptr;
    QString m_groupName;
    QByteArray m_appIconData;
    pvl::Timer m_propsUpdateTimer;

    PVLPredicateEditor* m_predicateEditor;
    QLabel* m_currentPropsField;
    QLineEdit* m_nameField;
    QToolButton* m_iconButton;
    QPushButton* m_saveButton;
    QPushButton* m_cancelButton;
    QPalette m_normalPalette;
};
