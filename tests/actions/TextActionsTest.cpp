// Custom text, key names, typing, the selection, URLs and the HUD over the simulated
// desktop: a layout in memory, an in-memory pasteboard and a recording event poster; the
// HUD's windows are found among the application's top-level widgets.

#include "ActionsTestSupport.h"

#include "PvlRunTool.h"
#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLHudWC.h"
#include "actions/PVLKeyNames.h"
#include "actions/PVLTextActions.h"
#include "app/ui/DBOverlayWindowBkgrnd.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "platform/events/UnicodeKeyLayout.h"
#include "platform/pasteboard/PasteboardServed.h"
#include "platform/sim/SimPasteboard.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTextCharFormat>
#include <QUrlQuery>

namespace {

using actionstest::ActionsTest;
using pvl::SyntheticEvent;
using Type = SyntheticEvent::Type;
namespace P = PVLTextPlaceholders;

// These are key codes, not characters. The observer compares them with e.keyCode, and the key test
// below expects the layout to translate "v" to the same 9.
constexpr int kKeyV = 9;
constexpr int kKeyC = 8;
constexpr int kLeftArrow = 123;

// The fixture plays the application in front. Posted shortcuts reach the observer, which appends
// to pasted on cmd+V and writes selection to the pasteboard on cmd+C, so a test sets the selection
// beforehand and reads pasted afterwards.
class TextActionsTest : public ActionsTest
{
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        // The translator and the pasteboard are installed globally as plain pointers to members of
        // this fixture. TearDown has to take them out again before the members are destroyed.
        pvl::setKeyTranslator(&layout);
        pvl::setGeneralPasteboard(&pasteboard);
        poster.setObserver([this](const SyntheticEvent& e) {
            // Key-up events are dropped here, otherwise one cmd+V would be recorded as two pastes.
            if (e.type != Type::KeyDown || !(e.flags & PVLEventSource::kCommand))
                return;
            // What the front application does with cmd+V and cmd+C.
            if (e.keyCode == kKeyV)
                pasted << pasteboard.string();
            // A null selection leaves the pasteboard untouched, as a copy with nothing selected
            // does. An empty string that is not null would count as a write.
            if (e.keyCode == kKeyC && !selection.isNull())
                pasteboard.setString(selection);
        });
        // The constructor call below dereferences actions, so this has to run first.
        make();
        text = std::make_unique<PVLTextActions>(*actions, neighbours);
    }
    void TearDown() override
    {
        // The text actions go first, while the pasteboard, the key translator and the base fixture
        // they work with are still in place.
        text.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<DBOverlayWindowBkgrnd*>(w))
                w->hide();
        // Qt holds back deleteLater() until control returns to the event loop. Sending the
        // deferred deletes by hand destroys closed HUD windows now, so that none is left for the
        // next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pvl::setGeneralPasteboard(nullptr);
        pvl::setKeyTranslator(nullptr);
        ActionsTest::TearDown();
    }
    // Returns the key-down events, for one key code or, with -1, for whatever key. The call
    // empties the poster, so events that don't match are lost as well, and a second call counts
    // just what was posted in between.
    QList<SyntheticEvent> keyDowns(int keyCode = -1)
    {
        QList<SyntheticEvent> out;
        for (const SyntheticEvent& e : poster.takePostedEvents())
            if (e.type == Type::KeyDown && (keyCode < 0 || e.keyCode == keyCode))
                out << e;
        return out;
    }
    // Builds the lookups that the placeholder functions call. A name in temp hides the same name
    // in persistent, and an unknown name gives nullopt rather than an empty value.
    P::Sources sources(QVariantMap temp = {}, QVariantMap persistent = {})
    {
        P::Sources s;
        s.variable = [temp, persistent](const QString& name) -> std::optional<QVariant> {
            if (temp.contains(name))
                return temp.value(name);
            if (persistent.contains(name))
                return persistent.value(name);
            return std::nullopt;
        };
        // An empty selection is reported as nullopt, which is how the expansion learns that the
        // copy gave nothing.
        s.selection = [this]() -> std::optional<QString> {
            return selection.isEmpty() ? std::nullopt : std::optional<QString>(selection);
        };
        s.locale = QStringLiteral("en_US");
        // A fixed moment keeps the expected date texts constant, and its one-digit month, minute
        // and second make missing zero padding visible.
        s.now = QDateTime(QDate(2027, 6, 15), QTime(13, 4, 5));
        return s;
    }
    // Lists the controllers of the HUD windows on screen. A HUD whose close animation is still
    // running is visible and therefore counted. The order is that of Qt's widget list, so tests
    // must not rely on it.
    static QList<PVLHudWC*> openHUDs()
    {
        QList<PVLHudWC*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (PVLHudWC* hud = PVLHudWC::controllerOf(w); hud && w->isVisible())
                out << hud;
        return out;
    }

    pvl::SimKeyLayout layout;
    pvl::SimPasteboard pasteboard;
    // Holds the pasteboard's text as it was at each cmd+V, so a later restore of the old clipboard
    // does not alter what a test finds here.
    QStringList pasted;
    QString selection;
    std::unique_ptr<PVLTextActions> text;
};

