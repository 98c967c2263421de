/*
 * Finds the form description for a selected row in two steps: an ordered table turns the row's
 * kind, class and type into a slot, and the builder registered for that slot makes the form. The
 * builders live in one process-wide registry and have to be set before a row is asked for. A row
 * without a slot or builder gets the "No Selection" form, and a builder that answers null gives an
 * empty one, so configForTrigger() never returns null. Multi-selections skip the table and go by
 * the first row alone.
 */
#include "preferences/forms/PVLFormConfigBase.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/store/ManagedObject.h"

#include <algorithm>
#include <initializer_list>

namespace {

constexpr qint64 kTouchBarClass = 12;
constexpr qint64 kSeparatorType = 202;
constexpr qint64 kGroupType = 630;
constexpr qint64 kKeySequenceAsKeyboardType = 624;

// A row is asked about as exactly one of these kinds, and table rows of another kind are passed
// over.
enum class RowKind
{
    App,
    Action,
    Trigger
};

// One row of the choice: the first row whose conditions all hold names the builder.
// Empty class lists and missing types match anything.
struct Choice
{
    RowKind kind;
    // The list only refers to its numbers. They live as long as the table because its rows are
    // initialized in place; a copied Choice does not keep them alive.
    std::initializer_list<qint64> classes;
    std::optional<qint64> type;
    // Excludes one class from a row that otherwise takes any class.
    std::optional<qint64> notClass;
    PVLFormBuilderSlot slot;
};

using S = PVLFormBuilderSlot;
// Nothing selected and unknown classes (infrared remote 3, Leap 10, ...) fall through to
// the "No Selection" form.
const Choice kChoices[] = {
    {RowKind::App, {}, {}, {}, S::App},
    {RowKind::Action, {}, {}, {}, S::DefaultAction},
    {RowKind::Trigger, {}, kSeparatorType, kTouchBarClass, S::Separator},
    {RowKind::Trigger, {}, kGroupType, kTouchBarClass, S::Group},
    {RowKind::Trigger, {1, 6, 4, 5, -20}, {}, {}, S::Trackpad},
    {RowKind::Trigger, {0}, {}, {}, S::MagicMouse},
    {RowKind::Trigger, {kTouchBarClass}, {}, {}, S::TouchBar},
    {RowKind::Trigger, {9}, kKeySequenceAsKeyboardType, {}, S::KeySequence},
    {RowKind::Trigger, {13}, {}, {}, S::KeySequence},
    {RowKind::Trigger, {9}, {}, {}, S::Keyboard},
    {RowKind::Trigger, {2}, {}, {}, S::NormalMouse},
    {RowKind::Trigger, {8}, {}, {}, S::SiriRemote},
    {RowKind::Trigger, {7}, {}, {}, S::PVLRemote},
    {RowKind::Trigger, {11}, {}, {}, S::OtherTriggers},
    {RowKind::Trigger, {1000}, {}, {}, S::Drawings},
    {RowKind::Trigger, {14}, {}, {}, S::MIDI},
};

// Indexed by slot number, so the names must stay in the order of PVLFormBuilderSlot. The assertion
// below checks only the count and would not notice two swapped names.
const char* const kSlotNames[] = {
    "PVLFormConfigApp",           "PVLFormDefaultAction",     "PVLFormCommonItems separator",
    "PVLFormCommonItems group",   "PVLFormConfigTrackpad",    "PVLFormConfigMagicMouse",
    "PVLFormConfigTouchBar",      "PVLFormConfigKeySequence", "PVLFormConfigKeyboard",
    "PVLFormConfigNormalMouse",   "PVLFormConfigSiriRemote",  "PVLFormConfigPVLRemote",
    "PVLFormConfigOtherTriggers", "PVLFormConfigDrawings",    "PVLFormConfigMIDI",
};
static_assert(std::size(kSlotNames) == size_t(PVLFormBuilderSlot::Count));

// Needs a non-null row; the callers test for that first.
bool isAppRow(const pvl::ManagedObject* row)
{
    return row->entity().name() == QLatin1String("APP");
}

qint64 intAttribute(const pvl::ManagedObject* row, const char* key)
{
    // A value that does not convert to a number reads as 0, and 0 is itself a class in the table,
    // the one that leads to MagicMouse.
    return row->valueForKey(QLatin1String(key)).toLongLong();
}

} // namespace

PVLFormBuilders& PVLFormBuilders::shared()
{
    static PVLFormBuilders builders;
    return builders;
}

void PVLFormBuilders::setBuilder(PVLFormBuilderSlot slot, PVLFormBuilder builder)
{
    // The slot is used as an index unchecked, so Count, one past the end, must not be passed.
    m_builders[size_t(slot)] = std::move(builder);
}

