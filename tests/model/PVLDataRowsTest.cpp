/*
 * Checks how rows of the gesture model are turned into display text, styled text, pictures and
 * enabled states by the static PVLData functions. A test describes a row as a Row value, make()
 * copies it into a Gesture in the fixture's object context, and the result of a PVLData call is
 * compared with an exact string or run list. SetUp() must run first, because it points PVLData at
 * the fake services and the plugin registry that the expected texts depend on. Most tests hold
 * their cases in a table and loop over it; changes to the fakes inside a test steer the calls that
 * follow them.
 */
#include "PVLDataTestSupport.h"

#include "model/Gesture.h"
#include "model/KeySequence.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/store/ObjectContext.h"

#include <QJsonDocument>
#include <QJsonObject>

using pvl::PVLData;
using pvl::PVLRichText;
using pvl::PVLTextRun;

namespace {

// Each constant is a single bit, so cases combine them with |. Expected texts name them as on a PC
// keyboard: kCommand shows as "Ctrl", kOption as "Alt" and kShift as "Shift".
constexpr qint64 kShift = 0x20000, kOption = 0x80000, kCommand = 0x100000, kFn = 0x800000, kControl = 0x40000;

// Stand-ins of the services other parts of the program supply.
class FakeServices : public pvl::PVLDataServices
{
public:
    // Returns the raw binding in angle brackets, so an expected value such as "<56,55,0>" checks
    // which key codes were passed and in what order, independent of a real keyboard layout.
    QString keyCodeDisplayText(const QString& binding) const override { return "<" + binding + ">"; }
    QString tapSequenceDisplayText(const QString& configuration) const override { return "taps " + configuration; }
    QString keySequenceDisplayText(const KeySequence* sequence) const override
    {
        // make() sets no key sequence, so the "none" in the expected texts shows that a null
        // sequence reaches this call and must be accepted.
        return sequence ? QStringLiteral("a b c") : QStringLiteral("none");
    }
    std::optional<QString> attributedStringPlainText(const QByteArray& data) const override
    {
        // The "rich:" prefix plays the part of a readable archive. Other data gives nullopt, which
        // lets a test check that the paste action falls back to the text in launchPath.
        if (!data.startsWith("rich:"))
            return std::nullopt;
        return QString::fromUtf8(data.mid(5));
    }
    // An unknown identifier gives a null string; the show/hide action is then expected to print
    // the identifier itself.
    QString applicationPathForBundleIdentifier(const QString& id) const override { return apps.value(id); }
    bool runningOnMojave() const override { return mojave; }
    std::optional<QPalette> preferencesWindowPalette() const override { return palette; }

    QHash<QString, QString> apps;
    // True unless a test switches it off. PVLData works through a pointer to this object, so a
    // change takes effect on the next call.
    bool mojave = true;
    std::optional<QPalette> palette;
};

// A row described by the attributes a case sets; unset ones stay nil.
struct Row
{
    // Designated initializers must follow the order of declaration, so moving a field here breaks
    // the tables that name it. A new field can go anywhere as long as existing ones keep their
    // relative order.
    std::optional<qint64> cls{}, type{}, action{}, keycode{}, modifierKeys{}, triggerOnDown{};
    // A null string and an empty one are different cases: leaving desc out gives "Weather Plus",
    // while desc = "" gives "Weather Plus: ".
    QString shortcut{}, desc{}, notes{}, gestureConfig{}, launchPath{}, additionalString{}, additionalActionString{},
        additionalInteger{};
    QByteArray actionData{};
    std::optional<bool> notesInstead{}, enabledNew{}, isEnabled{};
    QString traitText{}, bezierName{};
    std::optional<double> number1{};
    std::optional<qint64> itemPlacement{};
};

} // namespace

// GoogleTest builds a new fixture object for each test, so rows, fake settings and context don't
// carry over from one test to the next.
class PVLDataRowsTest : public PVLDataFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is prepared before PVLData is pointed at this fixture's own objects.
        // Both setters are static, so they are repeated for each test to replace the pointers to
        // the previous fixture's members.
        PVLDataFixture::SetUp();
        PVLData::setServices(&services);
        PVLData::setPluginRegistry(&registry);
    }

    // Copies the attributes one to one, including the unset ones, so the code under test sees
    // missing values as missing and not as zero or empty text.
    Gesture* make(const Row& r)
    {
        Gesture* g = context.insert<Gesture>();
        // Despite the setter's name this value is the row's class number, such as 9 for keyboard
        // shortcuts or 12 for Touch Bar items, and it decides which rules the row is described by.
        g->setIsTouchpad(r.cls);
        g->setGestureType(r.type);
        g->setAction(r.action);
        g->setKeycode(r.keycode);
        g->setModifierKeys(r.modifierKeys);
        g->setTriggerOnDown(r.triggerOnDown);
        g->setShortcut(r.shortcut);
        g->setDesc(r.desc);
        g->setNotes(r.notes);
        g->setGestureConfig(r.gestureConfig);
        g->setLaunchPath(r.launchPath);
        g->setAdditionalString(r.additionalString);
        g->setAdditionalActionString(r.additionalActionString);
        g->setAdditionalInteger(r.additionalInteger);
        g->setActionData(r.actionData);
        g->setNotesInstead(r.notesInstead);
        g->setEnabledNew(r.enabledNew);
        g->setIsEnabled(r.isEnabled);
        // A Trait is created just for rows that set one of its four fields. The others keep no
        // trait at all, so they also exercise the path where the trait is missing.
        if (!r.traitText.isNull() || !r.bezierName.isNull() || r.number1 || r.itemPlacement) {
            Trait* t = context.insert<Trait>();
            t->setTrait(r.traitText);
            t->setBezierName(r.bezierName);
            t->setNumber1(r.number1);
            t->setItemPlacement(r.itemPlacement);
            g->setTrait(t);
        }
        return g;
    }

    // The parent must come from the same context. Linking matters because descriptions of child
    // rows differ from those of the same row standing alone.
    Gesture* childOf(Gesture* parent, const Row& r)
    {
        Gesture* g = make(r);
        g->setParent(parent);
        return g;
    }

    pvl::ObjectContext context{PivolanDataModel::model(), nullptr};
    FakeServices services;
};