// ---- placeholders ----------------------------------------------------------------------------------

TEST_F(TextActionsTest, PlainPlaceholdersFollowTheTable)
{
    selection = QStringLiteral("picked");
    // "count" stands in both maps with different values: the expected "3" shows that the temporary
    // one wins, while "only" shows the fallback to the persistent map.
    const QVariantMap temp{{"count", 3}, {"half", 2.5}, {"flag", true}};
    const QVariantMap persistent{{"count", 9}, {"only", QStringLiteral("kept")}};
    // Some rows need a second look. "(PV(PVL)L)" is split at its one whole marker into "(PV" and
    // "L)", which join to "(PVL)", and the result is not searched again. A true value prints as
    // "1", a bare "@clipboard" is expanded without markers around it, and markers in lower case
    // are ordinary text.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Hello (PVL)@clipboard(PVL)!", "Hello World!"},
        {"(PVL)@variable:count(PVL)", "3"},
        {"(PVL)@variable:only(PVL)", "kept"},
        {"(PVL)@variable:none(PVL)", ""},
        {"(PVL)@variable:half(PVL)/(PVL)@variable:flag(PVL)", "2.5/1"},
        {"(PVL)@dateformat:yyyy-MM-dd HH:mm(PVL)", "2027-06-15 13:04"},
        {"(PVL)@selection and @selection(PVL)", "picked and picked"},
        {"a(PVL)b", "ab"},
        {"(PVL)xyz(PVL)", "xyz"},
        {"@clipboard-x", "World-x"},
        // Markers split oddly: the pieces between them are taken as they are.
        {"(PV(PVL)L)", "(PVL)"},
        {"(PVL)(PVL)(PVL)", ""},
        {"(pvl)@clipboard(pvl)", "(pvl)@clipboard(pvl)"},
        {"x(PVL)@variable:(PVL)y", "xy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::replacePVLPlaceholdersInString(QString::fromUtf8(c.text), "World", sources(temp, persistent)),
                  QString::fromUtf8(c.expected))
            << c.text;
    // A selection copy that gives nothing leaves the placeholder's text.
    selection.clear();
    // The markers go even though the placeholder has no value. The square brackets show that
    // nothing else around it was touched.
    EXPECT_EQ(P::replacePVLPlaceholdersInString("[(PVL)@selection(PVL)]", "", sources()), "[@selection]");
}

