/*
 * Models five small sheets that each edit one Gesture row through plain members. A sheet's
 * description() lists its fields by id, and fieldValue and setFieldValue read and write the member
 * behind an id. Where a class defines them, loadFromRow fills the members from the row and
 * saveIntoRow writes them back together with the action or gesture type number. The shell task and
 * the unlock sheet put their own confirm() in front of save(), so a refused or failed confirmation
 * leaves the row unwritten. Callbacks from the script runner and the password store hold a weak
 * pointer to m_alive and do nothing once the sheet is gone.
 */
#include "legacyprefs/PVLSmallConfigurationSheets.h"

#include "actions/PVLActionSecrets.h"
#include "actions/PVLActionTopics.h"
#include "app/PVLLog.h"
#include "app/PVLNotAvailable.h"
#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/MainThread.h"
#include "platform/store/ObjectContext.h"
#include "preferences/forms/PVLFormScriptCells.h"

namespace {

using pvl::localizedString;
using Kind = PVLSheetField::Kind;

// Localizes the title itself, so callers pass the plain key here, while the field labels have to
// be localized by the caller.
PVLSheetDescription sheet(const char* title, QList<PVLSheetField> fields)
{
    PVLSheetDescription d;
    d.title = localizedString(title);
    d.saveTitle = localizedString("Save");
    d.fields = std::move(fields);
    return d;
}

} // namespace

// ---- shell task --------------------------------------------------------------------------------

PVLShellTaskWC::Parts PVLShellTaskWC::splitConfiguration(const QString& text, Parts defaults)
{
    // The split is only used once the separator is known to be in the text, and then it has at
    // least two parts, so at(0) and at(1) are in range. With "/bin/zsh:::-c" the name and the
    // environment keep the values passed in as defaults.
    const QStringList split = text.split(kSeparator);
    if (!text.contains(kSeparator))
        return defaults;
    Parts p = defaults;
    p.launchPath = split.at(0);
    p.parameter = split.at(1);
    if (split.size() > 2)
        p.name = split.at(2);
    // Everything after the third separator belongs to the environment, and joining puts its own
    // separators back: "a:::b:::c:::X=1:::Y=2" gives the environment "X=1:::Y=2".
    if (split.size() > 3)
        p.environment = split.mid(3).join(kSeparator);
    return p;
}

// An empty name still keeps its place, so the default parts give "/bin/bash:::-c:::". The
// environment is appended only when there is one, which keeps the usual text at three parts.
QString PVLShellTaskWC::joinConfiguration(const Parts& p)
{
    QStringList out{p.launchPath, p.parameter, p.name};
    if (!p.environment.isEmpty())
        out << p.environment;
    return out.join(kSeparator);
}

PVLSheetDescription PVLShellTaskWC::description() const
{
    // Each id here has to match a branch in fieldValue, or in performAction for the button. The
    // fields scriptResult and message are output only: setFieldValue has no branch for them and
    // ignores a write.
    return sheet("Shell Script / Task",
                 {{Kind::Title, {}, localizedString("Launch Path:")},
                  {Kind::TextField, QStringLiteral("launchPath"), {}},
                  {Kind::Title, {}, localizedString("Parameters:")},
                  {Kind::TextField, QStringLiteral("parameter"), {}},
                  {Kind::Title, {}, localizedString("Name:")},
                  {Kind::TextField, QStringLiteral("name"), {}},
                  {Kind::Title, {}, localizedString("Script:")},
                  {Kind::TextArea, QStringLiteral("script"), {}},
                  {Kind::Button, QStringLiteral("runScript"), localizedString("Run Script")},
                  {Kind::Text, QStringLiteral("scriptResult"), {}},
                  {Kind::Text, QStringLiteral("message"), {}}});
}

void PVLShellTaskWC::loadFromRow(Gesture* row)
{
    if (!row)
        return;
    // An empty launchPath in the row leaves the script member as it was instead of clearing it.
    if (!row->launchPath().isEmpty())
        script = row->launchPath();
    // The current parts serve as the defaults, so a row whose text has no separator, such as a new
    // one, still opens with "/bin/bash" and "-c".
    parts = splitConfiguration(row->additionalActionString(), parts);
}