// The class supplies a prefix or suffix around the gesture's name and the trait text adds the
// place: class 5 with trait "1" gives "MT: 3 Finger Tap (Over Dock)", class -20 with "3" gives the
// "MT2: " prefix and "(Not over Dock or Menubar)".
TEST_F(PVLDataRowsTest, RowNames)
{
    // Registered so that type 657 can turn the identifier in gestureConfig into a title. The
    // identifier "com.example.gone" stays unregistered and falls back to "Touch Bar Plugin".
    registry.bundles.insert("com.example.weather", "Weather Plus");
    // For class 11 an unset gestureConfig gives "N/A", but an empty one still gives the label with
    // nothing behind it, as in "Named Trigger: ".
    const struct
    {
        Row row;
        QString expected;
    } cases[] = {
        {{.cls = 5, .type = 104, .traitText = "1"}, "MT: 3 Finger Tap (Over Dock)"},
        {{.cls = -20, .type = 104, .traitText = "3"}, "MT2: 3 Finger Tap (Not over Dock or Menubar)"},
        {{.cls = 4, .type = 5, .traitText = "2"}, "Built In: 2 Finger Swipe Left (Over Menubar)"},
        {{.cls = 6, .type = 104, .traitText = "7"}, "3 Finger Tap: OT"},
        {{.cls = 1, .type = 104}, "3 Finger Tap"},
        {{.cls = 11, .type = 654, .gestureConfig = "Work"}, "CAG Activated: Work"},
        {{.cls = 11, .type = 654}, "N/A"},
        {{.cls = 11, .type = 655, .gestureConfig = "Work"}, "CAG Deactivated: Work"},
        {{.cls = 11, .type = 643, .gestureConfig = "Nightly"}, "Named Trigger: Nightly"},
        {{.cls = 11, .type = 643, .gestureConfig = ""}, "Named Trigger: "},
        {{.cls = 11, .type = 607}, "N/A"},
        {{.cls = 11, .type = 607, .gestureConfig = "com.example.done"},
         "Received Distributed Notification: com.example.done"},
        {{.cls = 11, .type = 641, .gestureConfig = "C02X"}, "Launch on Mac with Serial Number: C02X"},
        {{.cls = 12, .type = 657, .gestureConfig = "com.example.weather"}, "Weather Plus"},
        {{.cls = 12, .type = 657, .desc = "", .gestureConfig = "com.example.weather"}, "Weather Plus: "},
        {{.cls = 12, .type = 657, .desc = "Home", .gestureConfig = "com.example.weather"}, "Weather Plus: Home"},
        {{.cls = 12, .type = 657, .desc = "Home", .gestureConfig = "com.example.gone"}, "Touch Bar Plugin: Home"},
        {{.cls = 0}, "Please Select a Trigger "},
    };
    // The checks of a table share one source position, so the expected text is streamed out to
    // tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(PVLData::gestureNameForGesture(make(c.row)), c.expected) << c.expected.toStdString();

    // A null gesture is valid input and gives the prompt. The trailing space belongs to the text,
    // and the second argument appends an arrow after it.
    EXPECT_EQ(PVLData::gestureNameForGesture(nullptr), "Please Select a Trigger ");
    EXPECT_EQ(PVLData::gestureNameForGesture(nullptr, true), "Please Select a Trigger \u25BA");
    Gesture* mouse = make({.cls = 2, .type = -1});
    EXPECT_EQ(PVLData::getGestureNameForMouseButton(mouse), "Please click below to select button");
    // The identifier passed in wins over the row's own type, which is still -1 here, so a button
    // can be named before it is stored in the row.
    EXPECT_EQ(PVLData::gestureNameForGestureUseID(mouse, 1002), "Middle Mouse Button");
}

