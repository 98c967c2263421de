// The action form's groups whose settings are a number, a name or the small HUD object:
// haptic feedback (255), the HUD overlay (254), the delay (129), the recognition pause
// (144), the Touch Bar group (205) and the named trigger (248).

#include "preferences/ConfigDicts/PVLFormDefaultAction.h"

#include "app/PVLColor.h"
#include "app/PVLNotAvailable.h"
#include "app/ui/PVLActionSettingsCodecs.h"
#include "app/ui/PVLValueStrings.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/forms/PVLFormService.h"

#include <QColor>

#include <limits>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;

// The groups here edit settings that fit into one text of the action row. The seconds and name
// fields are bound to launchPath directly and need no blocks, while haptic feedback and the HUD go
// through load and save functions. The haptic number is kept in additionalActionString, and the
// five HUD values are packed into one JSON text in launchPath.
const QString kLaunchPath = QStringLiteral("launchPath");
const QString kActionString = QStringLiteral("additionalActionString");
const QString kHaptic = QStringLiteral("hapticFeedbackType");
const QString kDelayBy = QStringLiteral("delayBy");
constexpr int kDecimalDataType = 2;

PVLFormItemPtr infoRow(const char* text)
{
    return titleRow(localizedString(text), true);
}

// ---- haptic feedback ---------------------------------------------------------------------

void loadHaptic(PVLFormValues& values, pvl::ManagedObject* row)
{
    // A value already in the form wins over the stored one, so a pattern picked but not saved is
    // not lost on another load.
    if (row && !values.contains(kHaptic))
        values.insert(kHaptic, PVLValueStrings::integerValue(row->valueForKey(kActionString).toString()));
}

// The choice is stored as the decimal text of its number, not as its position in the popup:
// "Strong Feedback" becomes "2".
void saveHaptic(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (row)
        row->setValueForKey(kActionString, QString::number(PVLValueStrings::integerValue(values.value(kHaptic))));
}

// ---- HUD ---------------------------------------------------------------------------------

void loadHUD(PVLFormValues& values, pvl::ManagedObject* row)
{
    // The title stands for the whole set. Once it is in the form, all five values are taken as
    // loaded and none is overwritten.
    if (!row || values.contains(PVLHUDSettings::kTitle))
        return;
    const PVLHUDSettings hud =
        PVLHUDSettings::fromJSON(row->valueForKey(kLaunchPath).toString(), PVLHUDSettings::formDefaults());
    // A new action shows empty texts too, so that saving it stores the whole object.
    values.insert(PVLHUDSettings::kTitle, hud.title);
    values.insert(PVLHUDSettings::kDetail, hud.detail);
    values.insert(PVLHUDSettings::kBackground, hud.background);
    values.insert(PVLHUDSettings::kDuration, hud.duration);
    values.insert(PVLHUDSettings::kSlideDirection, hud.slideDirection);
}

// A value of another type gives a null text instead of being converted, so a colour or a number
// cannot slip in as its text form.
QString textValue(const QVariant& v)
{
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

void saveHUD(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    // What the form does not hold (a row stored without these keys) keeps the defaults.
    PVLHUDSettings hud = PVLHUDSettings::formDefaults();
    // Title and detail are taken as they are, and a missing one becomes a null text. The three
    // settings below replace their default only under a condition.
    hud.title = textValue(values.value(PVLHUDSettings::kTitle));
    hud.detail = textValue(values.value(PVLHUDSettings::kDetail));
    // The colour can arrive as a colour object or as a text. Both are brought to the text form
    // before the check below.
    const QVariant background = values.value(PVLHUDSettings::kBackground);
    const QString colour = background.typeId() == QMetaType::QColor
        ? PVLColor::stringFromColor(background.value<QColor>())
        : textValue(background);
    // A text that does not parse as a colour leaves the default background in place.
    if (PVLColorString::components(colour))
        hud.background = colour;
    // The value may be typed text or already a number. Text goes through the form's number reader
    // first, so "0.5" becomes 0.5.
    const QVariant duration = values.value(PVLHUDSettings::kDuration);
    const QVariant seconds =
        duration.typeId() == QMetaType::QString ? PVLFormService::numberFromText(duration.toString()) : duration;
    bool ok = false;
    const double d = seconds.toDouble(&ok);
    // A duration that is missing, null or not convertible to a number keeps the default.
    if (ok && seconds.isValid() && !PVLFormIsNullObject(seconds))
        hud.duration = d;
    // 0 is a real choice here ("No Slide Animation"), so the test is whether the key is present
    // and not what its value is.
    if (values.contains(PVLHUDSettings::kSlideDirection))
        hud.slideDirection = PVLValueStrings::integerValue(values.value(PVLHUDSettings::kSlideDirection));
    // The object is stored whole, so a change to one field rewrites all five settings.
    row->setValueForKey(kLaunchPath, hud.toJSON());
}

// The field has no key path. Its text reaches the row only through saveHUD, which hangs on the
// title field.
PVLFormItemPtr hudTextField(const QString& id, const char* label)
{
    PVLFormItemPtr f = item(PVLFormTypeTextField, id, {}, localizedString(label));
    f->canSaveWithoutKeyPath = true;
    f->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), true}};
    return f;
}