void PVLShellTaskWC::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    // The names cross here: the row's launchPath takes the script, while parts.launchPath, the
    // program to start, goes in as the first part of the joined text.
    row->setLaunchPath(script);
    row->setAdditionalActionString(joinConfiguration(parts));
    row->setAction(206);
}

QVariant PVLShellTaskWC::fieldValue(const QString& id) const
{
    if (id == QLatin1String("launchPath"))
        return parts.launchPath;
    if (id == QLatin1String("parameter"))
        return parts.parameter;
    if (id == QLatin1String("name"))
        return parts.name;
    if (id == QLatin1String("script"))
        return script;
    if (id == QLatin1String("scriptResult"))
        return scriptResult;
    if (id == QLatin1String("message"))
        return message;
    // An id without a value of its own, such as the button's, reads as an invalid QVariant.
    return {};
}

void PVLShellTaskWC::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == QLatin1String("launchPath"))
        parts.launchPath = value.toString();
    else if (id == QLatin1String("parameter"))
        parts.parameter = value.toString();
    else if (id == QLatin1String("name"))
        parts.name = value.toString();
    else if (id == QLatin1String("script"))
        script = value.toString();
}

void PVLShellTaskWC::performAction(const QString& id)
{
    if (id == QLatin1String("runScript"))
        runScript();
}

void PVLShellTaskWC::confirm()
{
    // The environment is left out of this check because splitConfiguration folds extra separators
    // back into it, and the script because it is stored in a field of its own.
    for (const QString& part : {parts.launchPath, parts.parameter, parts.name}) {
        if (part.contains(kSeparator)) {
            // The reason appears in the sheet's message field, and returning here means save() is
            // not reached.
            message = localizedString("Launch path, parameters and name cannot contain \":::\".");
            changed();
            return;
        }
    }
    save();
}

// Runs with the values now in the fields, saved or not. Without script runners it only logs, and
// scriptResult keeps its earlier text.
void PVLShellTaskWC::runScript()
{
    PVLScriptActions* scripts = PVLFormScriptRunners::scripts();
    if (!scripts) {
        PVLLog("FORM", "no script runners: the shell task is not run");
        return;
    }
    // m_alive is destroyed together with the sheet, so a failed lock() tells the callback that its
    // captured this pointer must not be used.
    std::weak_ptr<int> alive = m_alive;
    // The runner starts the launch program with the parameters as its arguments and the
    // script as the last one; the reply comes on another thread.
    scripts->runShellTaskWithLaunchPath(parts.launchPath, parts.parameter, script, QString(),
                                        [this, alive](const QVariant& reply) {
                                            // The test for a living sheet sits inside the posted
                                            // block, right before the members are touched, because
                                            // the sheet can go away between the reply and the
                                            // moment the block runs.
                                            pvl::MainThread::post([this, alive, reply] {
                                                if (!alive.lock())
                                                    return;
                                                scriptResult = reply.toString();
                                                changed();
                                            });
                                        });
}

// ---- named trigger -----------------------------------------------------------------------------

PVLSheetDescription PVLNamedTriggerConfigurator::description() const
{
    // The label above the name is a Text field rather than a fixed title because its wording
    // depends on the two group flags; fieldValue gets it from titleText().
    return sheet("Named Trigger",
                 {{Kind::Text, QStringLiteral("titleField"), {}},
                  {Kind::TextField, QStringLiteral("namedTriggerName"), {}},
                  {Kind::Emoji, QStringLiteral("showCharacterPalette"), {}},
                  {Kind::Checkbox, QStringLiteral("showHUD"), localizedString("Show HUD")},
                  {Kind::Title, {}, localizedString("HUD Title:")},
                  {Kind::TextField, QStringLiteral("hudTitle"), {}},
                  {Kind::Title, {}, localizedString("HUD Detail Text:")},
                  {Kind::TextField, QStringLiteral("hudDetailText"), {}}});
}

QString PVLNamedTriggerConfigurator::titleText() const
{
    return configureConditionalActivationGroupActivated || configureConditionalActivationGroupDeactivated
        ? localizedString("Conditional Activation Group Name:")
        : localizedString("Named Trigger name:");
}

void PVLNamedTriggerConfigurator::loadFromRow(Gesture* row)
{
    if (!row)
        return;
    // The name comes from the row itself, so it loads even when the row has no trait; the HUD
    // members then keep the values they had.
    namedTriggerName = row->gestureConfig();
    if (const Trait* trait = row->trait()) {
        showHUD = trait->showHud();
        hudTitle = trait->hudText();
        hudDetailText = trait->hudDetailText();
    }
}

