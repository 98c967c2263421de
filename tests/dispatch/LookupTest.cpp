// The trigger lookup as data: each row of the table configures a few trigger rows and a
// context, dispatches one input and names what ran.

#include "DispatchTestSupport.h"

#include <vector>

namespace {

// Builds trigger rows from a table, dispatches one input and compares the returned bool and the
// labels of what ran or was offered. An R describes one row by its differences from a plain one,
// and a LookupCase adds the input: type, held modifiers, frontmost app, groups and last trackpad.
// For each case LookupTableTest starts a fresh store, turns each R into a Gesture with its app,
// preset and parent, sets the input and reads the journal. The table is thus the record of which
// row wins when several could run.
constexpr quint64 kCmd = 0x100000;
constexpr quint64 kShift = 0x20000;
constexpr quint64 kFn = 0x800000;
// Held together with kFn, this bit keeps a row that needs fn from firing; the table has a case for
// it.
constexpr quint64 kNumPad = 0x200000;

// One trigger row of a case: R("label", "owner") with the fields that differ from a
// plain row of type 101, class 1, in the master preset.
struct R
{
    explicit R(const char* l, const char* o = "front") : label(l), owner(o) { }
    // The setters return the object itself, so calls chain inside the braces of a case, as in
    // R("tb").cls(12).mods(kCmd).
    R& type(qint64 v)
    {
        m_type = v;
        return *this;
    }
    R& cls(qint64 v)
    {
        m_cls = v;
        return *this;
    }
    R& mods(qint64 v)
    {
        modifierKeys = v;
        return *this;
    }
    R& mode(qint64 v)
    {
        modifierMode = v;
        return *this;
    }
    R& enabled(bool v)
    {
        enabledNew = v;
        return *this;
    }
    R& in(const char* v)
    {
        preset = v;
        return *this;
    }
    R& parent(qint64 v)
    {
        parentType = v;
        return *this;
    }
    R& config(const char* v)
    {
        gestureConfig = v;
        return *this;
    }
    R& drawing(const char* v)
    {
        bezierName = v;
        return *this;
    }
    R& where(const char* v)
    {
        whereToTrigger = v;
        return *this;
    }