// A seconds field on launchPath with a stepper.
PVLFormItemPtr secondsField(const QString& label, double step, double defaultValue)
{
    // The key path binds the number straight to launchPath, so neither group that uses this field
    // needs a load or save block.
    PVLFormItemPtr f = item(PVLFormTypeTextField, kDelayBy, kLaunchPath, label);
    f->formLabel2 = localizedString("Seconds");
    f->formOption = QVariantMap{{QStringLiteral("showStepper"), true}, {QStringLiteral("step"), step}};
    f->dataType = kDecimalDataType;
    f->defaultValue = defaultValue;
    // The bounds are those of a 64-bit integer, so the field sets no practical range and negative
    // numbers are within it.
    f->minValue = std::numeric_limits<qint64>::min();
    f->maxValue = std::numeric_limits<qint64>::max();
    return f;
}

// Title, a name field on launchPath, a hint and the HUD shown when the action runs.
PVLFormItemPtr namedTargetGroup(qint64 action, const char* title, const char* id, const char* hint)
{
    // The id differs between the two groups that use this, but the typed name goes to launchPath
    // in both.
    PVLFormItemPtr name = item(PVLFormTypeTextField, QLatin1String(id), kLaunchPath);
    name->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), true}};
    return PVLFormDefaultAction::actionGroup({action},
                                             {titleRow(localizedString(title)), name, infoRow(hint),
                                              PVLFormItem::separatorItem(), PVLFormCommonItems::hudGroup()});
}

} // namespace

PVLFormItemPtr PVLFormDefaultAction::performHapticFeedbackAction()
{
    PVLFormItemPtr popup = item(PVLFormTypePopupButton, kHaptic);
    popup->canSaveWithoutKeyPath = true;
    popup->shouldTriggerReload = true;
    popup->loadingBlock = loadHaptic;
    popup->saveBlock = saveHaptic;
    // The first number of each pair is what gets stored. The rows can be reordered freely, as 16
    // in second place shows, but changing a number would change the meaning of actions already
    // stored.
    static const std::pair<int, const char*> kPatterns[] = {
        {0, "No Feedback"},
        {16, "Very Light Feedback"},
        {1, "Light Feedback"},
        {2, "Strong Feedback"},
        {3, "Light Then Strong Feedback"},
        {4, "Double Strong Feedback"},
        {5, "Double Light Feedback"},
        {6, "Spring Light Feedback"},
        {7, "Spring Strong Feedback"},
        {8, "Triple Strong Feedback"},
        {9, "Triple Light Feedback"},
        {10, "Light 2 Feedback"},
        {12, "PVL Default Normal Click"},
        {13, "PVL Default Force Click"},
        {14, "PVL SILENT Normal Click"},
        {15, "PVL SILENT Force Click"},
    };
    QList<Choice> choices;
    // The titles are translated each time the form is built; the static table keeps only the
    // source texts.
    for (const auto& [value, title] : kPatterns)
        choices << Choice{value, localizedString(title)};
    setChoices(popup, choices);
    return actionGroup({255}, {titleRow(PVLHapticChoiceTitle(localizedString("Choose Haptic Feedback:"))), popup});
}

