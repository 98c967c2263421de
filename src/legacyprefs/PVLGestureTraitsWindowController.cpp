/*
 * Edits the extra settings of one trigger and opens and closes the sheet that shows them.
 * showGestureTraitsSheet picks a variant by table, loadFrom copies the row and its Trait into
 * properties, and windowDidLoad derives the list selections and the repeat switch from them. The
 * fields then change those values until confirm turns the selections back into properties, after
 * which saveGestureTraits has writeInto store them, reloads the table, saves and schedules the hot
 * key rebuild. Undo handling in the legacy window is off from opening until saveGestureTraits
 * runs.
 */
#include "legacyprefs/PVLGestureTraitsWindowController.h"

#include "app/PVLNotAvailable.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLValueStrings.h"
#include "legacyprefs/PVLLegacyRowEditor.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/WindowController.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "model/lifecycle/PVLStoreEngines.h"
#include "platform/core/Clock.h"
#include "platform/store/ObjectContext.h"

#include "model/vocabulary/PVLLocalization.h"
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>

#include <algorithm>

namespace {

// These ids join the rows built in description to the branches in fieldValue and setFieldValue. An
// id missing from either one reads as an invalid value or drops the edit silently.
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
const QString kKeyboardType = QStringLiteral("keyboardTypeField");

} // namespace

PVLGestureTraitsWindowController::PVLGestureTraitsWindowController(QString nibName) : m_nibName(std::move(nibName))
{
    // Each entry's tag is the pattern number itself, so the selected tag can be stored as the
    // trigger pattern without a lookup. The loop makes 23 entries, 0 to 22, with 0 as the one
    // without feedback.
    for (int pattern = 0; pattern <= 22; ++pattern)
        hapticChoices << std::pair<QString, QVariant>(
            pattern == 0 ? pvl::localizedString("No Feedback") : QString::number(pattern), pattern);
}

PVLSheetDescription PVLGestureTraitsWindowController::description() const
{
    using K = PVLSheetField::Kind;
    // One description for the four variants: each row names the variants that show it
    // (none named: all of them).
    struct Row
    {
        PVLSheetField field;
        QStringList nibs;
        // False hides the row in every variant. It defaults to true so that rows without a
        // condition can leave it out.
        bool shown = true;
    };
    // The rows are built afresh on each call, so replaced choices or a changed
    // showTriggerOnKeyDown take effect at the next description. A list without choices is left out
    // instead of being shown empty; its selection still holds the loaded value, which confirm
    // passes on unchanged.
    const QList<Row> rows{
        {{K::Popup, kTriggerMatrix, {}, triggerChoices}, {}, !triggerChoices.isEmpty()},
        {{K::Popup, kTrackpadType, {}, trackpadTypeChoices}, {kTrackpadNib}, !trackpadTypeChoices.isEmpty()},
        {{K::Title, {}, PVLHapticChoiceTitle(pvl::localizedString("Haptic Feedback:")), {}}, {}},
        {{K::Popup, kHaptic, {}, hapticChoices}, {}},
        {{K::Checkbox, kKeyDown, pvl::localizedString("Trigger on key down"), {}}, {}, showTriggerOnKeyDown},
        {{K::Checkbox, kRepeat, pvl::localizedString("Repeat action while pressed"), {}}, {}},
        {{K::TextField, kRepeatRate, {}, {}}, {}},
        {{K::Checkbox, kPrevent, pvl::localizedString("Prevent recursive triggers"), {}}, {}},
        {{K::Checkbox, kLeftRight, pvl::localizedString("Differentiate left and right"), {}}, {kKeyboardNib}},
        {{K::Title, {}, pvl::localizedString("Keyboard type:"), {}}, {kKeyboardNib}},
        {{K::Popup, kKeyboardType, {}, keyboardTypeChoices()}, {kKeyboardNib}},
        {{K::Checkbox, kShowHud, pvl::localizedString("Show HUD overlay"), {}}, {}},
        {{K::TextField, kHudTitle, {}, {}}, {}},
        {{K::TextField, kHudDetail, {}, {}}, {}},
    };
    PVLSheetDescription d;
    d.title = pvl::localizedString("Trigger Settings");
    // A row must pass both tests. With kKeyboardNib, for example, the left/right checkbox appears
    // and the trackpad list does not, whatever choices that list has.
    for (const Row& row : rows)
        if (row.shown && (row.nibs.isEmpty() || row.nibs.contains(m_nibName)))
            d.fields << row.field;
    return d;
}

QList<std::pair<QString, QVariant>> PVLGestureTraitsWindowController::keyboardTypeChoices() const
{
    // A row limited to a keyboard type fires only for keys of that type: any keyboard,
    // the type of the keyboard used last, and the row's own type when it is another.
    QList<std::pair<QString, QVariant>> choices{{pvl::localizedString("Any keyboard"), qint64(0)}};
    if (lastUsedKeyboardType > 0)
        choices.append(
            {pvl::localizedString("The keyboard used last (type %1)").arg(lastUsedKeyboardType), lastUsedKeyboardType});
    // The row's own type is added so that the stored value has an entry to select. With 40 used
    // last and 45 in the row the tags are 0, 40 and 45; with 40 in both, the test avoids a
    // duplicate and leaves 0 and 40.
    if (keyboardType > 0 && keyboardType != lastUsedKeyboardType)
        choices.append({pvl::localizedString("Keyboard type %1").arg(keyboardType), keyboardType});
    return choices;
}

