#include "legacyprefs/PVLGestureTraitsWindowController.h"

#include "app/ui/PVLValueStrings.h"
#include "model/vocabulary/PVLLocalization.h"

#include <algorithm>

namespace {

const QString kTriggerMatrix = QStringLiteral("triggerMatrix");
const QString kTrackpadType = QStringLiteral("trackpadTypeDropdown");
const QString kHaptic = QStringLiteral("hapticFeedbackButton");
const QString kRepeat = QStringLiteral("repeatAction");
const QString kRepeatRate = QStringLiteral("repeatRateSlider");
const QString kKeyDown = QStringLiteral("triggerOnKeyDown");
const QString kPrevent = QStringLiteral("preventRecursiveTriggers");
const QString kLeftRight = QStringLiteral("leftRightDifferentiation");
const QString kShowHud = QStringLiteral("showHUDOverlay");
const QString kHudTitle = QStringLiteral("hudTitleField");
const QString kHudDetail = QStringLiteral("hudDetailTitleField");

} // namespace

PVLGestureTraitsWindowController::PVLGestureTraitsWindowController(QString nibName) : m_nibName(std::move(nibName))
{
    for (int pattern = 0; pattern <= 22; ++pattern)
        hapticChoices << std::pair<QString, QVariant>(pattern == 0 ? pvl::localizedString("No Feedback")
                                                                   : QString::number(pattern),
                                                      pattern);
}

PVLSheetDescription PVLGestureTraitsWindowController::description() const
{
    using K = PVLSheetField::Kind;
    PVLSheetDescription d;
    d.title = pvl::localizedString("Trigger Settings");
    if (!triggerChoices.isEmpty())
        d.fields << PVLSheetField{K::Popup, kTriggerMatrix, {}, triggerChoices};
    if (!trackpadTypeChoices.isEmpty())
        d.fields << PVLSheetField{K::Popup, kTrackpadType, {}, trackpadTypeChoices};
    d.fields << PVLSheetField{K::Title, {}, pvl::localizedString("Haptic Feedback:"), {}}
             << PVLSheetField{K::Popup, kHaptic, {}, hapticChoices};
    if (showTriggerOnKeyDown)
        d.fields << PVLSheetField{K::Checkbox, kKeyDown, pvl::localizedString("Trigger on key down"), {}};
    d.fields << PVLSheetField{K::Checkbox, kRepeat, pvl::localizedString("Repeat action while pressed"), {}}
             << PVLSheetField{K::TextField, kRepeatRate, {}, {}}
             << PVLSheetField{K::Checkbox, kPrevent, pvl::localizedString("Prevent recursive triggers"), {}}
             << PVLSheetField{K::Checkbox, kLeftRight, pvl::localizedString("Differentiate left and right"), {}}
             << PVLSheetField{K::Checkbox, kShowHud, pvl::localizedString("Show HUD overlay"), {}}
             << PVLSheetField{K::TextField, kHudTitle, {}, {}} << PVLSheetField{K::TextField, kHudDetail, {}, {}};
    return d;
}

void PVLGestureTraitsWindowController::windowDidLoad()
{
    if (!triggerValue.isEmpty())
        m_triggerRow = PVLValueStrings::integerValue(triggerValue);
    m_trackpadTag = trackpadType;
    m_hapticTag = forceTouchFeedback;
    repeatAction = repeatRate > 0;
    changed();
}

void PVLGestureTraitsWindowController::confirm()
{
    forceTouchFeedback = m_hapticTag;
    trackpadType = m_trackpadTag;
    triggerValue = m_triggerRow != 0 ? QString::number(m_triggerRow) : QString();
    save();
}

QVariant PVLGestureTraitsWindowController::fieldValue(const QString& id) const
{
    if (id == kTriggerMatrix)
        return m_triggerRow;
    if (id == kTrackpadType)
        return m_trackpadTag;
    if (id == kHaptic)
        return m_hapticTag;
    if (id == kRepeat)
        return repeatAction;
    if (id == kRepeatRate)
        return QString::number(std::max(repeatRate, kMinimumRepeatRate));
    if (id == kKeyDown)
        return triggerOnKeyDown;
    if (id == kPrevent)
        return preventRecursiveTriggers;
    if (id == kLeftRight)
        return leftRightDifferentiation;
    if (id == kShowHud)
        return showHUDOverlay;
    if (id == kHudTitle)
        return hudTitle;
    if (id == kHudDetail)
        return hudDetailText;
    return {};
}

void PVLGestureTraitsWindowController::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kTriggerMatrix)
        m_triggerRow = value.toLongLong();
    else if (id == kTrackpadType)
        m_trackpadTag = value.toLongLong();
    else if (id == kHaptic)
        m_hapticTag = value.toLongLong();
    else if (id == kRepeat)
        repeatAction = value.toBool();
    else if (id == kRepeatRate)
        repeatRate = std::max(value.toString().toDouble(), kMinimumRepeatRate);
    else if (id == kKeyDown)
        triggerOnKeyDown = value.toBool();
    else if (id == kPrevent)
        preventRecursiveTriggers = value.toBool();
    else if (id == kLeftRight)
        leftRightDifferentiation = value.toBool();
    else if (id == kShowHud)
        showHUDOverlay = value.toBool();
    else if (id == kHudTitle)
        hudTitle = value.toString();
    else if (id == kHudDetail)
        hudDetailText = value.toString();
}