PVLFormItemPtr PVLFormDefaultAction::showHUDAction()
{
    PVLFormItemPtr title = hudTextField(PVLHUDSettings::kTitle, "HUD Title:");
    // The title field loads and saves for all five HUD fields. The others have neither a key path
    // nor blocks, so without these two lines nothing of the HUD would be read or stored.
    title->loadingBlock = loadHUD;
    title->saveBlock = saveHUD;
    PVLFormItemPtr background =
        item(PVLFormTypeColorPicker, PVLHUDSettings::kBackground, {}, localizedString("Background Color"));
    background->canSaveWithoutKeyPath = true;
    // saveHUD accepts a colour object as well, so it does not depend on this option.
    background->formOption = QVariantMap{{QStringLiteral("SaveAsString"), true}};
    PVLFormItemPtr duration =
        item(PVLFormTypeTextField, PVLHUDSettings::kDuration, {}, QStringLiteral("Duration to show"));
    duration->formLabel2 = localizedString("Seconds");
    duration->canSaveWithoutKeyPath = true;
    duration->formOption = QVariantMap{{QStringLiteral("showStepper"), true}, {QStringLiteral("step"), 0.1}};
    duration->dataType = kDecimalDataType;
    duration->defaultValue = 0.3;
    duration->minValue = std::numeric_limits<qint64>::min();
    duration->maxValue = std::numeric_limits<qint64>::max();
    PVLFormItemPtr direction = item(PVLFormTypePopupButton, PVLHUDSettings::kSlideDirection);
    direction->canSaveWithoutKeyPath = true;
    direction->shouldTriggerReload = true;
    // The numbers are the stored slide directions, so an entry may be moved or retitled but must
    // keep its number.
    setChoices(direction,
               {{0, localizedString("No Slide Animation")},
                {1, localizedString("Slide Up")},
                {2, localizedString("Slide Down")},
                {3, localizedString("Slide Left")},
                {4, localizedString("Slide Right")}});
    return actionGroup({254},
                       {titleRow(localizedString("HUD Overlay")), title,
                        hudTextField(PVLHUDSettings::kDetail, "HUD Detail Text:"),
                        infoRow("Can also contain PVL scripting variables wrapped in curly braces {}"),
                        PVLFormItem::separatorItem(), background, duration, direction});
}

PVLFormItemPtr PVLFormDefaultAction::delayNextAction()
{
    // The last two arguments are the step and the default: this field starts at 0 and moves by
    // 0.3, while the recognition pause starts at 0.3 and moves by 0.1.
    return actionGroup({129},
                       {titleRow(localizedString("Delay by:")), secondsField(QString(), 0.3, 0),
                        infoRow("This will cause PVL to wait for x seconds before triggering the next action "
                                "in the sequence.")});
}

PVLFormItemPtr PVLFormDefaultAction::disableGestureRecognitionForXSeconds()
{
    return actionGroup({144},
                       {titleRow(localizedString("Disable Gesture Recognition:")),
                        secondsField(QStringLiteral("Disable for"), 0.1, 0.3),
                        infoRow("This will disable the PVL internal gesture recognition for X seconds.")});
}

PVLFormItemPtr PVLFormDefaultAction::openTouchBarGroupWithName()
{
    return namedTargetGroup(205, "Touch Bar Group Name:", "tbGroupName",
                            "This will open the Touch Bar Group with the specified name. You need to configure them "
                            "in the Touch Bar section.");
}

PVLFormItemPtr PVLFormDefaultAction::triggerNamedTriggerGroup()
{
    // Shares its builder with the Touch Bar group; apart from the texts, only the action number
    // and the id of the name field differ.
    return namedTargetGroup(248, "Named Trigger Name:", "namedTrigger",
                            "Named triggers are configured, and actions are assigned to them, in the \"Other\" "
                            "section of the Pivolan preferences. (Select using the top dropdown menu)");
}