std::unique_ptr<PVLGestureTraitsWindowController> PVLGestureTraitsWindowController::forTable(int table,
                                                                                             bool shortcutPage)
{
    std::unique_ptr<PVLGestureTraitsWindowController> sheet;
    if (table == kTrackpadTable) {
        sheet = std::make_unique<PVLGestureTraitsWindowController>(kTrackpadNib);
    } else if (table == kKeyboardTable) {
        sheet = std::make_unique<PVLGestureTraitsWindowController>(kKeyboardNib);
        // On the key-sequence page the switch is hidden, but triggerOnKeyDown is still loaded and
        // written back.
        sheet->showTriggerOnKeyDown = shortcutPage;
    } else if (table == kNormalMouseTable) {
        sheet = std::make_unique<PVLGestureTraitsWindowController>(kNormalMouseNib);
        sheet->showTriggerOnKeyDown = true;
    } else {
        // Any other index ends up here, including the -1 that showGestureTraitsSheet passes when
        // there is no tab view.
        sheet = std::make_unique<PVLGestureTraitsWindowController>(kMagicMouseNib);
    }
    return sheet;
}

void PVLGestureTraitsWindowController::loadFrom(const Gesture* row, int table)
{
    if (!row)
        return;
    // The values the row keeps itself load with or without a Trait.
    repeatRate = row->repeatRate();
    repeatDelay = row->repeatDelay();
    // The optional keeps "no number stored" apart from a stored 0, which writeInto needs when it
    // decides whether the switch was changed.
    m_loadedTriggerOnDown = row->triggerOnDownNumber();
    // Any number but 0 counts as on, so a stored -1 shows the switch ticked.
    triggerOnKeyDown = m_loadedTriggerOnDown.value_or(0) != 0;
    const Trait* trait = row->trait();
    // Without a Trait the remaining properties keep their defaults and m_keyboardTypeLoaded stays
    // false, so writeInto will not touch the keyboard type.
    if (!trait)
        return;
    noTouchTimeout = trait->noTouchTimeout();
    named_trigger = trait->named_trigger();
    trackpadType = row->isTouchpad();
    triggerValue = trait->trait();
    forceTouchFeedback = trait->triggerPattern();
    hudTitle = trait->hudText();
    preventRecursiveTriggers = trait->preventRecursiveTriggers();
    leftRightDifferentiation = trait->number1() != 0;
    hudDetailText = trait->hudDetailText();
    showHUDOverlay = trait->showHud();
    if (table == kKeyboardTable) {
        keyboardType = qint64(trait->number2());
        // Set only after the stored type has really been read; writeInto relies on this flag and
        // not on the table it is given.
        m_keyboardTypeLoaded = true;
    }
}

void PVLGestureTraitsWindowController::writeInto(Gesture* row, int table, pvl::ObjectContext& context) const
{
    if (!row)
        return;
    row->setRepeatDelay(repeatDelay);
    row->setRepeatRate(repeatRate);
    // A switch left as it was keeps the stored value (-1 stays -1).
    const bool unchanged = m_loadedTriggerOnDown && (*m_loadedTriggerOnDown != 0) == triggerOnKeyDown;
    // A loaded -1 with the switch still on is written as -1, and as 0 once it is switched off. A
    // row that had no number never counts as unchanged and gets 0 or 1.
    row->setTriggerOnDown(unchanged ? *m_loadedTriggerOnDown : (triggerOnKeyDown ? 1 : 0));
    // This must follow the setRepeatRate call above, because it replaces the rate with -1 when
    // repeating is off. windowDidLoad reads any rate not above 0 as off, so the switch comes back
    // unticked.
    if (!repeatAction)
        row->setRepeatRate(-1);
    Trait* trait = row->trait();
    if (!trait) {
        // The new Trait is created in the context passed in and attached to the row before its
        // values are set, so the code below is the same for old and new ones.
        trait = context.insert<Trait>();
        row->setTrait(trait);
    }
    trait->setTrait(triggerValue);
    trait->setNoTouchTimeout(noTouchTimeout);
    trait->setTriggerPattern(forceTouchFeedback);
    trait->setPreventRecursiveTriggers(preventRecursiveTriggers);
    // The switch is stored as a number, and loadFrom reads any value but 0 as on.
    trait->setNumber1(leftRightDifferentiation ? 1 : 0);
    // The keyboard type is written only when it was loaded: another table's sheet never
    // had the stored value and would overwrite it with its default.
    if (m_keyboardTypeLoaded)
        trait->setNumber2(double(keyboardType));
    trait->setShowHud(showHUDOverlay);
    trait->setHudText(hudTitle);
    trait->setHudDetailText(hudDetailText);
    trait->setNamed_trigger(named_trigger);
    // Other variants do not offer the trackpad type, so for their tables the row keeps its stored
    // value.
    if (table == kTrackpadTable)
        row->setIsTouchpad(trackpadType);
}