void PVLFormBuilders::clear()
{
    for (PVLFormBuilder& b : m_builders)
        b = nullptr;
    // The multi-selection builder is kept outside the array and has to be emptied separately.
    m_touchBarMulti = nullptr;
}

QString PVLFormBuilders::slotName(PVLFormBuilderSlot slot)
{
    return QString::fromLatin1(kSlotNames[size_t(slot)]);
}

std::optional<PVLFormBuilderSlot> PVLFormConfigBase::slotForTrigger(const pvl::ManagedObject* row, bool isAction)
{
    if (!row)
        return std::nullopt;
    // The app test comes first: an app row asked for its action still gets the app form.
    const RowKind kind = isAppRow(row) ? RowKind::App : isAction ? RowKind::Action : RowKind::Trigger;
    // Only trigger rows need the two numbers: the table's App and Action rows set no conditions,
    // so the zeros are never compared.
    const qint64 triggerClass = kind == RowKind::Trigger ? intAttribute(row, "isTouchpad") : 0;
    const qint64 type = kind == RowKind::Trigger ? intAttribute(row, "gestureType") : 0;
    // The order of the table settles overlaps. Class 9 with type 624 reaches KeySequence before
    // the general Keyboard row. Type 202 gives Separator in class 0, but in class 12 that row is
    // excluded and the search goes on to TouchBar.
    for (const Choice& c : kChoices) {
        if (c.kind != kind)
            continue;
        // An empty list skips this test, so the separator and group rows can match on type across
        // classes.
        if (c.classes.size() && std::find(c.classes.begin(), c.classes.end(), triggerClass) == c.classes.end())
            continue;
        if (c.type && *c.type != type)
            continue;
        if (c.notClass && *c.notClass == triggerClass)
            continue;
        return c.slot;
    }
    return std::nullopt;
}

PVLFormDescription PVLFormConfigBase::configForTrigger(pvl::ManagedObject* row, bool isAction)
{
    const std::optional<PVLFormBuilderSlot> slot = slotForTrigger(row, isAction);
    if (!slot)
        return noSelectionForm();
    const PVLFormBuilder& builder = PVLFormBuilders::shared().builder(*slot);
    // Calling an empty std::function would throw, so an unfilled slot is caught here and logged by
    // name.
    if (!builder) {
        PVLLog("FORM", "no form for %1 yet: showing No Selection", PVLFormBuilders::slotName(*slot));
        return noSelectionForm();
    }
    // The app form is asked with the given flag; the trigger families never for actions.
    const bool passAction = *slot == PVLFormBuilderSlot::App || *slot == PVLFormBuilderSlot::DefaultAction;
    PVLFormDescription form = builder(row, passAction && isAction);
    // Callers can use the result without a null test.
    return form ? form : std::make_shared<const PVLFormDictionary>();
}

PVLFormDescription PVLFormConfigBase::configForMultiSelection(const QList<Gesture*>& rows, bool isAction)
{
    // The classes of the other rows are not looked at here; the builder receives the whole list
    // and has to deal with mixed ones.
    const pvl::ManagedObject* first = rows.isEmpty() ? nullptr : rows.first();
    if (first && !isAppRow(first) && intAttribute(first, "isTouchpad") == kTouchBarClass) {
        if (const PVLFormMultiBuilder& multi = PVLFormBuilders::shared().touchBarMultiSelectionBuilder()) {
            // A null answer is not logged; it falls through to the empty form, as does a first row
            // of another class or an empty selection.
            if (PVLFormDescription form = multi(rows, isAction))
                return form;
        } else {
            PVLLog("FORM", "no multi-selection form for PVLFormConfigTouchBar yet");
        }
    }
    return std::make_shared<const PVLFormDictionary>();
}

bool PVLFormConfigBase::saveTransformWithValues(const PVLFormValues&, pvl::ManagedObject*)
{
    // Ignores both arguments and stores nothing; false tells the caller that no transform took
    // place.
    return false;
}

PVLFormDescription PVLFormConfigBase::noSelectionForm()
{
    // Filled while still mutable, then handed out as the form description.
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, pvl::localizedString("No Selection"));
    form->header.insert(PVLFormTypeDetailTitleField, pvl::localizedString("No trigger or app selected."));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("245-QuestionCircle@2x.png"), true));
    PVLFormItemPtr info = PVLFormItem::item();
    info->formFieldType = PVLFormTypeTitleField;
    info->formOption = QVariantMap{{QStringLiteral("lightInfoText"), true}};
    info->formLabel1 = pvl::localizedString(
        "After selecting an app or trigger, this side bar will show all relevant configuration options.");
    form->items = {info};
    return form;
}
