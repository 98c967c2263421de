/*
 * Checks the named value transformers that turn stored settings into what a control shows, and
 * back again. Tests look a transformer up by name through the fixture's forward and reverse
 * helpers and compare the resulting QVariant with an expected one, mostly from tables. Plain
 * values go in directly, while gestures and presets are inserted into the fixture's object context
 * and passed as wrapped pointers. Two pieces of state outside the arguments change results: the
 * master preset provider and the setting that allows editing locked items.
 */
#include "PvlTest.h"

#include "app/PVLColor.h"
#include "app/ui/PVLAttributedString.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLValueTransformer.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"

#include <QBuffer>
#include <QColor>

namespace {

using pvl::PVLData;

// QVariant records the static type of the pointer, so the row is cast to the base class first; a
// variant holding a Gesture pointer would have another meta type. The variant does not own the
// object.
QVariant ref(const pvl::ManagedObject* o)
{
    return QVariant::fromValue(static_cast<const pvl::KeyValueObject*>(o));
}

// The first Touch Bar widget type of the vocabulary.
qint64 widgetType()
{
    // Searching keeps the tests free of a fixed widget number. The result is -1 when no type in
    // 600 to 1999 is a widget, which ForwardRulesOnValues rules out before using it.
    for (qint64 t = 600; t < 2000; ++t) {
        if (PVLData::isWidget(t))
            return t;
    }
    return -1;
}

} // namespace

class UiValueTransformer : public PvlTest
{
protected:
    void TearDown() override
    {
        // PresetColours installs providers that capture its local variables by reference. Clearing
        // them here keeps a later lookup from calling a lambda whose variables are gone.
        PVLValueTransformer::setMasterPresetProvider({});
        PvlTest::TearDown();
    }

    // An unknown name is recorded as a failure and gives an invalid variant. EXPECT is used
    // because googletest's ASSERT macros cannot return from a function that yields a value.
    static QVariant forward(const char* name, const QVariant& v)
    {
        const PVLValueTransformer* t = PVLValueTransformer::valueTransformerForName(QString::fromLatin1(name));
        EXPECT_NE(t, nullptr) << name;
        return t ? t->transformedValue(v) : QVariant();
    }
    // Also fails when the transformer exists but does not allow the reverse direction, so a table
    // row cannot pass by accident on a one-way transformer.
    static QVariant reverse(const char* name, const QVariant& v)
    {
        const PVLValueTransformer* t = PVLValueTransformer::valueTransformerForName(QString::fromLatin1(name));
        EXPECT_TRUE(t && t->allowsReverseTransformation()) << name;
        return t ? t->reverseTransformedValue(v) : QVariant();
    }
    // Without a parent argument the parent is set to null, which makes a top-level row.
    Gesture* row(qint64 type, Gesture* parent = nullptr)
    {
        Gesture* g = context.insert<Gesture>();
        g->setGestureType(type);
        g->setParent(parent);
        return g;
    }

    // googletest builds a new fixture object for each test, so rows and presets inserted by one
    // test are not seen by the next.
    pvl::ObjectContext context{PivolanDataModel::model(), nullptr};
    const qint64 widget = widgetType();
};