void PVLNamedTriggerConfigurator::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    // If both flags are set, the activated one wins and the type is 654. With neither set the row
    // becomes a plain named trigger, 643.
    row->setGestureType(configureConditionalActivationGroupActivated         ? 654
                            : configureConditionalActivationGroupDeactivated ? 655
                                                                             : 643);
    Trait* trait = row->trait();
    // The HUD settings live on the trait, so a row without one gets a new Trait, inserted into the
    // row's own object context and linked to the row before anything is written to it.
    if (!trait) {
        pvl::ObjectContext* context = row->managedObjectContext();
        if (!context)
            return;
        trait = context->insert<Trait>();
        row->setTrait(trait);
    }
    row->setGestureConfig(namedTriggerName);
    // Both HUD texts are written even when showHUD is off, so switching the HUD off and saving
    // does not lose them.
    trait->setShowHud(showHUD);
    trait->setHudText(hudTitle);
    trait->setHudDetailText(hudDetailText);
}

QVariant PVLNamedTriggerConfigurator::fieldValue(const QString& id) const
{
    if (id == QLatin1String("titleField"))
        return titleText();
    if (id == QLatin1String("namedTriggerName"))
        return namedTriggerName;
    if (id == QLatin1String("showHUD"))
        return showHUD;
    if (id == QLatin1String("hudTitle"))
        return hudTitle;
    if (id == QLatin1String("hudDetailText"))
        return hudDetailText;
    return {};
}

bool PVLNamedTriggerConfigurator::isFieldEnabled(const QString& id) const
{
    // Only the two HUD texts depend on the checkbox; every other id is enabled at all times.
    return (id != QLatin1String("hudTitle") && id != QLatin1String("hudDetailText")) || showHUD;
}

void PVLNamedTriggerConfigurator::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == QLatin1String("namedTriggerName"))
        namedTriggerName = value.toString();
    else if (id == QLatin1String("showHUD"))
        showHUD = value.toBool();
    else if (id == QLatin1String("hudTitle"))
        hudTitle = value.toString();
    else if (id == QLatin1String("hudDetailText"))
        hudDetailText = value.toString();
}

// ---- haptic feedback ---------------------------------------------------------------------------

PVLSheetDescription PVLHapticFeedbackActionConfigurator::description() const
{
    // Each choice pairs a title with the number that is stored, and the list order is only the
    // display order. "Very Light Feedback" stands second but stores 16, and 11 has no entry, so a
    // position must never be used as the value.
    PVLSheetField pattern{Kind::Popup, QStringLiteral("hapticFeedbackType"), {}};
    static const std::pair<const char*, int> kPatterns[] = {
        {"No Feedback", 0},
        {"Very Light Feedback", 16},
        {"Light Feedback", 1},
        {"Strong Feedback", 2},
        {"Light Then Strong Feedback", 3},
        {"Double Strong Feedback", 4},
        {"Double Light Feedback", 5},
        {"Spring Light Feedback", 6},
        {"Spring Strong Feedback", 7},
        {"Triple Strong Feedback", 8},
        {"Triple Light Feedback", 9},
        {"Light 2 Feedback", 10},
        {"Normal Click Feedback", 12},
        {"Force Click Feedback", 13},
        {"Silent Click Feedback", 14},
        {"Silent Force Click", 15},
    };
    for (const auto& [title, value] : kPatterns)
        pattern.choices.append({localizedString(title), qint64(value)});
    return sheet("Haptic Feedback",
                 {{Kind::Title, {}, PVLHapticChoiceTitle(localizedString("Choose Haptic Feedback:"))},
                  pattern,
                  {Kind::Emoji, QStringLiteral("showCharacterPalette"), {}}});
}

void PVLHapticFeedbackActionConfigurator::loadFromRow(Gesture* row)
{
    // Text that is empty or not a number converts to 0, which is the "No Feedback" choice.
    if (row)
        hapticFeedbackType = row->additionalActionString().trimmed().toLongLong();
}

void PVLHapticFeedbackActionConfigurator::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    // The number is kept as decimal text, so 16 is stored as "16", the form loadFromRow parses.
    row->setAdditionalActionString(QString::number(hapticFeedbackType));
    row->setAction(255);
}