TEST_F(PVLDataRowsTest, LocalizedAndRawFormats)
{
    // Must be installed before the calls below. It puts translated text in brackets, so the
    // expected values show which parts go through translation and which are added raw.
    installMarkingTranslator();
    // The number stays outside the brackets: the two phrases are translated separately and "0.5"
    // is formatted to two decimals between them.
    EXPECT_EQ(PVLData::actionNameForGesture(make({.action = 129, .launchPath = "0.5"})),
              "[Delay next action by] 0.50 [Seconds]");
    EXPECT_EQ(PVLData::actionNameForGesture(make({.type = 630})), "[Group]: No Name");
    EXPECT_EQ(PVLData::actionNameForGesture(make({.action = 268, .launchPath = "A"})), "[Restore Window Layout: A]");
    EXPECT_EQ(PVLData::actionNameForGesture(make({.action = 5})), "[Mission Control]");
    EXPECT_EQ(PVLData::gestureDescriptionForGesture(make({.cls = 14, .type = 5143, .gestureConfig = "64"})),
              "[Note/Control 64 Off]");
    EXPECT_EQ(PVLData::gestureNameForGesture(make({.cls = 5, .type = 104})), "MT: [3 Finger Tap]");
    // Nested brackets mean that the gesture name is translated first and the "Built In" text
    // around it is translated again, whereas the "MT: " prefix above is joined on untranslated.
    EXPECT_EQ(PVLData::gestureNameForGesture(make({.cls = 4, .type = 104})), "[Built In: [3 Finger Tap]]");
    // Type 654 without a configuration gives a raw "N/A", while type 643 gives a translated one.
    EXPECT_EQ(PVLData::gestureNameForGesture(make({.cls = 11, .type = 654})), "N/A");
    EXPECT_EQ(PVLData::gestureNameForGesture(make({.cls = 11, .type = 643})), "[N/A]");
    EXPECT_EQ(PVLData::gestureNameForGesture(make({.cls = 11, .type = 641, .gestureConfig = "X"})),
              "Launch on Mac with Serial Number: X");
}

