#pragma once

// The five small configuration sheets of the legacy window, each writing its row when
// saved: the shell task (206), the named trigger and the activation-group events (643,
// 654, 655), haptic feedback (255), the unlock-screen password (159, kept in the
// keychain only) and pasting chosen clipboard-history items (250, which also saves the
// store).

#include "legacyprefs/PVLSheet.h"

#include <memory>

// The shell task: the script in launchPath, and "launch program:::parameters:::name" in
// additionalActionString, with the environment as a fourth part when another editor
// wrote one (kept).
class PVLShellTaskWC : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLShellTaskWC");
    static inline const QString kSeparator = QStringLiteral(":::");

    // The parts of the stored text; a text of one part changes nothing.
    struct Parts
    {
        QString launchPath;
        QString parameter;
        QString name;
        QString environment;
    };
    static Parts splitConfiguration(const QString& text, Parts defaults);
    // Three parts, four with an environment.
    static QString joinConfiguration(const Parts& parts);

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void performAction(const QString& id) override;
    // Refuses a part holding ":::", which would change the stored parts.
    void confirm() override;

    // The test run through the shell-task runner; its output shows in scriptResult.
    void runScript();

    Parts parts{QStringLiteral("/bin/bash"), QStringLiteral("-c"), QString(), QString()};
    QString script;
    QString scriptResult;
    QString message;

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class PVLNamedTriggerConfigurator : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLNamedTriggerConfigurator");

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    bool isFieldEnabled(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;

    // The label of the name: a group's name when one of the two flags is set.
    QString titleText() const;

    QString namedTriggerName;
    bool showHUD = false;
    QString hudTitle;
    QString hudDetailText;
    bool configureConditionalActivationGroupActivated = false;
    bool configureConditionalActivationGroupDeactivated = false;
};

class PVLHapticFeedbackActionConfigurator : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLHapticFeedbackActionConfigurator");

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;

    qint64 hapticFeedbackType = 0;
};

// The password the unlock-screen action types, shown masked; saving stores it (an empty
// one removes the item) and ends the sheet only once the keychain took it.
class PVLUnlockScreenConfigurator : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLUnlockScreenConfigurator");
    static inline const QString kPasswordBox = QStringLiteral("passwordBox");

    PVLUnlockScreenConfigurator();

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void confirm() override;

    // Reads the stored password into the box.
    void windowDidLoad();

    QString password;
    QString message;

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class PVLCustomPasteConfigurator : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLCustomPasteConfigurator");

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    void loadFromRow(Gesture* row) override;
    // Writes the row and saves the store.
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;

    QString itemPositions;
    qint64 pasteOption = 1;
};