    // The text members are bare pointers and nothing is copied, so they have to outlive the table,
    // as string literals do. The label is read back as one word of a journal line and so holds no
    // space.
    const char* label;
    // "front" (the frontmost app), "other", "global", "group" (activation group
    // "Reading"), "byname" (matched by process name), "plugin"
    const char* owner;
    qint64 m_type = 101;
    qint64 m_cls = 1;
    // Unset and 0 are different inputs: R("n") leaves the row's modifiers unset, while mods(0)
    // stores a zero. The table has cases for both.
    std::optional<qint64> modifierKeys;
    std::optional<qint64> modifierMode;
    std::optional<bool> enabledNew;
    const char* preset = "master"; // "master", "extra" (activated 1), "off"
    // When set, build() makes a second row of this type and puts the row under it.
    std::optional<qint64> parentType;
    const char* gestureConfig = nullptr;
    const char* bezierName = nullptr;
    const char* whereToTrigger = nullptr;
};

// The cases use designated initializers, which have to follow the order of these members. A new
// member needs a default that leaves the present cases as they are.
struct LookupCase
{
    const char* name;
    std::vector<R> rows;
    // The type that is dispatched, apart from the types of the rows. A case about another type
    // sets both, as the swipe case does with 644.
    qint64 type = 101;
    quint64 held = 0;
    bool frontKnown = true;
    QStringList groups = {};
    // 4 is the built-in trackpad and 5 the Magic Trackpad. A row of class 4 runs only after the
    // first, while class 7 runs after either.
    int lastTrackpad = 4;
    const char* extra = nullptr;
    const char* drawing = nullptr;
    // The label of the row that ran, "menu a,b" for a choice offered, "" for nothing.
    const char* ran = "";
    // True also when a menu is offered. A case that expects nothing to run leaves ran empty and
    // has to set this to false.
    bool result = true;
};

// For example, with command held, the app row "n" without modifiers loses to the global row "gc"
// that needs command. Exact modifiers are therefore tried for the app and the global rows before
// rows without modifiers get their turn. When one pass finds both an app row and a group row,
// neither wins and a menu offers the two.
const std::vector<LookupCase> kCases = {
    {.name = "app row wins over global row", .rows = {R("a"), R("g", "global")}, .ran = "a"},
    {.name = "global row when the app has none", .rows = {R("o", "other"), R("g", "global")}, .ran = "g"},
    {.name = "nothing for this app", .rows = {R("o", "other")}, .result = false},
    {.name = "other type", .rows = {R("a", "front").type(102)}, .result = false},
    {.name = "command row needs command", .rows = {R("c").mods(kCmd)}, .result = false},
    {.name = "command row with command", .rows = {R("c").mods(kCmd)}, .held = kCmd, .ran = "c"},
    {.name = "exact modifiers beat none", .rows = {R("n"), R("c").mods(kCmd)}, .held = kCmd, .ran = "c"},
    {.name = "no modifiers fires with command held", .rows = {R("n")}, .held = kCmd, .ran = "n"},
    {.name = "shift held does not fire command row", .rows = {R("c").mods(kCmd)}, .held = kShift, .result = false},
    {.name = "global exact modifiers beat app without",
     .rows = {R("n"), R("gc", "global").mods(kCmd)},
     .held = kCmd,
     .ran = "gc"},
    {.name = "modifiers 0 found by the no-modifier pass", .rows = {R("g", "global"), R("z").mods(0)}, .ran = "z"},
    {.name = "any-modifiers mode", .rows = {R("m").mods(kCmd).mode(3)}, .held = kShift, .ran = "m"},
    {.name = "fn row with fn", .rows = {R("f").mods(kFn)}, .held = kFn, .ran = "f"},
    {.name = "fn with numeric pad is no fn", .rows = {R("f").mods(kFn)}, .held = kFn | kNumPad, .result = false},
    {.name = "true activation group", .rows = {R("gr", "group"), R("g", "global")}, .groups = {"Reading"}, .ran = "gr"},
    {.name = "group not true", .rows = {R("gr", "group"), R("g", "global")}, .ran = "g"},
    {.name = "app and group in one pass offer a choice",
     .rows = {R("a"), R("gr", "group")},
     .groups = {"Reading"},
     .ran = "menu a,gr"},
    {.name = "switched-off preset", .rows = {R("off").in("off"), R("g", "global")}, .ran = "g"},
    {.name = "preset enabled in addition", .rows = {R("x").in("extra")}, .ran = "x"},
    {.name = "built-in trackpad row after Magic Trackpad",
     .rows = {R("bt").cls(4)},
     .lastTrackpad = 5,
     .result = false},
    {.name = "built-in trackpad row after built-in trackpad", .rows = {R("bt").cls(4)}, .lastTrackpad = 4, .ran = "bt"},
    {.name = "remote-app class always considered", .rows = {R("k").cls(7)}, .lastTrackpad = 5, .ran = "k"},
    {.name = "disabled row", .rows = {R("d").enabled(false), R("g", "global")}, .ran = "g"},
    {.name = "disabled Touch Bar row", .rows = {R("tb").cls(12).enabled(false)}, .ran = "tb"},
    {.name = "Touch Bar row ignores modifiers", .rows = {R("tb").cls(12).mods(kCmd)}, .ran = "tb"},
    {.name = "Touch Bar swipe keeps its modifiers",
     .rows = {R("sw", "front").type(644).cls(12).mods(kCmd)},
     .type = 644,
     .result = false},
    {.name = "row inside a Touch Bar group", .rows = {R("ch").parent(630)}, .ran = "ch"},
    {.name = "Touch Bar row inside a Touch Bar group", .rows = {R("tbc").cls(12).parent(630)}, .result = false},
    {.name = "action row of a sequence", .rows = {R("ac").parent(700)}, .result = false},
    {.name = "drawing by name, also disabled",
     .rows = {R("circle").cls(1000).drawing("circle"), R("zigzag").cls(1000).enabled(false).drawing("zigzag")},
     .drawing = "zigzag",
     .ran = "zigzag"},
    {.name = "drawing name needs the drawing class",
     .rows = {R("n").drawing("zigzag")},
     .drawing = "zigzag",
     .result = false},
    {.name = "extra string",
     .rows = {R("alpha").config("alpha"), R("beta").config("beta")},
     .extra = "beta",
     .ran = "beta"},
    {.name = "extra string matches no row", .rows = {R("alpha").config("alpha")}, .extra = "gamma", .result = false},
    {.name = "plug-in rows never match", .rows = {R("p", "plugin")}, .result = false},
    {.name = "no frontmost app: global rows only", .rows = {R("a"), R("g", "global")}, .frontKnown = false, .ran = "g"},
    {.name = "app matched by process name", .rows = {R("pn", "byname")}, .ran = "pn"},
    {.name = "declined app row lets the global row run", .rows = {R("a").where("1"), R("g", "global")}, .ran = "g"},
    {.name = "declined row and no global row", .rows = {R("a").where("1")}, .result = false},
};

class LookupTableTest : public DispatchTest
{
protected:
    // Makes an app on its first use and returns the same one afterwards, so all rows of a case
    // with the same owner hang on one app instead of on look-alikes with equal identifiers. The
    // keys are the ones listed at R::owner.
    APP* owner(const QString& key)
    {
        if (!m_apps.contains(key)) {
            APP* a = nullptr;
            if (key == "front")
                a = app(kFrontBundle, kFrontName);
            else if (key == "other")
                a = app("org.example.other", "Other");
            else if (key == "global")
                a = app("PV.G", "Global");
            else if (key == "group")
                a = app("Reading", "Reading", 3);
            else if (key == "byname")
                a = app("", "Editor by name", 2, kFrontName);
            else if (key == "plugin")
                a = app(kFrontBundle, "Plug-in", {}, QString(), "Plugin");
            m_apps.insert(key, a);
        }
        return m_apps.value(key);
    }