// The forward rules on plain values: one row per transformer and input.
TEST_F(UiValueTransformer, ForwardRulesOnValues)
{
    // The table uses this number as its sample widget and 629 as its sample button that is not a
    // widget. If either assumption failed, the yes and no rows below would contradict each other,
    // so the test stops here.
    ASSERT_GT(widget, 0);
    ASSERT_FALSE(PVLData::isWidget(629));
    // An invalid variant stands for nil: a control with no value or no selection.
    const QVariant nil;
    const QVariant yes(true), no(false);
    struct Case
    {
        const char* name;
        QVariant input;
        QVariant expected;
    };
    // Nil is not always treated as zero: the placement rule gives an empty string for both, but
    // the Touch Bar title rule gives an empty string for nil and false for 0. Halves round away
    // from zero, so -2.5 gives -3. In the check-box rules 0x100000 is Ctrl, 0x80000 Alt, 0x40000
    // Super, 0x20000 Shift and 0x800000 Fn, listed in the order Fn, Shift, Super, Alt, Ctrl. With
    // 0x200000 also set, the number rule still lists Fn, but the string rule gives an empty list.
    const Case cases[] = {
        {"PVLItemPlacementTransformer", nil, QString()},
        {"PVLItemPlacementTransformer", 0, QString()},
        {"PVLItemPlacementTransformer", 1, QStringLiteral("Left")},
        {"PVLItemPlacementTransformer", 2, QStringLiteral("Right")},
        {"PVLItemPlacementTransformer", 3, no},
        {"HLVRoundValue", 2.5, qint64(3)},
        {"HLVRoundValue", -2.5, qint64(-3)},
        {"HLVRoundValue", 2.49, qint64(2)},
        {"HLVRoundValue", nil, qint64(0)},
        {"PVLModifierKeyTransformer", 0x100000, PVLData::getModifierKeyForID(0x100000)},
        {"PVLActionTransformer", 12, PVLData::getActionNameForID(12)},
        {"PVLActionTransformer", nil, PVLData::getActionNameForID(0)},
        {"PVLSelectedTransformer", nil, nil},
        {"PVLSelectedTransformer", QStringLiteral("x"), QStringLiteral("x")},
        {"PVLSwitchPresetActivatedTransformer", -1, no},
        {"PVLSwitchPresetActivatedTransformer", 0, yes},
        {"PVLSwitchPresetActivatedTransformer", 2, yes},
        {"PVLSwitchPresetActivatedTransformer", nil, yes},
        {"PVLPresetToNameTransformer", 2, QStringLiteral("Master")},
        {"PVLPresetToNameTransformer", 1, QString()},
        {"PVLGestureConfigurationTransformer", 608, qint64(1)},
        {"PVLGestureConfigurationTransformer", 641, qint64(0)},
        {"PVLGestureConfigurationTransformer", 607, qint64(0)},
        {"PVLGestureConfigurationTransformer", 643, qint64(0)},
        {"PVLGestureConfigurationTransformer", nil, qint64(1)},
        {"PVLIsTouchBarGesture", 644, yes},
        {"PVLIsTouchBarGesture", 649, yes},
        {"PVLIsTouchBarGesture", 650, no},
        {"PVLIsTouchBarGesture", nil, no},
        {"PVLNumberToBoolTransformer", 5, yes},
        {"PVLNumberToBoolTransformer", 0.5, yes},
        {"PVLNumberToBoolTransformer", 0, no},
        {"PVLNumberToBoolTransformer", nil, no},
        {"PVLMouseClickTransformer", -1, PVLData::getGestureNameForID(-2)},
        {"PVLMouseClickTransformer", 1003, PVLData::getGestureNameForID(1003)},
        {"PVLMouseClickTransformerForLabel", -1, QStringLiteral("\n") + PVLData::getGestureNameForID(-3)},
        {"PVLMouseClickTransformerForLabel", 1004, QStringLiteral("\n") + PVLData::getGestureNameForID(1004)},
        {"PVLActionConfigTransformer", 49, qint64(0)},
        {"PVLActionConfigTransformer", 268, qint64(0)},
        {"PVLActionConfigTransformer", 50, qint64(1)},
        {"PVLActionConfigTransformer", nil, qint64(1)},
        {"PVLGestureWarningTransformer", 17, 17},
        {"PVLMagicMouseOnlyTransformer", QStringLiteral("y"), QStringLiteral("y")},
        {"PVLIsTouchBarWidgetTransformer", widget, yes},
        {"PVLIsTouchBarWidgetTransformer", 629, no},
        {"PVLIsTouchBarWidgetTransformer", nil, no},
        {"PVLIsTouchBarButtonOrGroup", 629, yes},
        {"PVLIsTouchBarButtonOrGroup", widget, no},
        {"PVLIsTouchBarButtonOrGroup", nil, no},
        {"PVLIsTouchBarButtonGroupTransformer", 630, yes},
        {"PVLIsTouchBarButtonGroupTransformer", 629, no},
        {"PVLIsTouchBarButtonGroupTransformer", nil, no},
        {"PVLDescriptionTransformer", QStringLiteral("Please select a Gesture"), QString()},
        {"PVLDescriptionTransformer", QStringLiteral("Swipe"), QStringLiteral("Swipe")},
        {"PVLCheckboxTransformer", -1, nil},
        {"PVLCheckboxTransformer", 0, nil},
        {"PVLCheckboxTransformer", 0x100000 | 0x20000, QStringList{"Shift", "Ctrl"}},
        {"PVLCheckboxTransformer", 0x800000 | 0x200000, QStringList{"Fn"}},
        {"PVLCheckboxTransformer", 0x1E0000 | 0x800000, QStringList{"Fn", "Shift", "Super", "Alt", "Ctrl"}},
        {"PVLCheckboxToStringTransformer", QStringLiteral("10485760"), QStringList()}, // fn | numeric pad
        {"PVLCheckboxToStringTransformer", QStringLiteral("8388608"), QStringList{"Fn"}},
        {"PVLCheckboxToStringTransformer", QStringLiteral("-1"), nil},
        {"PVLCheckboxToStringTransformer", QStringLiteral("262144"), QStringList{"Super"}},
        {"PVLIsTrackpadTransformer", 1, yes},
        {"PVLIsTrackpadTransformer", nil, no},
        {"PVLIsBuiltInTrackpadTransformer", 4, yes},
        {"PVLIsBuiltInTrackpadTransformer", 1, no},
        {"PVLIsMagicTrackpadTransformer", 5, yes},
        {"PVLIsOtherTrackpadTransformer", 6, yes},
        {"PVLIsMagic2TrackpadTransformer", -20, yes},
        {"PVLIsMagic2TrackpadTransformer", nil, no},
        {"PVLRemoteActionTabTransformer", -1, qint64(0)},
        {"PVLRemoteActionTabTransformer", nil, qint64(0)},
        {"PVLRemoteActionTabTransformer", 0, qint64(1)},
        {"PVLRemoteActionTabTransformer", 7, qint64(1)},
        {"PVLTouchBarAddTitleTransformer", nil, QString()},
        {"PVLTouchBarAddTitleTransformer", 0, no},
        {"PVLTouchBarAddTitleTransformer", 630, QStringLiteral("Touch Bar Button Group Name:")},
        {"PVLTouchBarAddTitleTransformer", 629, QStringLiteral("Touch Bar Button Name:")},
        {"PVLTouchBarAddTitleTransformer", widget, QStringLiteral("Select Touch Bar Widget/Gesture:")},
        {"PVLPresetActivatedEditableTransformer", 0, yes},
        {"PVLPresetActivatedEditableTransformer", 1, yes},
        {"PVLPresetActivatedEditableTransformer", 2, no},
        {"PVLColorToStringTransformer", QStringLiteral("255, 0, 0, 255"), QColor(255, 0, 0)},
        {"PVLColorToStringTransformer", 5, nil},
        {"NSAttributedStringToNSDataValueTransformer", nil, nil},
        {"NSAttributedStringToNSDataValueTransformer", QByteArray("not an archive"), nil},
    };
    for (const Case& c : cases) {
        const QVariant out = forward(c.name, c.input);
        // Equality alone is too weak here, because QVariant compares numeric types by value: true
        // equals qint64(1).
        EXPECT_EQ(out, c.expected) << c.name << " " << c.input.toString().toStdString();
        // Booleans stay booleans and nil stays nil: a control that binds "hidden" or
        // "enabled" must not get a string or a number.
        EXPECT_EQ(out.metaType(), c.expected.metaType()) << c.name << " " << c.input.toString().toStdString();
    }
}