QVariant PVLHapticFeedbackActionConfigurator::fieldValue(const QString& id) const
{
    return id == QLatin1String("hapticFeedbackType") ? QVariant(hapticFeedbackType) : QVariant();
}

void PVLHapticFeedbackActionConfigurator::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == QLatin1String("hapticFeedbackType"))
        hapticFeedbackType = value.toLongLong();
}

// ---- unlock password ---------------------------------------------------------------------------

PVLUnlockScreenConfigurator::PVLUnlockScreenConfigurator()
{
    // Reading starts at construction. The member initializers have already run by then, so m_alive
    // exists when windowDidLoad takes its weak pointer.
    windowDidLoad();
}

PVLSheetDescription PVLUnlockScreenConfigurator::description() const
{
    return sheet(
        "Unlock Screen",
        {{Kind::Title, {}, localizedString("Pivolan needs your password if you want it to unlock your screen:")},
         {Kind::Secret, kPasswordBox, {}},
         {Kind::Text, QStringLiteral("message"), {}}});
}

void PVLUnlockScreenConfigurator::windowDidLoad()
{
    std::weak_ptr<int> alive = m_alive;
    PVLUnlockPassword::read([this, alive](const std::optional<QString>& stored) {
        // When nothing is stored the box keeps its present content and no change is announced.
        if (!alive.lock() || !stored)
            return;
        password = *stored;
        changed();
    });
}

QVariant PVLUnlockScreenConfigurator::fieldValue(const QString& id) const
{
    if (id == kPasswordBox)
        return password;
    if (id == QLatin1String("message"))
        return message;
    return {};
}

void PVLUnlockScreenConfigurator::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kPasswordBox)
        password = value.toString();
}

// The password goes to the store first, and save() is called only from the success callback. On
// failure the sheet shows a message and keeps the typed password, so the user can confirm again.
void PVLUnlockScreenConfigurator::confirm()
{
    std::weak_ptr<int> alive = m_alive;
    PVLUnlockPassword::store(password, [this, alive](bool ok) {
        if (!alive.lock())
            return;
        if (ok) {
            save();
            return;
        }
        message = localizedString("The password could not be saved in the keychain.");
        changed();
    });
}

// ---- clipboard paste ---------------------------------------------------------------------------

PVLSheetDescription PVLCustomPasteConfigurator::description() const
{
    // The stored values start at 1, so the loop adds one to the array index: "Paste with Format"
    // is 1, the member's initial value, and "Just copy to clipboard" is 6. The loop bound has to
    // follow the length of kOptions.
    PVLSheetField option{Kind::Popup, QStringLiteral("pasteOption"), {}};
    static const char* const kOptions[] = {"Paste with Format",
                                           "Paste as Plain Text",
                                           "Type contents (works in secure textfields)",
                                           "Paste as one line plain text",
                                           "Paste as file",
                                           "Just copy to clipboard"};
    for (int i = 0; i < 6; ++i)
        option.choices.append({localizedString(kOptions[i]), qint64(i + 1)});
    return sheet("Custom Paste",
                 {{Kind::Title, {}, localizedString("Paste items at positions:")},
                  {Kind::TextField, QStringLiteral("itemPositions"), {}},
                  option});
}

void PVLCustomPasteConfigurator::loadFromRow(Gesture* row)
{
    if (!row)
        return;
    // The positions are kept as the typed text; neither loading nor saving parses them here.
    itemPositions = row->launchPath();
    pasteOption = row->additionalActionString().trimmed().toLongLong();
}

void PVLCustomPasteConfigurator::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    row->setAction(250);
    row->setLaunchPath(itemPositions);
    row->setAdditionalActionString(QString::number(pasteOption));
    // The row's fields are set before the store is asked to save, so the save covers them. Without
    // a shared delegate the row is changed but no save is requested.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
}

QVariant PVLCustomPasteConfigurator::fieldValue(const QString& id) const
{
    if (id == QLatin1String("itemPositions"))
        return itemPositions;
    if (id == QLatin1String("pasteOption"))
        return pasteOption;
    return {};
}

void PVLCustomPasteConfigurator::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == QLatin1String("itemPositions"))
        itemPositions = value.toString();
    else if (id == QLatin1String("pasteOption"))
        pasteOption = value.toLongLong();
}