TEST_F(TextActionsTest, StyledExpansionReplacesExactlyEachMarkerPairAndEnds)
{
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    // Joins the parts into one string with one run per part. For "<", "(PVL)@clip", "board(pvl)"
    // and ">" the runs start at 0, 1, 11 and 21.
    auto styled = [](QList<std::pair<QString, QTextCharFormat>> parts) {
        PVLAttributedString s;
        for (const auto& [t, f] : parts) {
            // The run must be added before the text grows, because its start is the length of the
            // text so far.
            s.runs << PVLAttributedString::Run{int(s.text.size()), int(t.size()), f};
            s.text += t;
        }
        s.paragraphs << PVLAttributedString::Paragraph{};
        return s;
    };
    // Two placeholders in one run with other text: each pair is replaced, nothing else.
    PVLAttributedString a = styled({{"Hi (PVL)@clipboard(PVL) and (PVL)@variable:count(PVL)!", bold}});
    P::replacePVLPlaceholdersInAttributedString(a, "World", sources({{"count", 3}}));
    EXPECT_EQ(a.text, "Hi World and 3!");
    // A placeholder restyled in part takes the attributes of its first character.
    PVLAttributedString b = styled({{"<", QTextCharFormat()}, {"(PVL)@clip", italic}, {"board(pvl)", bold}, {">", {}}});
    // The closing marker is in lower case and still ends the placeholder, unlike in the plain
    // string function, where "(pvl)" stays as text.
    P::replacePVLPlaceholdersInAttributedString(b, "W", sources());
    EXPECT_EQ(b.text, "<W>");
    ASSERT_GE(b.runs.size(), 2);
    bool italicW = false;
    // The "W" sits at position 1, after the "<". It has to be a run of its own in italic, the
    // format of the part where the placeholder begins, not in the bold of its end.
    for (const auto& run : b.runs)
        italicW |= run.start == 1 && run.length == 1 && run.format.fontItalic();
    EXPECT_TRUE(italicW);
    // Replacements that bring markers of their own are not expanded again; an odd marker
    // stays.
    PVLAttributedString c = styled({{"(PVL)@clipboard(PVL) (PVL)tail", {}}});
    P::replacePVLPlaceholdersInAttributedString(c, "(PVL)@clipboard(PVL)", sources());
    EXPECT_EQ(c.text, "(PVL)@clipboard(PVL) (PVL)tail");
}

TEST_F(TextActionsTest, DatesUseUnicodePatternsAndOddPatternsNeverCrash)
{
    P::Sources s = sources();
    s.now = QDateTime::currentDateTime();
    // The system's date tool serves as an independent reference: +%F prints the current day in the
    // same shape as yyyy-MM-dd.
    const PvlToolRun date = pvlRunTool("date", {"+%F"});
    ASSERT_TRUE(date.ok()) << date.describe();
    EXPECT_EQ(P::replacePVLPlaceholdersInString("(PVL)@dateformat:yyyy-MM-dd(PVL)", "", s), date.output());
    s.now = QDateTime(QDate(2027, 3, 1), QTime(9, 0));
    // 1 March 2027 is a Monday. The German names show that the locale from the sources is used,
    // and "1." that a single d adds no leading zero.
    s.locale = "de_DE";
    EXPECT_EQ(P::replacePVLPlaceholdersInString("(PVL)@dateformat:EEEE, d. MMMM(PVL)", "", s), "Montag, 1. März");
    // The results are not compared. The loop asks no more than that the call returns for unclosed
    // quotes, stray characters, overlong fields and an empty pattern.
    for (const char* pattern :
         {"'", "''", "'unterminated", "{", "GGGGGGGGGG", "yyyy'", "\\", "%@", "Q'Q", "zzzz", "@dateformat:yy", ""})
        P::replacePVLPlaceholdersInString(QStringLiteral("(PVL)@dateformat:%1(PVL)").arg(pattern), "", s);
}

// ---- pasting ---------------------------------------------------------------------------------------

TEST_F(TextActionsTest, PastesSaveTheClipboardOnceAndTheRestoreComesHalfASecondAfterTheLastSequence)
{
    pasteboard.setString("World");
    // Read after the test's own setString, so the differences below count the writes of the text
    // actions alone.
    const int writesBefore = pasteboard.writeCount();
    text->pasteString("Hello (PVL)@clipboard(PVL)!");
    // The pasteboard already holds "Hello World!" at this point. The expected "again World" shows
    // that @clipboard reads the clipboard saved before the first paste, not the current one.
    text->pasteString("again (PVL)@clipboard(PVL)");
    EXPECT_EQ(pasted, QStringList({"Hello World!", "again World"}));
    EXPECT_EQ(keyDowns(kKeyV).size(), 2);
    // Ends the sequence and starts the wait for the restore.
    text->resetState();
    advance(0.3);
    // The next sequence's paste cancels the restore and reuses the saved clipboard.
    text->pasteString("third (PVL)@clipboard(PVL)");
    EXPECT_EQ(pasted.last(), "third World");
    text->resetState();
    // The checks at 0.49 and 0.51 seconds enclose the half second. Had the first restore not been
    // cancelled, it would have come 0.2 seconds after the third paste and "World" would already be
    // back here.
    advance(0.49);
    EXPECT_EQ(pasteboard.string(), "third World");
    advance(0.02);
    EXPECT_EQ(pasteboard.string(), "World");
    // The restore writes the transient type along with the old text and drops the saved copy, so
    // no dump is left over for a later sequence.
    EXPECT_FALSE(pasteboard.dataForType(pvl::Pasteboard::kTransientType).isEmpty());
    EXPECT_FALSE(text->clipboardDump().has_value());
    // Three pastes and one restore.
    EXPECT_EQ(pasteboard.writeCount() - writesBefore, 4);
    // A restore still pending from an earlier sequence would show up as a fifth write.
    advance(5);
    EXPECT_EQ(pasteboard.writeCount() - writesBefore, 4);
}