TEST_F(UiValueTransformer, ReverseRules)
{
    struct Case
    {
        const char* name;
        QVariant input;
        QVariant expected;
    };
    // A trackpad check box writes its own type when set and 1 when cleared. Check-box names are
    // joined into a mask and unknown names are skipped: Ctrl and Fn give 0x100000 | 0x800000 =
    // 0x900000. Alt and Shift give 0x80000 | 0x20000, written as the text "655360". An empty list
    // gives -1 rather than 0. Input of the wrong kind, such as a text where a colour or an image
    // is needed, gives an invalid variant.
    const Case cases[] = {
        {"PVLIsMagic2TrackpadTransformer", 1, qint64(-20)},
        {"PVLIsMagic2TrackpadTransformer", 0, qint64(1)},
        {"PVLIsBuiltInTrackpadTransformer", 1, qint64(4)},
        {"PVLIsMagicTrackpadTransformer", true, qint64(5)},
        {"PVLIsOtherTrackpadTransformer", 0, qint64(1)},
        {"PVLIsTrackpadTransformer", 0, qint64(1)},
        {"PVLRemoteActionTabTransformer", 0, qint64(-1)},
        {"PVLRemoteActionTabTransformer", 2, qint64(0)},
        {"PVLIsTouchBarGesture", false, qint64(1)},
        {"PVLHideTouchBarNameEntry", false, qint64(1)},
        {"PVLIsTouchBarButtonSelected", true, qint64(1)},
        {"PVLIsTouchBarWidgetTransformer", true, qint64(1)},
        {"PVLIsTouchBarButtonOrGroup", true, qint64(1)},
        {"PVLIsTouchBarButtonGroupTransformer", true, qint64(1)},
        {"PVLCheckboxTransformer", QStringList{"Ctrl", "other", "Fn"}, qint64(0x900000)},
        {"PVLCheckboxTransformer", QStringList{}, qint64(-1)},
        {"PVLCheckboxToStringTransformer", QStringList{"Alt", "Shift"}, QStringLiteral("655360")},
        {"PVLCheckboxToStringTransformer", QStringList{}, QStringLiteral("-1")},
        {"PVLColorToStringTransformer", QColor(255, 0, 0), PVLColor::stringFromColor(QColor(255, 0, 0))},
        {"PVLColorToStringTransformer", QStringLiteral("red"), QVariant()},
        {"NSAttributedStringToNSDataValueTransformer", QVariant(), QVariant()},
        {"PVLImageToIconDataTransformer", QStringLiteral("no image"), QVariant()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reverse(c.name, c.input), c.expected) << c.name;

    // The empty check-box list written back reads as "no modifiers" again.
    EXPECT_FALSE(
        forward("PVLCheckboxToStringTransformer", reverse("PVLCheckboxToStringTransformer", QStringList())).isValid());

    // Only the transformers with a reverse rule allow one.
    for (const char* name : {"PVLModifierKeyTransformer", "PVLTouchBarAddTitleTransformer", "PVLActionTransformer",
                             "PVLGestureTransformer", "HLVRoundValue"}) {
        const PVLValueTransformer* t = PVLValueTransformer::valueTransformerForName(QString::fromLatin1(name));
        // The pointer is used on the next lines, so a missing name has to end the test.
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->allowsReverseTransformation()) << name;
        // Calling the reverse direction anyway must be harmless and give an invalid variant.
        EXPECT_FALSE(t->reverseTransformedValue(1).isValid()) << name;
    }
}