    void build(const R& spec)
    {
        Preset* in = master;
        // The comparison goes through QLatin1String to compare the text; two const char pointers
        // would compare addresses. Each extra preset is made once in a case and then shared by its
        // rows.
        if (QLatin1String(spec.preset) == QLatin1String("extra"))
            in = extra ? extra : (extra = preset(1));
        else if (QLatin1String(spec.preset) == QLatin1String("off"))
            in = off ? off : (off = preset(0));
        Gesture* g = row(spec.label, owner(spec.owner), spec.m_type, 10, in);
        g->setIsTouchpad(spec.m_cls);
        // The optionals are handed on as they are, so a value the case left out stays unset on the
        // row instead of becoming 0 or false.
        g->setModifierKeys(spec.modifierKeys);
        g->setModifierMode(spec.modifierMode);
        g->setEnabledNew(spec.enabledNew);
        if (spec.parentType) {
            // The parent shares the row's app and preset, so only its type can decide whether the
            // child may run. Its label would show up in the result if the parent itself ran.
            Gesture* parent = row("parent", owner(spec.owner), *spec.parentType, 0, in);
            g->setParent(parent);
        }
        if (spec.gestureConfig)
            g->setGestureConfig(spec.gestureConfig);
        // The drawing's name and the place to trigger are kept on the row's trait object, not on
        // the row.
        if (spec.bezierName)
            traitOf(g)->setBezierName(spec.bezierName);
        if (spec.whereToTrigger)
            traitOf(g)->setTrait(spec.whereToTrigger);
    }

    // Gives one text for the whole outcome: labels in the order they ran, then the menu, joined
    // with semicolons. An unexpected second run therefore changes the text and fails the
    // comparison.
    QString whatRan()
    {
        QStringList ran;
        for (const QString& line : journal.lines)
            if (line.startsWith("action "))
                ran.append(line.section(' ', 2, 2));
        const QString menu = menuShown();
        if (!menu.isEmpty())
            ran.append("menu " + menu);
        return ran.join(';');
    }

    // Made on demand by build() and valid for one case only, like the apps below.
    Preset* extra = nullptr;
    Preset* off = nullptr;
    QHash<QString, APP*> m_apps;
};

TEST_F(LookupTableTest, PassesAndPrecedence)
{
    for (const LookupCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh store and journal for each case.
        m_apps.clear();
        // The presets belong to the store that freshStore() replaces next. Left set, they would
        // make build() attach new rows to presets of the old store.
        extra = off = nullptr;
        freshStore();
        for (const R& r : c.rows)
            build(r);
        heldFlags = c.held;
        trackpad->lastUsed = c.lastTrackpad;
        // An unknown frontmost app is given as an empty identifier and an empty name.
        context.set(c.frontKnown ? kFrontBundle : QString(), c.frontKnown ? kFrontName : QString(), c.groups);

        const bool result =
            shortcutter->performShortcutOrActionForGestureID(c.type, false, c.extra ? QString(c.extra) : QString(),
                                                             QVariant(), c.drawing ? QString(c.drawing) : QString());
        // The result and the journal are checked apart: a row that declines has been found, yet
        // with no global row to follow the call has to return false.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(whatRan(), QString(c.ran));
    }
}

} // namespace