// Where the clipboard tells when another application fetched the pasted data, the old
// clipboard comes back only after that: a busy application that asks late still pastes
// the text, and one that never asks gets the old clipboard back at the limit.
TEST_F(TextActionsTest, TheClipboardComesBackOnlyOnceTheApplicationFetchedThePaste)
{
    pvl::startCountingPasteboardRequests();
    // The request counter is shared by the whole process. The guard puts -1 back however the test
    // ends, so that restores in other tests do not wait for a fetch.
    const auto stopCounting = qScopeGuard([] { pvl::pasteboardServedRequests() = -1; });
    pasteboard.setString("World");
    text->pasteString("late reader");
    text->resetState();
    // Three times the usual delay passes without a fetch, and the pasted text has to be there
    // still: time alone brings nothing back before the limit.
    advance(PVLTextActions::kRestoreDelay * 3);
    EXPECT_EQ(pasteboard.string(), "late reader");
    // The application asks now.
    pvl::notePasteboardServed();
    advance(PVLTextActions::kRestoreDelay + 0.01);
    EXPECT_EQ(pasteboard.string(), "World");

    text->pasteString("never read");
    text->resetState();
    // The two checks lie 0.1 seconds before and 0.1 seconds after the limit, which runs from
    // resetState.
    advance(PVLTextActions::kRestoreLimit - 0.1);
    EXPECT_EQ(pasteboard.string(), "never read");
    advance(0.2);
    EXPECT_EQ(pasteboard.string(), "World");
    EXPECT_FALSE(text->clipboardDump().has_value());
}

TEST_F(TextActionsTest, PastesGoThroughTheClipboardManagersChordOfTheFrontAppWhereItAnswers)
{
    // The clipboard manager pastes with the chord of the app in front (terminals take
    // another one): the text actions post no paste shortcut of their own then.
    topic(PVLActionTopicId::Clipboard).results.insert("pasteIntoFrontApplication", true);
    // Empties the log, so that the count below covers this one paste.
    take();
    text->pasteString("into a terminal");
    // The text still reaches the pasteboard through the text actions. Just the shortcut is left to
    // the clipboard manager.
    EXPECT_EQ(pasteboard.string(), "into a terminal");
    EXPECT_EQ(take().filter("clipboard:pasteIntoFrontApplication()").size(), 1);
    EXPECT_TRUE(keyDowns(kKeyV).isEmpty());
    // Nobody answers: the paste shortcut.
    topic(PVLActionTopicId::Clipboard).results.remove("pasteIntoFrontApplication");
    text->pasteString("anywhere");
    EXPECT_EQ(keyDowns(kKeyV).size(), 1);
    // The first text is missing from the list because the observer never saw a cmd+V for it.
    EXPECT_EQ(pasted, QStringList({"anywhere"}));
}

TEST_F(TextActionsTest, MoveLeftCountsOutsideOneTo999MoveNothing)
{
    // Both ends of the range count, so 1 and 999 move. 1000 and -1 are ignored rather than cut to
    // the nearest valid number. keyDowns empties the poster in each round, so the presses don't
    // add up.
    for (const auto& [count, expected] : {std::pair{0, 0}, {1, 1}, {999, 999}, {1000, 0}, {-1, 0}}) {
        text->pasteString("x", count);
        EXPECT_EQ(keyDowns(kLeftArrow).size(), expected) << count;
    }
}