TEST_F(UiValueTransformer, RowRules)
{
    Gesture* button = row(629);
    Gesture* namedButton = row(629);
    namedButton->setDesc(QStringLiteral("Play"));
    Gesture* group = row(630);
    Gesture* widgetRow = row(widget);
    Gesture* selector = row(631);
    Gesture* plain = row(101);
    // This child has a name of its own, yet the description rule must show the arrow: belonging to
    // a group wins over the name.
    Gesture* childOfGroup = row(629, group);
    childOfGroup->setDesc(QStringLiteral("Named"));
    Gesture* childOfButton = row(101, button);
    Gesture* childOfSelector = row(101, selector);
    Gesture* childOfWidget = row(101, widgetRow);
    Gesture* childOfPlain = row(101, plain);
    Gesture* keySequence = row(624);
    Gesture* trackpadRow = row(101);
    // The explicit 0 is what sets this row apart from the plain one of the same type. The
    // selection rule turns it into nil and passes the plain row through.
    trackpadRow->setIsTouchpad(0);
    // The plain row is the negative example for the Touch Bar rules, which holds only while 101 is
    // not a widget.
    ASSERT_FALSE(PVLData::isWidget(101));

    struct Case
    {
        const char* name;
        const Gesture* row;
        QVariant expected;
    };
    const QVariant yes(true), no(false);
    // For attaching actions the parent's type counts as well: a row of type 101 is allowed under a
    // button, a selector or a widget, but not under another 101 or on its own. A group is refused
    // although a button is allowed. A button without a name shows the prompt text, while a widget
    // shows the name of its type.
    const Case cases[] = {
        {"PVLAllowAttachAdditionalAction", group, no},
        {"PVLAllowAttachAdditionalAction", button, yes},
        {"PVLAllowAttachAdditionalAction", widgetRow, yes},
        {"PVLAllowAttachAdditionalAction", childOfButton, yes},
        {"PVLAllowAttachAdditionalAction", childOfSelector, yes},
        {"PVLAllowAttachAdditionalAction", childOfWidget, yes},
        {"PVLAllowAttachAdditionalAction", childOfPlain, no},
        {"PVLAllowAttachAdditionalAction", plain, no},
        {"PVLTouchBarDescriptionTransformer", childOfGroup, QStringLiteral("     ┕━━━━━━━━━━━━━➤")},
        {"PVLTouchBarDescriptionTransformer", namedButton, QStringLiteral("Play")},
        {"PVLTouchBarDescriptionTransformer", button, QStringLiteral("Enter Touch Bar button name")},
        {"PVLTouchBarDescriptionTransformer", widgetRow, PVLData::getGestureNameForID(widget)},
        {"PVLHideTouchBarNameEntry", group, no},
        {"PVLHideTouchBarNameEntry", button, yes},
        {"PVLHideTouchBarNameEntry", widgetRow, yes},
        {"PVLHideTouchBarNameEntry", plain, no},
        {"PVLIsTouchBarButtonSelected", group, no},
        {"PVLIsTouchBarButtonSelected", widgetRow, yes},
        {"PVLIsWidgetSelected", widgetRow, yes},
        {"PVLIsWidgetSelected", button, no},
        {"PVLIsNotKeysequenceTransformer", keySequence, no},
        {"PVLIsNotKeysequenceTransformer", plain, yes},
        {"PVLMouseClickTransformer", plain, PVLData::getGestureNameForID(101)},
        {"PVLGestureTransformer", plain, PVLData::gestureNameForGesture(plain)},
        {"PVLSelectedTransformer", trackpadRow, QVariant()},
        {"PVLSelectedTransformer", plain, ref(plain)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(forward(c.name, ref(c.row)), c.expected) << c.name << " type " << c.row->gestureType();
    // Five spaces, the corner, thirteen bars and the arrow head, each one UTF-16 unit. This guards
    // the literal against a changed space or a wrong source encoding.
    EXPECT_EQ(QStringLiteral("     ┕━━━━━━━━━━━━━➤").size(), 20);
    // A row without a parent and nil read the same as "no row".
    EXPECT_EQ(forward("PVLGestureTransformer", QVariant()), QString());
    EXPECT_EQ(forward("PVLIsNotKeysequenceTransformer", QVariant()), yes);
}

TEST_F(UiValueTransformer, LockedItemsFollowTheEditSetting)
{
    // The edit setting has not been switched on yet, so the locked flag counts: one rule passes it
    // on and the other turns it round.
    EXPECT_EQ(forward("PVLNegatingLockedTransformer", false), QVariant(true));
    EXPECT_EQ(forward("PVLNegatingLockedTransformer", true), QVariant(false));
    EXPECT_EQ(forward("PVLLockedTransformer", true), QVariant(true));
    EXPECT_EQ(forward("PVLLockedTransformer", false), QVariant(false));
    // From here on nothing counts as locked. The negating rule gives true and the plain rule
    // false, even for a locked item.
    defaults->setBool(QStringLiteral("PVLCanEditLockedItems"), true);
    EXPECT_EQ(forward("PVLNegatingLockedTransformer", true), QVariant(true));
    EXPECT_EQ(forward("PVLLockedTransformer", true), QVariant(false));
    EXPECT_EQ(forward("PVLLockedTransformer", false), QVariant(false));
}

TEST_F(UiValueTransformer, PresetColours)
{
    // The presets differ only in the activated value and the colour text, where a null string and
    // an empty one are both tried.
    auto preset = [this](qint64 activated, const QString& colour) {
        Preset* p = context.insert<Preset>();
        p->setActivated(activated);
        p->setColor(colour);
        return p;
    };
    Preset* master = preset(2, QString());
    Preset* colouredMaster = preset(2, QStringLiteral("0, 0, 255, 255"));
    Preset* other = preset(1, QString());
    Preset* emptyColour = preset(1, QStringLiteral(""));
    Gesture* notAPreset = row(101);
    const char* name = "PVLBelongsToMasterPresetTransformer";
    // Built from the fractions on purpose: QColor compares 16-bit components, so a colour rounded
    // to 8 bits would not compare equal.
    const QColor violet = QColor::fromRgbF(0.623f, 0.185f, 0.805f, 1.0f);

    // The lambda gives back the preset that counts as master for the following checks.
    PVLValueTransformer::setMasterPresetProvider([&] { return master; });
    EXPECT_EQ(forward(name, ref(master)), QColor(Qt::black));
    EXPECT_EQ(forward(name, ref(other)), violet);
    // An empty colour text counts as no colour, just like a null one.
    EXPECT_EQ(forward(name, ref(emptyColour)), violet);
    // An object that is not a preset is treated like nil and gives black.
    EXPECT_EQ(forward(name, ref(notAPreset)), QColor(Qt::black));
    EXPECT_EQ(forward(name, QVariant()), QColor(Qt::black));
    PVLValueTransformer::setMasterPresetProvider([&] { return colouredMaster; });
    EXPECT_EQ(forward(name, ref(colouredMaster)), QColor(0, 0, 255)); // its colour, not black
    // This preset still has the activated value 2 but is no longer the one the provider returns.
    // The colour therefore depends on which object is the master, not on that value.
    EXPECT_EQ(forward(name, ref(master)), violet);
}

TEST_F(UiValueTransformer, ArchivedTextAndIconData)
{
    PVLAttributedString text(QStringLiteral("hello"));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    // The run starts at 0 and has length 5, so it covers the whole of "hello".
    text.runs.append({0, 5, bold});
    text.paragraphs.append(PVLAttributedString::Paragraph());
    const QVariant data = reverse("NSAttributedStringToNSDataValueTransformer", QVariant::fromValue(text));
    // The archive must be bytes before it is read back; the comparison below then covers the full
    // round trip.
    ASSERT_EQ(data.metaType().id(), QMetaType::QByteArray);
    EXPECT_EQ(forward("NSAttributedStringToNSDataValueTransformer", data).value<PVLAttributedString>(), text);

    QImage big(300, 150, QImage::Format_ARGB32);
    big.fill(Qt::yellow);
    const QVariant icon = reverse("PVLImageToIconDataTransformer", big);
    ASSERT_EQ(icon.metaType().id(), QMetaType::QByteArray);
    const QImage shown = forward("PVLImageToIconDataTransformer", icon).value<QImage>();
    // Storing an icon shrinks it and keeps its proportions: 300 x 150 becomes 100 x 50.
    EXPECT_EQ(shown.size(), QSize(100, 50));

    const QImage dummy = PVLImageHelpers::imageNamed(QStringLiteral("dummypic.png"));
    // Two null images compare equal, so without this check a missing picture would let the next
    // two comparisons pass.
    ASSERT_FALSE(dummy.isNull());
    EXPECT_EQ(forward("PVLImageToIconDataTransformer", QVariant()).value<QImage>(), dummy);
    // A value that is neither nil nor image data also falls back to the placeholder picture.
    EXPECT_EQ(forward("PVLImageToIconDataTransformer", 5).value<QImage>(), dummy);

    EXPECT_EQ(forward("PVLGestureToImageTransformer", 101).value<QImage>(), PVLData::getPreviewImageForID(101));
}

TEST_F(UiValueTransformer, RegistryKnowsEveryNameOnce)
{
    const QStringList names = PVLValueTransformer::valueTransformerNames();
    // A set drops duplicates, so equal sizes mean that no name is listed twice.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
    for (const QString& n : names)
        EXPECT_EQ(PVLValueTransformer::valueTransformerForName(n)->name(), n);
    // An unknown name gives null instead of a default transformer, which the null checks in
    // forward and reverse rely on.
    EXPECT_EQ(PVLValueTransformer::valueTransformerForName(QStringLiteral("NoSuchTransformer")), nullptr);
}