TEST_F(PVLDataRowsTest, PlainDescriptions)
{
    // In the legacy list a child row of this class shows just this arrow under its parent instead
    // of repeating a name. Passing true as the second argument gives the child's own name.
    const QString marker = QString::fromUtf8(
        "     \u2515\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u27A4");
    Gesture* magicMouse = make({.cls = 0, .type = 5});
    Gesture* child = childOf(magicMouse, {.cls = 0, .type = 6});
    EXPECT_EQ(PVLData::gestureDescriptionForGesture(child), marker);
    EXPECT_EQ(PVLData::gestureDescriptionForGesture(child, true), "2 Finger Swipe Right");
    EXPECT_EQ(PVLData::gestureDescriptionForGesture(magicMouse), "2 Finger Swipe Left");

    // With number1 = 1 the modifiers come from gestureConfig, a decimal mask whose low bits tell
    // left from right: kShift with 0x4 becomes 60 and kCommand with 0x8 becomes cL, giving
    // "<60,cL,0>". Without it modifierKeys is used, and the codes come in a fixed order that ends
    // with the key, as in "<63,59,58,56,55,0>".
    const struct
    {
        // Mouse types 1000 and 1001 ask for a modifier when it is unset, 0 or -1. From 1003 the
        // button number is the type less 995, so 1003 is "Button 8" and 1023 is "Button 28". Type
        // 1023 still shows its modifiers, while 1024 is expected without them; the two rows fix
        // that border.
        Row row;
        bool newPrefs;
        // MIDI texts depend on the type less 5000: 5143 gives 143, the last note-off status byte,
        // and 5159 gives 159, the last note-on one. Type 5176 takes the general form, which prints
        // the number itself as "Command 176", and 4000 gives the request to configure the trigger.
        QString expected;
    } cases[] = {
        // keyboard shortcuts: the binding text in the legacy window, the key alone in the current one
        {{.cls = 9, .type = 0, .keycode = 0, .modifierKeys = kCommand | kShift}, false, "<56,55,0>"},
        {{.cls = 9, .keycode = 0, .modifierKeys = kCommand | kShift | kOption | kControl | kFn},
         false,
         "<63,59,58,56,55,0>"},
        {{.cls = 9, .keycode = 0, .gestureConfig = QString::number(kCommand | 0x8 | kShift | 0x4), .number1 = 1},
         false,
         "<60,cL,0>"},
        {{.cls = 9, .keycode = 12, .gestureConfig = QString::number(kOption | 0x40 | kControl | 0x1), .number1 = 1},
         false,
         "<rL,61,12>"},
        {{.cls = 9, .keycode = 0, .modifierKeys = kCommand | kShift}, true, "<0>"},
        {{.cls = 13}, false, "Key Sequence: none"},
        {{.cls = 9, .type = 624}, true, "Key Sequence: none"},
        // normal mouse
        {{.cls = 2, .type = 1000, .modifierKeys = 0}, false, "Leftclick - Select Modifier Key below!"},
        {{.cls = 2, .type = 1000, .triggerOnDown = 1}, false, "Leftclick - Select Modifier Key below! (mouse-up)"},
        {{.cls = 2, .type = 1001, .modifierKeys = -1}, false, "Rightclick - Select Modifier Key below!"},
        {{.cls = 2, .type = 1000, .modifierKeys = kCommand}, false, "Ctrl + Leftclick"},
        {{.cls = 2, .type = 1003, .modifierKeys = kShift | kCommand}, false, "Ctrl+Shift + Button 8"},
        {{.cls = 2, .type = 1003}, false, "Button 8"},
        {{.cls = 2, .type = 1023, .modifierKeys = kShift}, false, "Shift + Button 28"},
        {{.cls = 2, .type = 1024, .modifierKeys = kShift}, false, "Button 29"},
        // remote app
        {{.cls = 7, .type = -1, .desc = "Lights"}, false, "Lights"},
        {{.cls = 7, .type = 0}, true, "Enter name or select special trigger"},
        {{.cls = 7, .type = 300}, false, "Shake Device"},
        // trackpad tap sequence, drawings, MIDI, classes without descriptions
        {{.cls = 1, .type = 164, .gestureConfig = "1,2"}, false, "taps 1,2"},
        {{.cls = 1000, .bezierName = "Circle"}, false, "Circle"},
        {{.cls = 1000}, false, "-"},
        {{.cls = 14, .type = 5143, .gestureConfig = "64"}, false, "Note/Control 64 Off"},
        {{.cls = 14, .type = 5159, .gestureConfig = "60"}, false, "Note/Control 60 On"},
        {{.cls = 14, .type = 5191, .gestureConfig = "7"}, false, "Value Changed for Control: 7"},
        {{.cls = 14, .type = 4000}, false, "Please configure MIDI trigger."},
        {{.cls = 14, .type = 5176, .gestureConfig = "7"}, false, "Command 176 | Control: 7"},
        {{.cls = 10, .type = 400}, false, ""},
        {{.cls = 11, .type = 630, .notes = "Group notes"}, true, "Group notes"},
        {{.cls = 12, .type = 630, .desc = "Tools"}, true, "Tools"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVLData::gestureDescriptionForGesture(make(c.row), c.newPrefs), c.expected)
            << c.expected.toStdString();
}

// Touch Bar texts are built from the icon, the indent of a child row, the widget's name and desc.
// Their order changes with the parent: widget 651 reads "Weather Widget: Home" inside a group but
// "Home: Weather Widget" on its own.
TEST_F(PVLDataRowsTest, TouchBarDescriptions)
{
    // These two groups differ in their modifiers alone: zero leaves a space between the folder and
    // the name, kCommand leaves none.
    Gesture* group = make({.cls = 12, .type = 630, .modifierKeys = 0, .desc = "Tools"});
    Gesture* groupWithModifiers = make({.cls = 12, .type = 630, .modifierKeys = kCommand, .desc = "Tools"});
    // Parent for the case of a button that holds another button. Such a child shows an arrow in
    // the legacy window and an empty text in the current one, unlike a child of a group.
    Gesture* button = make({.cls = 12, .type = 629});
    // The whole table is built before the first check, so the group already has its children when
    // its own text is asked for, and that text must not change because of them.
    const struct
    {
        Gesture* row;
        bool newPrefs;
        QString expected;
    } cases[] = {
        {group, false, "\U0001F4C2 Tools"},
        {groupWithModifiers, false, "\U0001F4C2Tools"},
        {make({.cls = 12, .type = 630}), false, "\U0001F4C2 Enter Group Name"},
        {childOf(group, {.cls = 12, .type = 651, .desc = "Home"}), false,
         "   \u2515 \U0001F4C2\U0001F300 Weather Widget: Home"},
        {make({.cls = 12, .type = 651, .desc = "Home"}), false, "\U0001F300 Home: Weather Widget"},
        {make({.cls = 12, .type = 639, .desc = "Uptime"}), false, "\U0001F300 Uptime: Script"},
        {make({.cls = 12, .type = 642, .desc = "Backup"}), false, "\U0001F300 Shell Script/Task: Backup"},
        {make({.cls = 12, .type = 642}), false, "\U0001F300 Shell Script / Task Widget"},
        {childOf(group, {.cls = 12, .type = 644}), false, " \u2515 \U0001F4C2\U0001F590 Two Finger Swipe Left"},
        {childOf(group, {.cls = 12, .type = 633}), false, "   \u2515 \U0001F4C2\U0001F300 Date / Time Widget"},
        {childOf(group, {.cls = 12, .type = 629}), false, "   \u2515 \U0001F4C2 Enter Touch Bar Button Name"},
        {childOf(group, {.cls = 12, .type = 629, .desc = "Save"}), false, "   \u2515 \U0001F4C2 Save"},
        {childOf(button, {.cls = 12, .type = 629}), false,
         "       \u2515\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u27A4"},
        {childOf(button, {.cls = 12, .type = 629}), true, ""},
        {button, false, "Enter Touch Bar Button Name"},
        {make({.cls = 12, .type = 629, .modifierKeys = kCommand, .desc = "Save"}), false, " Save"},
        {make({.cls = 12, .type = 645}), false, "\U0001F590 Two Finger Swipe Right"},
        {make({.cls = 12, .type = 653}), false, "Control Strip Button"},
        {make({.cls = 12, .type = 657}), false, "Touch Bar Plugin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVLData::gestureDescriptionForGesture(c.row, c.newPrefs), c.expected) << c.expected.toStdString();
}

// Several actions pack their details into one string, and these cases fix how it is taken apart. A
// type of 630 is summarised as a group before the action is looked at, and type 202 gives an empty
// text even though action 5 has a name.
TEST_F(PVLDataRowsTest, ActionSummaries)
{
    // The %20 checks that the file name is decoded: the last part of the path becomes "My Editor",
    // without ".app". Actions 49 and 157 keep the extension, and action 128 drops it and turns the
    // remaining dot into an underscore, as in "Text_Edit".
    services.apps.insert("com.example.editor", "/opt/apps/My%20Editor.app");
    // Taken at run time since it differs between machines. A screenshot path below it is expected
    // to be shortened to start with "~".
    const QString home = pvl::Paths::homeDirectory();
    // Builds action data the way the paste action reads it: a JSON object with the archive in
    // base64. The fake then accepts or refuses the decoded bytes, and broken JSON also ends in the
    // plain text.
    auto payload = [](const QByteArray& text) {
        return QJsonDocument(QJsonObject{{"PVLActionTextToPaste", QString::fromLatin1(text.toBase64())}}).toJson();
    };
    // Longer than the 40 characters that a paste summary keeps, so the result is 40 characters and
    // an ellipsis.
    const QString longText = QString("x").repeated(45);
    // Custom clicks are read digit by digit: left, middle and right, then the modifier mask in
    // decimal. "3011048576" means three left clicks, no middle, a right click and 1048576, which
    // is kCommand, hence "Ctrl+Triple Left Click+Right". An additionalActionString of "1" adds
    // "(Down)" and "2" adds "(Up)".
    const struct
    {
        // Values that can't be parsed count as zero: a delay of "soon" reads "0.00" and a snap
        // area of "nonsense" reads 0px throughout. Valid sizes are rounded to whole pixels, so
        // 400.6 shows as 401px.
        Row row;
        bool newPrefs;
        // The ":::" and ";;" texts are split into fields: the script action shows the third field
        // and leaves the name out when there are just two, and the screenshot action shows the
        // second. For action 139 additionalActionString wins over launchPath.
        QString expected;
    } cases[] = {
        {{.type = 630}, false, "Group: No Name"},
        {{.type = 630, .desc = "Tools"}, false, "Group: Tools"},
        {{.type = 630, .desc = "Tools"}, true, "Open Group"},
        {{.type = 202, .action = 5}, false, ""},
        {{.action = 268, .launchPath = "Work"}, false, "Restore Window Layout: Work"},
        {{.action = 268}, false, "Restore Window Layout"},
        {{.action = 177, .launchPath = "com.example.editor"}, false, "Show / Hide Specific Application: My Editor"},
        {{.action = 177, .launchPath = "com.example.other"},
         false,
         "Show / Hide Specific Application: com.example.other"},
        {{.action = 177}, false, "Show / Hide Specific Application: "},
        {{.action = 206, .additionalActionString = "sh:::-c:::Backup"}, false, "Execute Shell Script / Task: Backup"},
        {{.action = 206, .additionalActionString = "sh:::-c"}, false, "Execute Shell Script / Task"},
        {{.action = 251}, false, "Move/Resize:  - "},
        {{.action = 251, .additionalActionString = "{0,0}"}, false, "Move/Resize: {0,0}"},
        {{.action = 250, .launchPath = "3", .additionalActionString = "2"}, false, "Paste Items: 3 (Plain Text)"},
        {{.action = 250, .launchPath = "3", .additionalActionString = "9"}, false, "Paste Items: 3"},
        {{.action = 272, .launchPath = "down 3"}, false, "Scroll: down 3"},
        {{.action = 249, .additionalActionString = "x:::menu.html"}, false, "Show Floating WebView: menu.html"},
        {{.action = 249, .launchPath = "file.html", .additionalString = "h", .additionalActionString = "x:::y"},
         false,
         "Show Floating WebView: file.html"},
        {{.action = 249, .launchPath = "file.html", .additionalString = "<b>hi</b>"},
         false,
         "Show Floating WebView: <b>hi</b>"},
        {{.action = 129, .launchPath = "0.5"}, false, "Delay next action by 0.50 Seconds"},
        {{.action = 129, .launchPath = "soon"}, false, "Delay next action by 0.00 Seconds"},
        {{.action = 169, .launchPath = "png;;" + home + "/shots;;"}, false, "Screenshot ~/shots"},
        {{.action = 169, .launchPath = "png;;/tmp/a.png"}, false, "Screenshot /tmp/a.png"},
        {{.action = 168, .additionalString = "{{10, 20}, {300, 400.6}}"},
         false,
         "Trigger Snap Area, (X:10px, Y:20px, W: 300px, H: 401px)"},
        {{.action = 168, .additionalString = "nonsense"}, false, "Trigger Snap Area, (X:0px, Y:0px, W: 0px, H: 0px)"},
        {{.action = 205, .launchPath = "Media"}, false, "Open Touch Bar Group: Media"},
        {{.action = 59, .launchPath = "https://example.com"}, false, "URL: https://example.com"},
        {{.action = 118, .launchPath = "one\ntwo"}, false, "Paste text: one\u23CEtwo"},
        {{.action = 118, .launchPath = longText}, false, "Paste text: " + longText.left(40) + "\u2026"},
        {{.action = 118, .launchPath = "plain", .actionData = payload("rich:Hello")}, false, "Paste text Hello"},
        {{.action = 118, .launchPath = "plain", .actionData = payload("not an archive")}, false, "Paste text: plain"},
        {{.action = 118, .launchPath = "plain", .actionData = "{broken"}, false, "Paste text: plain"},
        {{.action = 193, .launchPath = "abc"}, false, "Type text abc"},
        {{.action = 153, .launchPath = "{12.5, 30}", .additionalInteger = "6"},
         false,
         "Move X:12.50 Y:30.00 (from current mouse pos)"},
        {{.action = 153, .launchPath = "{1, 2}", .additionalInteger = "19"}, false, "Move X:1.00 Y:2.00 "},
        {{.action = 248, .launchPath = "Nightly"}, false, "Named Trigger: Nightly"},
        {{.action = 124, .launchPath = "File;Save"}, false, "Menubar-Item: File;Save"},
        {{.action = 144, .launchPath = "5"}, false, "Disable Gesture Recognition For 5 Seconds"},
        {{.action = 49, .launchPath = "/opt/My%20App%C3%A9.app/"}, false, "Launch My App\u00E9.app"},
        {{.action = 157, .launchPath = "/opt/Viewer.app"}, false, "Open Selection With Viewer.app"},
        {{.action = 138, .launchPath = "/home/u/Resize.workflow"}, false, "Workflow: Resize.workflow"},
        {{.action = 139, .launchPath = "Work"}, false, "Switch To Preset Work"},
        {{.action = 139, .launchPath = "Work", .additionalActionString = "Home"}, false, "Switch To Preset Home"},
        {{.action = 128, .shortcut = "55,0", .additionalString = "/opt/Text.Edit.app"},
         false,
         "Send <55,0> to Text_Edit"},
        {{.action = 119, .launchPath = QString("301") + QString::number(kCommand)},
         false,
         "Custom Click: Ctrl+Triple Left Click+Right"},
        {{.action = 119, .launchPath = "010", .additionalActionString = "1"}, false, "Custom Click: Middle (Down)"},
        {{.action = 119, .launchPath = "2", .additionalActionString = "2"},
         false,
         "Custom Click: Double Left Click (Up)"},
        {{.action = 119}, false, "Custom Click: "},
        {{.action = -1, .shortcut = "55,0"}, false, "<55,0>"},
        {{.action = -1}, false, "No Action"},
        {{.action = 104}, false, "Quit Pivolan"},
        {{.action = 57}, false, ""},
        {{}, false, "Use the System's Default Or Do Nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PVLData::actionNameForGesture(make(c.row), c.newPrefs), c.expected) << c.expected.toStdString();
    // Unlike the gesture name, which falls back to a prompt, a null row has an empty action text.
    EXPECT_EQ(PVLData::actionNameForGesture(nullptr), "");
}

TEST_F(PVLDataRowsTest, AttributedDescriptions)
{
    QFont font("DejaVu Sans", 11);
    // A shortcut without modifiers is bold and has no icons.
    PVLRichText plain = PVLData::newGestureDescriptionForGesture(make({.cls = 9, .keycode = 0, .isEnabled = true}));
    EXPECT_EQ(plain.plainText(), "<0>");
    // An assertion that stops the test, since the next check indexes the list.
    ASSERT_EQ(plain.runs().size(), 1);
    EXPECT_TRUE(plain.runs()[0].bold);

    // The modifiers lead the name, as the keys of this keyboard; a disabled item shows
    // its mark after the placement arrow; the font covers the whole text.
    Gesture* item = make(
        {.cls = 12, .type = 630, .modifierKeys = kCommand, .desc = "Tools", .enabledNew = false, .itemPlacement = 1});
    // The object replacement character U+FFFC stands for an image in the plain text. Here it
    // appears twice, for the placement arrow and the disabled mark, and each is followed by a
    // space.
    PVLRichText full = PVLData::newGestureDescriptionForGesture(item, true, true, true, font);
    EXPECT_EQ(full.imageNames(), (QStringList{"arrowlefttouchbar", "trigger-disabled"}));
    EXPECT_EQ(full.plainText(), "\uFFFC \uFFFC Ctrl+Tools");
    EXPECT_EQ(full.font(), font);
    EXPECT_FALSE(full.runs().last().bold);
    // With the three switches off, the images and the modifiers disappear and just the name is
    // left.
    PVLRichText bare = PVLData::newGestureDescriptionForGesture(item, false, false, false);
    EXPECT_EQ(bare.plainText(), "Tools");

    // A mouse button's name carries its modifiers: they are not put in front once more.
    const struct
    {
        qint64 type, modifiers;
        const char* shown;
    } mice[] = {
        {1002, kCommand, "Ctrl + Middle Mouse Button"},
        {1000, kCommand | kShift, "Ctrl+Shift + Leftclick"},
        {996, kOption, "Alt + Scroll Down"},
        {1002, 0, "Middle Mouse Button"},
    };
    for (const auto& m : mice) {
        SCOPED_TRACE(m.shown);
        EXPECT_EQ(PVLData::newGestureDescriptionForGesture(
                      make({.cls = 2, .type = m.type, .modifierKeys = m.modifiers, .enabledNew = true}))
                      .plainText(),
                  m.shown);
    }

    // A row without a description gets a dash so that its line isn't blank. A desc of nothing but
    // white space counts as missing too; its U+FFFC is the disabled mark, as enabledNew is unset.
    EXPECT_EQ(PVLData::newGestureDescriptionForGesture(make({.cls = 10, .enabledNew = true})).plainText(), "-");
    EXPECT_EQ(PVLData::newGestureDescriptionForGesture(make({.cls = 12, .type = 629, .desc = " \t"})).plainText(),
              "\uFFFC -");

    // Notes shown instead of the description.
    PVLRichText notes = PVLData::newGestureDescriptionForGesture(
        make({.cls = 0, .type = 5, .desc = "Back", .notesInstead = true, .enabledNew = true}));
    EXPECT_EQ(notes.plainText(), "Back");
    EXPECT_TRUE(notes.runs()[0].bold);
    // A shortcut stays visible in front of its notes so the row still tells which keys it means.
    // The bold moves to the notes, and the ": " belongs to an earlier run than the one checked
    // last.
    PVLRichText shortcutNotes = PVLData::newGestureDescriptionForGesture(
        make({.cls = 9, .keycode = 0, .modifierKeys = kCommand, .desc = "Select all", .notesInstead = true}));
    EXPECT_TRUE(shortcutNotes.imageNames().isEmpty());
    EXPECT_EQ(shortcutNotes.plainText(), "Ctrl+<0>: Select all");
    EXPECT_FALSE(shortcutNotes.runs().first().bold);
    EXPECT_TRUE(shortcutNotes.runs().last().bold);
    EXPECT_EQ(shortcutNotes.runs().last().text, "Select all");
}

TEST_F(PVLDataRowsTest, IconStripAndDetailLine)
{
    // For class 12 desc is the title, so the notes come from the notes attribute. An itemPlacement
    // of 2 gives the right arrow, where 1 gave the left one. The strip puts modifiers before the
    // images, the reverse of the full description.
    Gesture* tb = make({.cls = 12,
                        .type = 629,
                        .modifierKeys = kShift,
                        .notes = "Opens mail",
                        .enabledNew = false,
                        .itemPlacement = 2});
    PVLRichText strip = PVLData::gestureAttachmentsForGesture(tb);
    EXPECT_EQ(strip.imageNames(), (QStringList{"arrowrighttouchbar", "trigger-disabled"}));
    EXPECT_EQ(strip.plainText(), "Shift \uFFFC \uFFFC \nNotes: Opens mail");
    EXPECT_EQ(strip.runs().last().color, PVLTextRun::Color::Secondary);

    // With nothing in the strip the notes start at once, without the line break that separates
    // them above.
    PVLRichText onlyNotes = PVLData::gestureAttachmentsForGesture(make({.cls = 0, .desc = "Hi", .enabledNew = true}));
    EXPECT_EQ(onlyNotes.plainText(), "Notes: Hi");

    // The notes already stand in for the title of this row, so the strip holds the shortcut and
    // does not repeat "x" on a notes line.
    PVLRichText shortcut = PVLData::gestureAttachmentsForGesture(
        make({.cls = 9, .keycode = 3, .modifierKeys = kOption, .desc = "x", .notesInstead = true, .isEnabled = true}));
    EXPECT_EQ(shortcut.plainText(), "Alt+<3>");
    for (const PVLTextRun& run : shortcut.runs()) {
        // Images are skipped because the bold rule is checked for text alone.
        if (!run.isAttachment()) {
            EXPECT_TRUE(run.bold);
        }
    }

    Gesture* trigger = make({.cls = 0, .type = 5, .action = 129, .desc = "Slow", .launchPath = "1"});
    // Two bare children are enough to be counted: the parent's own action is spelled out and the
    // rest become "and 2 more".
    make({})->setParent(trigger);
    make({})->setParent(trigger);
    PVLRichText detail = PVLData::getDetailDescriptionForTrigger(trigger);
    EXPECT_EQ(detail.plainText(), "Action: Delay next action by 1.00 Seconds and 2 more\nNotes: Slow");
    EXPECT_EQ(detail.runs().last().color, PVLTextRun::Color::Tertiary);
    // Takes effect for the next call, whose text is expected to carry a stroke width.
    services.mojave = false;
    // Action 57 has an empty summary, so the "Action:" line is dropped with its line break and the
    // notes stand alone.
    detail = PVLData::getDetailDescriptionForTrigger(make({.cls = 0, .action = 57, .desc = "Only notes"}));
    EXPECT_EQ(detail.plainText(), "Notes: Only notes");
    EXPECT_EQ(detail.runs().last().strokeWidth, -3.5);
}

// Which switch counts depends on the class: class -20 is off although isEnabled is true, so it
// follows enabledNew, while class 13 is off although enabledNew is true. Class 11 reads as on even
// with enabledNew false.
TEST_F(PVLDataRowsTest, EnabledState)
{
    const struct
    {
        Row row;
        bool enabled;
        // Empty means that no picture is expected. The loop compares it with the image's "name"
        // text and also expects an attachment exactly when a picture exists.
        QString image;
    } cases[] = {
        {{.cls = 0, .enabledNew = true}, true, ""},
        {{.cls = 0, .enabledNew = false}, false, "trigger-disabled"},
        {{.cls = 5}, false, "trigger-disabled"}, // a missing switch reads as off
        {{.cls = -20, .isEnabled = true}, false, "trigger-disabled"},
        {{.cls = 9, .isEnabled = true}, true, ""},
        {{.cls = 13, .enabledNew = true}, false, "trigger-disabled"},
        {{.cls = 2, .isEnabled = false}, false, ""}, // normal mouse: no disabled picture
        {{.cls = 11, .enabledNew = false}, true, ""},
    };
    for (const auto& c : cases) {
        Gesture* g = make(c.row);
        SCOPED_TRACE(g->isTouchpad());
        EXPECT_EQ(PVLData::enabledStateForGesture(g), c.enabled);
        EXPECT_EQ(PVLData::imageForEnabledStateForGesture(g).text("name"), c.image);
        EXPECT_EQ(PVLData::enabledStateAttachmentForGesture(g).has_value(), !c.image.isEmpty());
    }
    // White text on a black window makes a dark palette. It has to be in the fake before the image
    // is requested, and it selects the "-dark" picture.
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    services.palette = dark;
    Gesture* item = make({.cls = 12, .enabledNew = false});
    const QImage image = PVLData::imageForEnabledStateForGesture(item);
    EXPECT_EQ(image.text("name"), "trigger-disabled-dark");
    EXPECT_EQ(image.text("template"), "true");
    // The optional may be dereferenced because the item is switched off and its class has a
    // disabled picture.
    const PVLRichText mark = *PVLData::enabledStateAttachmentForGesture(item);
    // The mark is an image run followed by a space run, which keeps the text after it from
    // touching the picture.
    ASSERT_EQ(mark.runs().size(), 2);
    EXPECT_EQ(mark.runs()[0].imageHeight, 18);
    EXPECT_EQ(mark.runs()[0].imageOffset, -5);
    EXPECT_EQ(mark.runs()[1].text, " ");
}

TEST_F(PVLDataRowsTest, ConfiguredRowsAndHud)
{
    // Action 0 and an unset action both count as configured. With -1 the shortcut decides, and
    // there the text "-1" means no shortcut, just like a missing one.
    EXPECT_TRUE(PVLData::triggerHasActionConfigured(make({.action = 0})));
    EXPECT_TRUE(PVLData::triggerHasActionConfigured(make({})));
    EXPECT_TRUE(PVLData::triggerHasActionConfigured(make({.action = -1, .shortcut = "55,0"})));
    EXPECT_FALSE(PVLData::triggerHasActionConfigured(make({.action = -1, .shortcut = "-1"})));
    EXPECT_FALSE(PVLData::triggerHasActionConfigured(make({.action = -1})));

    // A class alone is not enough. A type makes the row configured, even -1, unless the key code
    // is -1 as well; a null row is accepted and reads as not configured.
    EXPECT_FALSE(PVLData::isConfiguredTrigger(make({.cls = 9})));
    EXPECT_TRUE(PVLData::isConfiguredTrigger(make({.type = 5})));
    EXPECT_TRUE(PVLData::isConfiguredTrigger(make({.type = -1})));
    EXPECT_FALSE(PVLData::isConfiguredTrigger(make({.type = -1, .keycode = -1})));
    EXPECT_FALSE(PVLData::isConfiguredTrigger(nullptr));

    EXPECT_EQ(PVLData::getHUDImageForGesture(make({.type = 320})).text("name"), "plusgestureimage");
    // Types without a picture give a null image, so a caller has to be ready for one.
    EXPECT_TRUE(PVLData::getHUDImageForGesture(make({.type = 5})).isNull());
    EXPECT_EQ(PVLData::getFillColorForGesture(make({.type = 338})), QColor::fromRgbF(0.223f, 0.0f, 0.371f, 0.6f));
}