TEST_F(TextActionsTest, TypingPostsOneKeyPairPerCharacterAndReturnBetweenLines)
{
    // The last argument chooses typing instead of pasting. The emoji is two UTF-16 units but must
    // go out as one key pair. It has no key in the layout, so it is posted with code 0 and carried
    // by the event's text. The zero-width space posts nothing.
    text->pasteString("a\nb😀\u200B", 0, true);
    const QList<SyntheticEvent> events = poster.takePostedEvents();
    QStringList seen;
    for (const SyntheticEvent& e : events)
        seen << QStringLiteral("%1 %2 %3").arg(e.type == Type::KeyDown ? "down" : "up").arg(e.keyCode).arg(e.text);
    EXPECT_EQ(seen, QStringList({"down 0 a", "up 0 a", "down 11 b", "up 11 b", "down 0 😀", "up 0 😀"}));
    // The line break is missing from the events above because it goes to the system actions as one
    // press of key 36.
    EXPECT_TRUE(take().contains("system:postKeyCode:xTimes:(36,1)"));
    EXPECT_FALSE(pasteboard.writeCount());
    // A delay sleeps after each character; only zero-width spaces type nothing.
    const double before = clock.now();
    // The delay is in microseconds: three characters at 1000 each take 0.003 seconds.
    text->typeString("abc", 1000);
    EXPECT_NEAR(clock.now() - before, 0.003, 1e-6);
    EXPECT_EQ(poster.takePostedEvents().size(), 6);
    text->typeString("\u200B\u200B");
    EXPECT_TRUE(poster.takePostedEvents().isEmpty());
    // Remote modifiers: the key counts, posted where hardware events enter.
    text->enableRemoteModifier(PVLTextActions::RemoteModifier::Cmd);
    text->enableRemoteModifier(PVLTextActions::RemoteModifier::Shift);
    // Cmd is 0x100000 and Shift 0x20000. Their sum is 1179648 in decimal, the number in the logged
    // call below.
    EXPECT_EQ(text->remoteFlags(), 0x120000u);
    EXPECT_TRUE(take().contains("pointer:setShiftStateOld:withFlags:(YES,1179648)"));
    text->typeString("c");
    const SyntheticEvent c = poster.takePostedEvents().first();
    EXPECT_TRUE(c.text.isEmpty());
    EXPECT_EQ(c.tap, pvl::EventTap::HID);
}

TEST_F(TextActionsTest, CustomTextRowsPasteTypeOrRefuseUndecodablePayloads)
{
    // A row without action data takes its text from the launch path.
    Gesture* plain = row(118);
    plain->setLaunchPath("plain");
    text->customTypePaste(plain);
    EXPECT_EQ(pasted, QStringList({"plain"}));

    PVLAttributedString rich(QStringLiteral("rich (PVL)@variable:n(PVL)"));
    rich.paragraphs << PVLAttributedString::Paragraph{};
    delegate->setTempVariable("n", 7);
    Gesture* styled = row(118);
    // Wraps the encoded text the way a row stores it: a JSON object with the base64 text and the
    // rich text switch.
    const auto payload = [](const QByteArray& base64, bool richText) {
        return QJsonDocument(QJsonObject{{"PVLActionTextToPaste", QString::fromLatin1(base64)},
                                         {"PVLActionPasteRichText", richText}})
            .toJson();
    };
    styled->setActionData(payload(AttributedStringCoderHelper::encodeAttributedString(rich).toBase64(), true));
    text->customTypePaste(styled);
    EXPECT_EQ(pasted.last(), "rich 7");
    // The HTML on the pasteboard must hold the expanded text too, so the placeholders have to be
    // replaced before the formats are written.
    EXPECT_TRUE(pasteboard.dataForType(pvl::Pasteboard::kHTML).contains("rich 7"));
    // Clears the key events of the two good pastes. Otherwise the emptiness check in the loop
    // would fail on them.
    poster.takePostedEvents();

    // The payloads fail at different stages: the first two are sound JSON around unusable text,
    // the third is not JSON, and the fourth is an array where an object is needed.
    for (const QByteArray& bad : {payload("%%%not base64", false), payload(QByteArray("bm90IGFuIGFyY2hpdmU="), false),
                                  QByteArray("{not json"), QByteArray("[1,2]")}) {
        Gesture* broken = row(193);
        broken->setActionData(bad);
        // A trap: the launch path is the text of a row without data, but it must not stand in for
        // data that is present and can't be decoded.
        broken->setLaunchPath("must not be typed");
        text->customTypePaste(broken);
        EXPECT_TRUE(poster.takePostedEvents().isEmpty()) << bad.constData();
    }
    EXPECT_EQ(pasted.size(), 2);
}