void PVLGestureTraitsWindowController::showGestureTraitsSheet(WindowController& wc)
{
    wc.disableShortcutFetchX();
    Gesture* row = wc.currentlySelectedObject();
    // This return comes before undo is switched off, so having no selection leaves nothing to
    // restore.
    if (!row)
        return;
    const int table = wc.tabView() ? wc.tabView()->currentIndex() : -1;
    QWidget* window = wc.isWindowLoaded() ? wc.window() : nullptr;
    // The first page of the row editor's shortcut / key-sequence tabs is the shortcut page.
    const QTabWidget* pages = wc.rowEditor() ? wc.rowEditor()->shortcutKeysequenceTabView() : nullptr;
    const bool shortcutPage = pages && pages->currentIndex() == 0;
    std::unique_ptr<PVLGestureTraitsWindowController> sheet = forTable(table, shortcutPage);
    sheet->lastUsedKeyboardType = PVLShortcutRecordingHost::shared().lastUsedKeyboardType();
    sheet->loadFrom(row, table);
    // Must come after loadFrom: the list selections and the repeat switch are derived from the
    // loaded properties, and would otherwise show the defaults.
    sheet->windowDidLoad();
    // Stays off while the sheet is open; saveGestureTraits switches it on again, also after a
    // cancel.
    wc.setEnableWCUndoManager(false);
    // The end handler runs later, when the window controller may already be destroyed. The
    // QPointer is then null and the handler does nothing.
    QPointer<WindowController> target(&wc);
    auto* sheetWindow = new PVLSheetWindow(std::move(sheet));
    // A row marked as deleted in the meantime is passed on as null, so that saveGestureTraits
    // restores undo but writes nothing.
    sheetWindow->beginSheet(window, [target, row](PVLSheetModel& model, int code) {
        if (target)
            saveGestureTraits(*target, static_cast<PVLGestureTraitsWindowController&>(model),
                              row->isDeleted() ? nullptr : row, code);
    });
}

void PVLGestureTraitsWindowController::saveGestureTraits(WindowController& wc,
                                                         const PVLGestureTraitsWindowController& sheet, Gesture* row,
                                                         int returnCode)
{
    // Done before any of the returns below, so that a cancel, a deleted row or a missing context
    // cannot leave undo switched off.
    wc.setEnableWCUndoManager(true);
    if (returnCode == kCancelled || !row)
        return;
    wc.disableShortcutFetchX();
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = delegate ? delegate->managedObjectContext() : nullptr;
    if (!context)
        return;
    const int table = wc.tabView() ? wc.tabView()->currentIndex() : -1;
    // The row is written first, because the table reload and the save that follow both have to see
    // the new values.
    sheet.writeInto(row, table, *context);
    wc.triggerTables().reloadVisibleView();
    delegate->saveAction();
    // The rebuild runs after the delay and captures nothing: it fetches the delegate and the hot
    // key engine anew, so it does not depend on the window, the sheet or the row still existing.
    // All hot keys are unregistered before they are registered again, so that the old
    // registrations do not remain beside the new ones.
    pvl::clock().callAfter(kHotKeyRebuildDelay, [] {
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        if (PVLHotKeyRegistration* hotKeys = d ? d->storeEngines().hotKeys : nullptr) {
            hotKeys->unregisterAll();
            hotKeys->registerAllHotKeys();
        }
    });
}

void PVLGestureTraitsWindowController::windowDidLoad()
{
    // An empty triggerValue stands for row 0, which m_triggerRow already holds by default.
    if (!triggerValue.isEmpty())
        m_triggerRow = PVLValueStrings::integerValue(triggerValue);
    m_trackpadTag = trackpadType;
    m_hapticTag = forceTouchFeedback;
    // The switch is not stored by itself but follows from the rate: -1 and 0 give off, 0.03 gives
    // on.
    repeatAction = repeatRate > 0;
    changed();
}

// The properties are filled before save() ends the sheet, because the end handler reads the
// properties and not the selections. Matrix row 5 becomes "5", while row 0 becomes an empty
// string, matching what windowDidLoad expects.
void PVLGestureTraitsWindowController::confirm()
{
    forceTouchFeedback = m_hapticTag;
    trackpadType = m_trackpadTag;
    triggerValue = m_triggerRow != 0 ? QString::number(m_triggerRow) : QString();
    save();
}

// The three lists report their selections, not the properties behind them, which stay as loaded
// until confirm. The repeat rate is raised to the minimum for display only: a stored -1 shows as
// 0.005 while repeatRate keeps -1.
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
    if (id == kKeyboardType)
        return keyboardType;
    return {};
}

// Choices in the three lists go to the selections and reach the properties only through confirm;
// the other fields, including the keyboard type, change their property directly. A typed repeat
// rate has the minimum as its floor, so 0.001 or text that is not a number becomes 0.005.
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
    else if (id == kKeyboardType)
        keyboardType = value.toLongLong();
}