// ---- keys ------------------------------------------------------------------------------------------

TEST_F(TextActionsTest, KeyNamesAndCharactersFollowTheLayout)
{
    // Key names are matched with their case. "RETURN" is the name of key 36, while "return" is no
    // name, so its first character counts and gives key 15. 0xFFFF means that no key was found,
    // since 0 is a real key, the one for "a".
    EXPECT_EQ(text->keyCodeForCharacter("RETURN"), 36);
    EXPECT_EQ(text->keyCodeForCharacter("return"), 15); // "r"
    EXPECT_EQ(text->keyCodeForCharacter("A"), 0);
    EXPECT_EQ(text->keyCodeForCharacter(""), 0xFFFF);
    EXPECT_EQ(text->keyCodeForCharacter("€"), 0xFFFF);
    EXPECT_EQ(text->keyCodeForCharacter("😀"), 0xFFFF);
    EXPECT_EQ(text->characterForKey(53), "ESCAPE");
    EXPECT_EQ(text->characterForKey(0), "a");
    EXPECT_EQ(text->createStringForKey(127), "");
    // Through the dispatcher's call.
    EXPECT_EQ(actions->keyCodeForCharacter("v"), 0xFFFF); // no text topic in this fixture
    PVLActionTopicRouter router;
    // The router gets the text operations and becomes the Text topic before the second dispatcher
    // is built, so the same question now finds an answer.
    text->addOperationsTo(router);
    neighbours.setTopic(PVLActionTopicId::Text, &router);
    PVLActions routed(neighbours);
    EXPECT_EQ(routed.keyCodeForCharacter("v"), kKeyV);
}

TEST_F(TextActionsTest, TheLayoutSearchWalksTypesTablesAndKeysInOrder)
{
    using L = pvl::UnicodeKeyLayout;
    L::KeyboardType skipped; // another index format: never searched
    skipped.keyToCharFormat = 0x1234;
    skipped.tables = {{u'q'}};
    L::KeyboardType first;
    // Keys 0 to 4 of the first table. Key 3 points to state record 0, which yields "e". Key 4
    // points to record 5, which does not exist, so its raw value 0x4005 is compared instead.
    first.tables = {{0xFFFF, 0xFFFE, L::kSequenceBits | 1, L::kStateRecordBits | 0, L::kStateRecordBits | 5},
                    {u'x', u'w'}};
    first.stateRecords = {{u'e'}};
    L::KeyboardType second;
    second.tables = {{u'z', u'x'}};
    second.stateRecordFormat = 0x1111;
    // This becomes key 2 of the second type. Its value 0x4000 also stands at key 3 of the first
    // type, but there it is resolved to "e" and can't match as a raw value.
    second.tables[0] << quint16(L::kStateRecordBits | 0);
    L layout;
    // The order decides the result. "x" is at key 0 in the first type's second table and at key 1
    // in the second type, and the expected 0 means that a type's tables are finished before the
    // next type begins.
    layout.keyboardTypes = {skipped, first, second};
    const struct
    {
        char16_t unit;
        quint16 key;
    } cases[] = {
        {u'q', 0xFFFF}, // only in the type of another format
        {u'e', 3}, // through a state record
        {0xFFFE, 0xFFFF}, // above 0xFFFD never matches
        {u'x', 0}, // the modified table of the first type, before the second type
        {u'w', 1},        {u'z', 0}, // the second type
        {0x4005, 4}, // a record index out of range compares the raw value
        {0x4000, 2}, // the second type's record of another format: raw value (key 2)
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.keyCodeForCharacter(c.unit), c.key) << int(c.unit);
    EXPECT_EQ(L().keyCodeForCharacter(u'a'), 0xFFFF);
}

// ---- selection and URLs ----------------------------------------------------------------------------

TEST_F(TextActionsTest, TheSelectionComesThroughTheClipboardWhichIsPutBack)
{
    pasteboard.setString("before");
    selection = QStringLiteral("chosen");
    EXPECT_EQ(text->selectionToClipBoard(), "chosen");
    EXPECT_EQ(keyDowns(kKeyC).size(), 1);
    EXPECT_EQ(pasteboard.string(), "before");
    // A copy that changes nothing selected nothing, whatever the clipboard held.
    selection = QString();
    const double before = clock.now();
    EXPECT_EQ(text->selectionToClipBoard(), "");
    // The shortcut's own pause, then 10 and 50 milliseconds of waiting.
    EXPECT_NEAR(clock.now() - before, 0.06 + 0.06, 1e-6);
    EXPECT_EQ(pasteboard.string(), "before");
}

TEST_F(TextActionsTest, ASelectionInAURLIsOneQueryComponent)
{
    // The text is full of characters with a meaning in a query: "&" would end the value, "#" would
    // start the fragment, and "+" would be read as a space. They arrive intact only if they are
    // percent-encoded.
    selection = QStringLiteral("tom & jerry #1 + x=y/z?");
    text->openURL("https://example.org/find?q=%@&lang=en");
    text->openURL("https://example.org/with space?q=%@");
    pvl::UserDefaults::standard().setString(PVLTextActions::kSearchHostKey, "search.example.net");
    text->oneFingerSearch();
    const QList<QUrl> opened = desktop.openedURLs();
    ASSERT_EQ(opened.size(), 3);
    // Python's parser reads each query the way a web server does.
    QStringList args{"-c",
                     "import sys, urllib.parse as u\nfor a in sys.argv[1:]:\n q = u.urlsplit(a)\n"
                     " print(u.parse_qs(q.query)['q'][0] + '|' + q.fragment)"};
    for (const QUrl& url : opened)
        args << QString::fromUtf8(url.toEncoded());
    const PvlToolRun python = pvlRunTool(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", args);
    ASSERT_TRUE(python.ok()) << python.describe();
    const QStringList lines = python.output().split('\n');
    // The script prints the value, a "|" and the fragment. With nothing after the "|" the fragment
    // is empty, so no "#" of the selection got through unescaped.
    EXPECT_EQ(lines, QStringList(3, selection + "|"));
    EXPECT_EQ(opened[2].host(), "search.example.net");
    EXPECT_EQ(opened[2].path(), "/search");
    // A "#" of the text stays its fragment marker.
    EXPECT_EQ(PVLTextActions::urlWithSelection("https://a.example/x y#frag", "").fragment(), "frag");
}

TEST_F(TextActionsTest, FloatingWebViewSettingsComeFromTheRow)
{
    Gesture* r = row(249);
    // The fields are separated by ":::". The first switches closing on an outside click and the
    // third switches caching off. The later "1:::1" has no third field, so PVLDoNotCache is false
    // there.
    r->setAdditionalActionString("1:::x:::1");
    r->setLaunchPath("h");
    QVariantMap s = PVLTextActions::floatingWebViewSettings(r);
    EXPECT_TRUE(s.value("PVLCloseOnOutsideClick").toBool());
    EXPECT_TRUE(s.value("PVLDoNotCache").toBool());
    EXPECT_FALSE(s.contains("PVLURL"));
    // The settings carry a UUID although the test has not set an identifier on the row yet. Once
    // one is set, as below, it is used unchanged.
    EXPECT_FALSE(s.value("PVLUUID").toString().isEmpty());
    r->setAdditionalActionString("1:::1");
    r->setLaunchPath("https://example.org");
    r->setAdditionalString("300x200");
    r->setUniqueIdentifier("ROW-ID");
    s = PVLTextActions::floatingWebViewSettings(r);
    EXPECT_FALSE(s.value("PVLDoNotCache").toBool());
    EXPECT_EQ(s.value("PVLURL").toUrl(), QUrl("https://example.org"));
    EXPECT_EQ(s.value("PVLSize").toString(), "300x200");
    EXPECT_EQ(s.value("PVLUUID").toString(), "ROW-ID");
    text->showFloatingWebViewWithConfig(r);
    processEvents();
    bool shown = false;
    for (const QString& line : take())
        shown |= line.startsWith("system:showFloatingHTMLWithSettings:(") && line.contains("PVLUUID=ROW-ID");
    EXPECT_TRUE(shown);
}

// ---- the HUD ---------------------------------------------------------------------------------------

TEST_F(TextActionsTest, OneHUDCentredOnEachScreenSlidesRelativeToItsOwnFrame)
{
    desktop.setScreens({{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050), "left"},
                        {QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024), "right"}});
    const struct
    {
        qint64 direction;
        QPointF shift;
    } cases[] = {{0, {0, 0}}, {1, {0, -230}}, {2, {0, 230}}, {3, {-230, 0}}, {4, {230, 0}}, {9, {0, 0}}};
    for (const auto& c : cases) {
        PVLHudWC::showHudWithBigText("Big", "little", 1.0, PVLHudWC::defaultColor(), c.direction);
        const QList<PVLHudWC*> huds = openHUDs();
        ASSERT_EQ(huds.size(), 2);
        QList<QPointF> starts;
        for (PVLHudWC* hud : huds) {
            starts << hud->window()->frame().topLeft();
            EXPECT_EQ(hud->window()->frame().size(), QSizeF(220, 220));
        }
        // Centred on the full frame, not the visible one. On the left screen (1920 - 220) / 2 =
        // 850 and (1080 - 220) / 2 = 430, and the visible height of 1050 would give 415. On the
        // right one 1920 + (1280 - 220) / 2 = 2450 and (1024 - 220) / 2 = 402.
        EXPECT_TRUE(starts.contains(QPointF(850, 430)));
        EXPECT_TRUE(starts.contains(QPointF(2450, 402)));
        // The slide is 230 points, the window's 220 plus 10. Direction 0 and the unknown 9 leave
        // the window in place.
        for (int i = 0; i < huds.size(); ++i)
            EXPECT_EQ(huds[i]->originForCurrentDirection(), starts[i] + c.shift);
        advance(1.0 + 0.15);
        for (PVLHudWC* hud : huds)
            EXPECT_TRUE(hud->isClosing());
        // The window lives until its close animation has ended.
        EXPECT_EQ(openHUDs().size(), 2);
        // The animation is over, but the windows are not deleted yet. Their final frames must be
        // read before the deferred deletes are sent below, because the pointers in huds are
        // invalid after that.
        advance(0.2);
        for (int i = 0; i < huds.size(); ++i)
            EXPECT_EQ(huds[i]->window()->frame().topLeft(), starts[i] + c.shift) << c.direction;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(openHUDs().isEmpty());
    }
}

TEST_F(TextActionsTest, ATriggerHUDClosesTheTextHUDsAtOnceAndTextsTakeVariables)
{
    desktop.setScreens({{QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600), "only"}});
    // The first map holds the temporary variables, so {n} gives 3 and not 9. {a} gives the text
    // "{b}", which is not expanded again, and an unknown name stays as written, braces included.
    PVLHudWC::setVariables([] {
        return std::pair(QVariantMap{{"n", 3}, {"a", "{b}"}}, QVariantMap{{"n", 9}, {"b", "B"}, {"p", "P"}});
    });
    PVLHudWC::showHudWithBigText("{n} {p} {a} {missing} }", "{b}{b}", 5, Qt::red, 0);
    ASSERT_EQ(openHUDs().size(), 1);
    PVLHudWC* textHUD = openHUDs().first();
    EXPECT_EQ(textHUD->window()->overlayView()->bigText(), "3 P {b} {missing} }");
    EXPECT_EQ(textHUD->window()->overlayView()->littleText(), "BB");
    advance(0.3);
    EXPECT_DOUBLE_EQ(textHUD->window()->alphaValue(), 1.0);

    Gesture* trigger = row(0);
    trigger->setGestureType(1);
    Trait* trait = delegate->managedObjectContext()->insert<Trait>();
    trait->setShowHud(true);
    trait->setHudText("Trait");
    trigger->setTrait(trait);
    // The text HUD was asked to stay for 5 seconds, so it can be closing here only because the
    // trigger's HUD made it.
    PVLHudWC::showHUDForGesture(trigger);
    EXPECT_TRUE(textHUD->isClosing());
    QList<PVLHudWC*> huds = openHUDs();
    // Two are found since the text HUD stays visible during its close animation. Removing it
    // leaves the trigger's HUD, whichever came first in the list.
    ASSERT_EQ(huds.size(), 2);
    huds.removeOne(textHUD);
    EXPECT_EQ(huds.first()->window()->overlayView()->bigText(), "Trait");
    EXPECT_FALSE(huds.first()->isClosing());
    // Long enough for the text HUD's close animation, but short of the time the trigger's HUD
    // stays.
    advance(0.35);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openHUDs().size(), 1);
    advance(1.0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openHUDs().isEmpty());
    // The variable source is static and would otherwise still answer in the tests that follow.
    PVLHudWC::setVariables({});
}

} // namespace
