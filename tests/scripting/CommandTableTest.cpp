// The command table: replies and parameter rules per command, with recording services.

#include "ScriptingTestSupport.h"

#include "model/Trait.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/plist/PropertyList.h"
#include "scripting/PVLScriptValues.h"

namespace {

using Caller = PVLGenericScriptHandler::Caller;

// Tells two kinds of silence apart: no value at all means the command never replied and fails the
// test, while an invalid QVariant is a reply that carries nothing. A test that expects QVariant()
// therefore still proves that an answer came.
QVariant answerOf(const std::optional<QVariant>& reply)
{
    EXPECT_TRUE(reply.has_value()) << "no reply";
    return reply.value_or(QVariant());
}

TEST(ScriptValuesTest, BooleanAndNumericReadings)
{
    // Truth and number are read independently. The text rows fit a truth reading that skips
    // blanks, a sign and zeros, then looks at one character: "  +007" reaches 7 and is true, "-0x"
    // reaches x and is false. The number is the leading numeric part, so "yes" is true but 0, and
    // ".5" is 0.5 but false.
    const struct
    {
        QVariant value;
        bool truth;
        float number;
    } cases[] = {
        {"  +007", true, 7.0f},      {"0", false, 0.0f},  {"yes", true, 0.0f},    {" Tru", true, 0.0f},
        {"-0x", false, -0.0f},       {"no", false, 0.0f}, {"3.7abc", true, 3.7f}, {"abc", false, 0.0f},
        {" -1.5e2z", true, -150.0f}, {".5", false, 0.5f}, {"", false, 0.0f},      {QVariant(), false, 0.0f},
        {2.5, true, 2.5f},           {0, false, 0.0f},    {true, true, 1.0f},     {QVariantList{1}, false, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PVLScriptValues::boolValue(c.value), c.truth) << c.value.toString().toStdString();
        const QVariant n = PVLScriptValues::numberValue(c.value);
        // An invalid result counts as 0 here, so the table does not separate text without a number
        // from a real zero.
        EXPECT_FLOAT_EQ(n.isValid() ? n.toFloat() : 0.0f, c.number) << c.value.toString().toStdString();
    }
    // Only strings, numbers and booleans count as parameters.
    const QVariantMap plain = PVLScriptValues::plainParameters({{"s", "x"},
                                                                {"n", 2},
                                                                {"b", false},
                                                                {"l", QVariantList{"x"}},
                                                                {"m", QVariantMap{{"a", 1}}},
                                                                {"d", QByteArray("x")}});
    // QVariantMap keeps its keys sorted, which is why the expected order differs from the order of
    // insertion. The list, the map and the byte array have been dropped.
    EXPECT_EQ(plain.keys(), (QStringList{"b", "n", "s"}));
    // A false boolean stays in the map and compares equal to 0; it is not dropped as if it were
    // empty.
    EXPECT_EQ(plain.value("b"), QVariant(0));
}

class CommandTableTest : public ScriptingTest
{ };

TEST_F(CommandTableTest, VariablesFollowTheirRules)
{
    // The direct parameter wins over the named main key.
    EXPECT_EQ(answerOf(run("set_string_variable", {{"", "direct"}, {"variableName", "named"}, {"to", "v"}})),
              "success");
    EXPECT_EQ(delegate->tempVariables().value("direct"), "v");
    EXPECT_FALSE(delegate->tempVariables().contains("named"));

    // An invalid temp or stored value means that the map must have nothing under the name. Text
    // without a number still succeeds and writes 0. The two persistent setters differ: the number
    // goes to the persistent map alone, the string to both maps.
    const struct
    {
        const char* command;
        QVariant to;
        QVariant temp;
        QVariant stored;
    } setters[] = {
        {"set_number_variable", "3.7 apples", 3.7f, QVariant()},
        {"set_number_variable", "apples", 0.0f, QVariant()},
        {"set_number_variable", 12.25, 12.25, QVariant()},
        {"set_persistent_number_variable", "8", QVariant(), 8.0f},
        {"set_string_variable", 5, "5", QVariant()},
        {"set_persistent_string_variable", "both", "both", "both"},
    };
    for (const auto& s : setters) {
        // Every row writes to the same name, so both maps are emptied first. Otherwise the 12.25
        // of the third row would still be there when the fourth expects no temporary value.
        delegate->setTempVariables({});
        delegate->setPersistentVariables({});
        EXPECT_EQ(answerOf(run(s.command, {{"variableName", "x"}, {"to", s.to}})), "success") << s.command;
        EXPECT_EQ(delegate->tempVariables().value("x"), s.temp) << s.command;
        EXPECT_EQ(delegate->persistentVariables().value("x"), s.stored) << s.command;
    }
    // Without a name or a value nothing is written.
    for (const QVariantMap& p : {QVariantMap{{"to", "v"}}, QVariantMap{{"variableName", "y"}},
                                 QVariantMap{{"variableName", "y"}, {"to", QVariantList{"v"}}}}) {
        // The third map does have a "to", but a list is not a plain parameter, so it counts as a
        // missing value.
        EXPECT_EQ(answerOf(run("set_string_variable", p)), "error setting");
        EXPECT_FALSE(delegate->tempVariables().contains("y"));
    }
}

TEST_F(CommandTableTest, PersistentVariableIsInTheFileWhenTheCallAnswers)
{
    delegate->setupPVLVariableStorage();
    // What the variables file holds at the moment the caller hears the answer: a program
    // killed right after it still has the variable.
    QVariantMap inFile;
    table()->performActionsForScriptCommand(
        "set_persistent_string_variable", {{"variableName", "kept"}, {"to", "v"}}, {true, false, false},
        [&](const QVariant&) {
            inFile = pvl::PropertyList::readFile(PivolanAppDelegate::variablesFilePath()).toMap();
        });
    // Leaves time for an answer that comes later. The file is read inside the callback, so a write
    // after the answer cannot make the check pass, and without any answer inFile stays empty and
    // the check fails.
    advance(1);
    EXPECT_EQ(inFile.value("kept"), "v");
}

TEST_F(CommandTableTest, TriggerEditsAreSavedWhenTheCallAnswers)
{
    // What the store holds at the moment the caller hears the answer: a program killed
    // right after it keeps the edit.
    namedTrigger("Kept", {1});
    namedTrigger("Gone", {1, 2});
    // Starts from a saved store, so that changes still pending at the answer can only come from
    // the command under test.
    delegate->saveAction();
    const struct
    {
        const char* command;
        QVariantMap parameters;
        QVariant answer;
    } edits[] = {
        {"delete_trigger", {{"uuid", "UUID-Gone"}}, "deleted"},
        {"update_trigger", {{"uuid", "UUID-Kept"}, {"json", R"({"PVLTriggerName": "Renamed"})"}}, QVariant()},
        {"add_new_trigger",
         {{"json", R"({"PVLTriggerType": 643, "PVLTriggerName": "Added", "PVLUUID": "UUID-Added",
                       "PVLTriggerClass": "PVLTriggerTypeOtherTriggers"})"}},
         "UUID-Added"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.command);
        std::optional<QVariant> answer;
        // Starts as true, so that only a callback that finds the context without changes can clear
        // it.
        bool unsaved = true;
        table()->performActionsForScriptCommand(e.command, e.parameters, {true, false, false},
                                                [&](const QVariant& v) {
                                                    answer = v;
                                                    unsaved = context()->hasChanges();
                                                });
        // Steps the clock by 0.01 s for at most 100 rounds, about one second, and stops at the
        // first answer, so commands that answer at once and those that answer later go through the
        // same loop.
        for (int i = 0; i < 100 && !answer; ++i)
            advance(0.01);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, e.answer);
        EXPECT_FALSE(unsaved);
    }
    QStringList names;
    for (Gesture* g : context()->fetch<Gesture>(Gesture::fetchRequest()))
        if (g->gestureType() == 643)
            names << g->gestureConfig();
    // Sorted so that the check does not depend on the order of the fetch. One trigger was deleted,
    // one renamed and one added, which leaves two names.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Added", "Renamed"}));
}

TEST_F(CommandTableTest, GettersPreferTheTemporaryValueOfTheRightKind)
{
    // The kind of the value decides before its place does. "mixed" holds 9 in the temporary map
    // and text in the persistent one, so the string getter passes over the 9 and answers the text.
    // "n" is a number in both, so the string getter answers nothing instead of converting 4 to
    // text.
    delegate->setTempVariables({{"n", 4}, {"mixed", 9}});
    delegate->setPersistentVariables({{"n", 5}, {"mixed", "text"}, {"only", "kept"}});
    EXPECT_EQ(answerOf(run("get_number_variable", {{"variableName", "n"}})), QVariant(4));
    // A persistent number write leaves the older temporary number visible.
    run("set_persistent_number_variable", {{"variableName", "n"}, {"to", "6"}});
    EXPECT_EQ(answerOf(run("get_number_variable", {{"variableName", "n"}})), QVariant(4));
    EXPECT_EQ(answerOf(run("get_string_variable", {{"variableName", "mixed"}})), "text");
    EXPECT_EQ(answerOf(run("get_string_variable", {{"variableName", "n"}})), QVariant());
    EXPECT_EQ(answerOf(run("get_string_variable", {{"", "only"}})), "kept");
    EXPECT_EQ(answerOf(run("get_number_variable", {})), QVariant());

    // The system switch wins over a variable of the same name; 0 where the desktop does not tell.
    delegate->setTempVariable("SystemDoNotDisturbState", 7);
    EXPECT_EQ(answerOf(run("get_number_variable", {{"variableName", "SystemDoNotDisturbState"}})), QVariant(0));
    services.doNotDisturb = true;
    EXPECT_EQ(answerOf(run("get_number_variable", {{"variableName", "SystemDoNotDisturbState"}})), QVariant(1));
}

TEST_F(CommandTableTest, CustomVariablesReevaluateTheActivationGroups)
{
    run("set_string_variable", {{"variableName", "plain"}, {"to", "1"}});
    EXPECT_FALSE(services.calls.contains("groups"));
    run("set_number_variable", {{"variableName", "customVariable1"}, {"to", "1"}});
    // The calls are not cleared between the two writes, so a count of 1 also shows that "plain"
    // added nothing.
    EXPECT_EQ(services.calls.count("groups"), 1);
}

TEST_F(CommandTableTest, CallerFlagsAndTheFloatingWindowStep)
{
    // External scripting switched off: every caller but the web server is told so.
    defaults->setBool("PVLAllowExternalScripting", false);
    EXPECT_EQ(answerOf(run("set_string_variable", {{"variableName", "a"}, {"to", "b"}})),
              "error: external Pivolan scripting disabled");
    EXPECT_FALSE(delegate->tempVariables().contains("a"));
    // The same call that was just refused goes through with the third flag set, which is the one
    // that marks the web server.
    EXPECT_EQ(answerOf(run("set_string_variable", {{"variableName", "a"}, {"to", "b"}}, Caller{false, false, true})),
              "success");
    defaults->setBool("PVLAllowExternalScripting", true);

    // A true value hides all windows, a uuid hides the one it names, and a missing or false value
    // brings them to the front. The uuid begins with 0A, which would read as false if it were
    // taken as a boolean, so it has to be recognised as a uuid. "no" must not be mistaken for a
    // window's name.
    const struct
    {
        QVariant close;
        const char* call;
    } steps[] = {
        {true, "hideAll"},
        {"1", "hideAll"},
        {"0A1B2C3D-0000-1111-2222-333344445555", "hide 0A1B2C3D-0000-1111-2222-333344445555"},
        {QVariant(), "front"},
        {"no", "front"},
    };
    for (const auto& s : steps) {
        services.calls.clear();
        QVariantMap p{{"variableName", "a"}};
        if (s.close.isValid())
            p.insert("closeFloatingHTMLMenu", s.close);
        run("get_string_variable", p, Caller{});
        EXPECT_EQ(services.calls, QStringList{s.call}) << s.close.toString().toStdString();
    }
    // Unknown commands answer nothing, after the floating-window step.
    services.calls.clear();
    EXPECT_EQ(answerOf(run("no_such_command", {}, Caller{})), QVariant());
    EXPECT_EQ(services.calls, QStringList{"front"});

    // The setting and the parameter are read as booleans: a stored NO means no.
    const struct
    {
        QVariant stored;
        QVariant given;
        bool makesKey;
    } keys[] = {
        {false, QVariant(), false}, {true, QVariant(), true}, {"YES", QVariant(), true},
        {QVariant(), "1", true},    {QVariant(), "0", false}, {false, true, true},
    };
    for (const auto& k : keys) {
        services.calls.clear();
        defaults->setObject("PVLFloatingHTMLMakeKeyAfterTrigger", k.stored);
        QVariantMap p{{"variableName", "a"}};
        if (k.given.isValid())
            p.insert("PVLFloatingHTMLMakeKeyAfterTrigger", k.given);
        run("get_string_variable", p);
        // The request to make the window key may come after the command's answer, so time has to
        // pass before its absence means anything.
        advance(0.1);
        EXPECT_EQ(services.calls.contains("makeKey"), k.makesKey)
            << k.stored.toString().toStdString() << " / " << k.given.toString().toStdString();
    }
}

TEST_F(CommandTableTest, DockDisplayLocationAndTouchBarQueries)
{
    services.labels = {{"Mail", "3"}};
    // Without an interval the badges are loaded with 1, with one they are loaded with 0. An
    // interval of 2 is also passed on as the check time, before the load, while 0.2 is not passed
    // on at all. The answer is the same in all three cases.
    const struct
    {
        QVariantMap parameters;
        QStringList calls;
    } dock[] = {
        {{{"app", "Mail"}}, {"loadBadges 1"}},
        {{{"app", "Mail"}, {"update_interval", "2"}}, {"dockCheckTime 2", "loadBadges 0"}},
        {{{"app", "Mail"}, {"update_interval", "0.2"}}, {"loadBadges 0"}},
    };
    for (const auto& d : dock) {
        services.calls.clear();
        EXPECT_EQ(answerOf(run("get_dock_badge_for", d.parameters)), "3");
        EXPECT_EQ(services.calls, d.calls);
    }
    EXPECT_EQ(answerOf(run("get_dock_badge_for", {{"app", "Notes"}})), QVariant());

    EXPECT_EQ(answerOf(run("is_true_tone_enabled", {})), QVariant(0));
    services.trueTone = true;
    EXPECT_EQ(answerOf(run("is_true_tone_enabled", {})), QVariant(1));
    // With no group active the answer is an empty string, not an empty reply as for an app without
    // a badge.
    EXPECT_EQ(answerOf(run("get_active_touch_bar_group", {})), "");
    services.group = "Media";
    EXPECT_EQ(answerOf(run("get_active_touch_bar_group", {})), "Media");

    // A script command waits for the location; other callers only start the updates.
    services.calls.clear();
    EXPECT_EQ(answerOf(run("get_location", {}, Caller{true, true, false})), "52.5,13.4");
    EXPECT_EQ(answerOf(run("get_location", {{"format", "{LON}"}}, Caller{true, true, false})), "13.4");
    EXPECT_EQ(answerOf(run("get_location", {{"format", "{LON}"}})), QVariant());
    // Five calls for three queries: the first two start the updates and then ask for the location,
    // with {LAT},{LON} as the format when none is given. The third, from another caller, only
    // starts the updates and so answers nothing.
    EXPECT_EQ(
        services.calls,
        (QStringList{"startLocation", "location {LAT},{LON}", "startLocation", "location {LON}", "startLocation"}));
}

TEST_F(CommandTableTest, TriggerCommandsReplyWithTheirRuns)
{
    Gesture* named = namedTrigger("Hello", {11, 12});
    // The run's first answer is the command's.
    EXPECT_EQ(answerOf(run("execute_assigned_actions_for_trigger", {{"uuid", "UUID-Hello"}})), "ran 11");
    EXPECT_EQ(answerOf(run("trigger_named", {{"trigger_name", "Hello"}})), "ran 11");
    EXPECT_EQ(answerOf(run("trigger_named", {{"trigger_name", "Nobody"}})), QVariant());
    EXPECT_EQ(answerOf(run("execute_assigned_actions_for_trigger", {{"uuid", "UUID-none"}})), QVariant());

    // An action that answers later (a script): the reply waits for it without blocking
    // anybody; the run's own empty answers do not cut it short.
    namedTrigger("Slow", {21});
    actions->answerDelay = 0.5;
    ran.clear();
    // The callback shares ownership of the place for the answer, because it runs after the call
    // below has returned.
    auto reply = std::make_shared<std::optional<QVariant>>();
    table()->performActionsForScriptCommand("trigger_named", {{"trigger_name", "Slow"}}, true,
                                            [reply](const QVariant& v) { *reply = v; });
    // With an answer delay of 0.5 s, 0.4 s is too early and the further 0.2 s, 0.6 s in all, is
    // enough.
    advance(0.4);
    EXPECT_FALSE(reply->has_value());
    advance(0.2);
    ASSERT_TRUE(reply->has_value());
    EXPECT_EQ(reply->value(), "ran 21");

    // The asynchronous variant answers before any action ran.
    ran.clear();
    auto done = std::make_shared<std::optional<QVariant>>();
    table()->performActionsForScriptCommand("trigger_named_async_without_response", {{"trigger_name", "Hello"}}, true,
                                            [done, this](const QVariant& v) {
                                                *done = v;
                                                EXPECT_TRUE(ran.isEmpty());
                                            });
    // Checked with no advance() in between: the answer has to come before the call returns.
    ASSERT_TRUE(done->has_value());
    EXPECT_EQ(done->value(), "Done!");
    advance(2);
    // value(0) gives an empty string when nothing ran, so a missing run fails the comparison
    // instead of reading past the end of the list.
    EXPECT_EQ(ran.value(0), "11");

    EXPECT_EQ(answerOf(run("delete_trigger", {{"uuid", "UUID-Nobody"}})), "not found");
    EXPECT_EQ(answerOf(run("delete_trigger", {{"", "UUID-Hello"}})), "deleted");
    EXPECT_TRUE(named->isDeleted());
    // The name that ran 11 above must no longer find anything once its trigger is deleted.
    EXPECT_EQ(answerOf(run("trigger_named", {{"trigger_name", "Hello"}})), QVariant());
}

TEST_F(CommandTableTest, JsonCommandsReadTriggerRecords)
{
    const QString record =
        R"({"PVLTriggerType": 643, "PVLTriggerName": "Fresh", "PVLTriggerClass": "PVLTriggerTypeOtherTriggers",
        "PVLAdditionalActions": [{"PVLPredefinedActionType": 21}]})";
    // The record has no uuid of its own, so the answer is how the caller learns the one it was
    // given. The type is checked first, since a refused record gives an empty answer, as the "no
    // json" call shows.
    const QVariant uuid = answerOf(run("add_new_trigger", {{"json", record}}));
    ASSERT_EQ(uuid.typeId(), QMetaType::QString);
    EXPECT_NE(PVLShortcutter::sharedInstance()->findGestureWithUUID(uuid.toString()), nullptr);
    EXPECT_EQ(answerOf(run("add_new_trigger", {{"json", "no json"}})), QVariant());

    // A record run without being stored, also when every quote arrives escaped.
    QString escaped = R"({"PVLTriggerType": 643, "PVLPredefinedActionType": 31})";
    escaped.replace("\"", "\\\"");
    ran.clear();
    EXPECT_EQ(answerOf(run("trigger_action", {{"json", escaped}})), "ran 31");
    const qsizetype stored = context()->fetch<Gesture>(Gesture::fetchRequest()).size();
    EXPECT_EQ(answerOf(run("trigger_action", {{"json", "[1, 2]"}})), QVariant());
    EXPECT_EQ(answerOf(run("trigger_action", {{"json", "{broken"}})), QVariant());
    EXPECT_EQ(context()->fetch<Gesture>(Gesture::fetchRequest()).size(), stored);
    // Only the escaped record ran; neither the array nor the broken text started an action.
    EXPECT_EQ(ran, QStringList{"31"});
}

// Settings sent as the wrong JSON kind are stored as the program reads them; those that
// do not convert refuse the record with an answer that names the key.
TEST_F(CommandTableTest, JsonCommandsStoreSettingsInTheKindTheyAreRead)
{
    const auto record = [](const char* config) {
        return QStringLiteral(R"({"PVLTriggerType": 631, "PVLTriggerClass": "PVLTriggerTypeTouchBar",
                                  "PVLTriggerConfig": %1})")
            .arg(QLatin1String(config));
    };
    // The settings are kept as JSON text in the trait's bezierPath(), whatever that name suggests.
    // A missing trigger or trait gives an empty object, so the lookups that follow fail as
    // comparisons and do not crash.
    const auto settingsOf = [](const QString& uuid) {
        const Gesture* g = PVLShortcutter::sharedInstance()->findGestureWithUUID(uuid);
        return g && g->trait() ? QJsonDocument::fromJson(g->trait()->bezierPath()).object() : QJsonObject();
    };
    const QVariant uuid =
        answerOf(run("add_new_trigger", {{"json", record(R"({"PVLTouchBarButtonFontSize": "14",
                                                               "PVLTouchBarLine1Format": 7})")}}));
    ASSERT_EQ(uuid.typeId(), QMetaType::QString) << uuid.toString().toStdString();
    // QJsonValue compares the kind as well as the content, so 14 does not equal "14". The two
    // checks show conversion in both directions, text to number and number to text.
    EXPECT_EQ(settingsOf(uuid.toString()).value("PVLTouchBarButtonFontSize"), QJsonValue(14));
    EXPECT_EQ(settingsOf(uuid.toString()).value("PVLTouchBarLine1Format"), QJsonValue("7"));

    const qsizetype stored = context()->fetch<Gesture>(Gesture::fetchRequest()).size();
    EXPECT_EQ(answerOf(run("add_new_trigger", {{"json", record(R"({"PVLTouchBarButtonFontSize": "big"})")}})),
              R"(error: trigger not added: "PVLTouchBarButtonFontSize" not a number)");
    EXPECT_EQ(context()->fetch<Gesture>(Gesture::fetchRequest()).size(), stored);

    // Settings are read more strictly than script parameters: "yes" is true for
    // PVLScriptValues::boolValue but is refused here, while "true" is converted. The refused value
    // must not reach the stored trigger either.
    EXPECT_EQ(answerOf(run("update_trigger", {{"uuid", uuid}, {"json", record(R"({"PVLTouchBarOnlyShowIcon": "yes"})")}},
                           Caller{true, false, false}, 0)),
              R"(error: trigger not updated: "PVLTouchBarOnlyShowIcon" not true or false)");
    EXPECT_FALSE(settingsOf(uuid.toString()).contains("PVLTouchBarOnlyShowIcon"));
    EXPECT_EQ(answerOf(run("update_trigger", {{"uuid", uuid}, {"json", record(R"({"PVLTouchBarOnlyShowIcon": "true"})")}},
                           Caller{true, false, false}, 0)),
              QVariant());
    EXPECT_EQ(settingsOf(uuid.toString()).value("PVLTouchBarOnlyShowIcon"), QJsonValue(true));
    EXPECT_FALSE(context()->hasChanges());
    // A record that is only run is refused alike, and nothing runs.
    ran.clear();
    // A boolean is not turned into text, unlike the number 7 that became "7" above.
    EXPECT_EQ(answerOf(run("trigger_action",
                           {{"json", R"({"PVLPredefinedActionType": 31, "PVLTriggerConfig": {"PVLHUDText": true}})"}})),
              R"(error: trigger not run: "PVLHUDText" not text)");
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(CommandTableTest, UpdateTriggerDebouncesTheTouchBarRefresh)
{
    Gesture* bar = namedTrigger("Bar", {1});
    bar->setIsTouchpad(12);
    delegate->saveAction();
    QStringList posted;
    const auto observer = pvl::NotificationCenter::defaultCenter().addObserver(
        "PVLTouchBarItemShouldUpdateJSON", nullptr,
        [&](const pvl::Notification& n) { posted << n.userInfo.value("object").toString(); });

    const QString update = R"({"PVLTriggerName": "Bar", "PVLTriggerClass": "PVLTriggerTypeTouchBar"})";
    QList<double> delays;
    const double start = clock.now();
    for (double at : {0.0, 0.002, 0.004}) {
        // Sets the time as an offset from the start, so the three requests lie exactly 2 ms apart.
        // runDue() then fires only what is due by that moment.
        clock.setNow(start + at);
        EXPECT_EQ(answerOf(run("update_trigger", {{"", "UUID-Bar"}, {"json", update}}, Caller{true, false, false}, 0)),
                  QVariant());
        clock.runDue();
        delays << table()->updateTriggerDelay();
    }
    // The first two requests wait 0.01 s and the third raises the wait to 0.2 s. At 0.004 s the
    // first wait, due at 0.01 s, has not run out, so no refresh has happened yet, and the 0.3 s
    // below outlasts the longer wait.
    EXPECT_EQ(delays, (QList<double>{0.01, 0.01, 0.2}));
    advance(0.3);
    // One refresh after the last request.
    EXPECT_EQ(services.calls.filter("refresh").size(), 1);
    // More than a second after the last refresh a new burst starts at 0.01 s.
    advance(1.5);
    run("update_trigger", {{"uuid", "UUID-Bar"}, {"json", update}}, Caller{true, false, false}, 0);
    clock.runDue();
    EXPECT_EQ(table()->updateTriggerDelay(), 0.01);
    // The notification is not debounced: three requests in the burst and one after it post four
    // times, although the burst led to a single refresh.
    EXPECT_EQ(posted.count("UUID-Bar"), 4);

    // An unknown uuid imports nothing, yet the item is told to reload.
    const qsizetype before = context()->fetch<Gesture>(Gesture::fetchRequest()).size();
    run("update_trigger", {{"uuid", "UUID-unknown"}, {"json", update}}, Caller{true, false, false}, 0);
    advance(0.1);
    EXPECT_EQ(context()->fetch<Gesture>(Gesture::fetchRequest()).size(), before);
    EXPECT_EQ(posted.last(), "UUID-unknown");
    // The observer writes to a local list by reference, so it has to be removed before the test
    // returns.
    pvl::NotificationCenter::defaultCenter().removeObserver(observer);
}

TEST_F(CommandTableTest, UpdateTriggerSaysWhyNothingWasUpdated)
{
    namedTrigger("Kept", {1});
    const QString rename = R"({"PVLTriggerName": "Renamed", "PVLUUID": "UUID-Kept"})";
    const struct
    {
        const char* what;
        QVariantMap parameters;
        const char* answer;
    } calls[] = {
        // The record's own uuid names no trigger to update: the parameter does.
        {"no uuid", {{"json", rename}}, R"(error: trigger not updated: no "uuid" parameter names the trigger)"},
        {"an unknown uuid",
         {{"uuid", "UUID-None"}, {"json", rename}},
         "error: trigger not updated: no trigger has the uuid UUID-None"},
        {"no record", {{"uuid", "UUID-Kept"}}, R"(error: trigger not updated: no "json" record given)"},
        {"text that is no JSON object",
         {{"uuid", "UUID-Kept"}, {"json", "[1, 2]"}},
         R"(error: trigger not updated: the "json" value is no JSON object)"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.what);
        EXPECT_EQ(answerOf(run("update_trigger", call.parameters)), QVariant(call.answer));
    }
    // After four refusals there is still one trigger, with its old name: no case added a record or
    // changed the existing one.
    EXPECT_EQ(context()->fetch<Gesture>(Gesture::fetchRequest()).size(), 1);
    EXPECT_EQ(PVLShortcutter::sharedInstance()->findGestureWithUUID("UUID-Kept")->gestureConfig(), "Kept");
    // The direct parameter names the trigger as "uuid" does.
    EXPECT_EQ(answerOf(run("update_trigger", {{"", "UUID-Kept"}, {"json", rename}})), QVariant());
    EXPECT_EQ(PVLShortcutter::sharedInstance()->findGestureWithUUID("UUID-Kept")->gestureConfig(), "Renamed");
}

TEST_F(CommandTableTest, UpdateAndDeleteReRegisterHotKeysOnlyForShortcuts)
{
    struct HotKeys : PVLHotKeyRegistration
    {
        QStringList calls;
        void unregisterAll() override { calls << "unregisterAll"; }
        void registerAllHotKeys() override { calls << "registerAllHotKeys"; }
        void unregisterAllNotNeeded() override { calls << "unregisterAllNotNeeded"; }
    } hotKeys;
    // The delegate is given a plain pointer to a local object, which is why it is set back to null
    // at the end of the test.
    delegate->storeEngines().hotKeys = &hotKeys;
    Gesture* shortcut = namedTrigger("Key", {1});
    shortcut->setIsTouchpad(9);
    namedTrigger("Other", {1});
    delegate->saveAction();
    run("update_trigger", {{"uuid", "UUID-Other"}, {"json", R"({"PVLTriggerName": "Other"})"}});
    // Hot keys may be registered again after the answer, so time passes before the list is
    // expected to be empty.
    advance(0.1);
    EXPECT_TRUE(hotKeys.calls.isEmpty());
    run("update_trigger",
        {{"uuid", "UUID-Key"},
         {"json", R"({"PVLTriggerName": "Key", "PVLTriggerClass": "PVLTriggerTypeKeyboardShortcut"})"}});
    advance(0.1);
    // The order matters: the old registrations are dropped before the whole set is registered
    // anew. The exact comparison also rules out unregisterAllNotNeeded and a second round.
    EXPECT_EQ(hotKeys.calls, (QStringList{"unregisterAll", "registerAllHotKeys"}));
    // Nothing is left unsaved.
    EXPECT_FALSE(context()->hasChanges());
    // A deleted shortcut leaves the table too (the table is rebuilt once it is saved).
    hotKeys.calls.clear();
    EXPECT_EQ(answerOf(run("delete_trigger", {{"uuid", "UUID-Other"}})), "deleted");
    EXPECT_TRUE(hotKeys.calls.isEmpty());
    EXPECT_EQ(answerOf(run("delete_trigger", {{"uuid", "UUID-Key"}})), "deleted");
    // No further advance() here, unlike after the update: the hot keys have to be registered again
    // by the time the delete has answered.
    EXPECT_EQ(hotKeys.calls, (QStringList{"unregisterAll", "registerAllHotKeys"}));
    EXPECT_FALSE(context()->hasChanges());
    delegate->storeEngines().hotKeys = nullptr;
}

TEST_F(CommandTableTest, WidgetCommandsPostTheirNotifications)
{
    QList<pvl::Notification> seen;
    QList<pvl::ObserverId> observers;
    // Both names feed one list, so the list also shows the order in which the notifications
    // arrive.
    for (const char* name : {"PVLTriggerTouchBarWidgetFromExternal", "PVLUpdateWidgetContentFromExternal"})
        observers << pvl::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const pvl::Notification& n) { seen << n; });
    EXPECT_EQ(answerOf(run("refresh_widget", {{"uuid", "W1"}})), QVariant());
    EXPECT_EQ(answerOf(run("update_touch_bar_widget", {{"", "W2"}, {"text", "hi"}, {"font_size", 12}})), QVariant());
    advance(0.1);
    // Stops the test here if a notification is missing, because the lines below index into the
    // list.
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].userInfo.value("object"), "W1");
    // The refresh carries the bare uuid, the update a whole map. The direct parameter, sent under
    // an empty key, appears there as "uuid", and the other parameters keep their names.
    const QVariantMap content = seen[1].userInfo.value("object").toMap();
    EXPECT_EQ(content.value("uuid"), "W2");
    EXPECT_EQ(content.value("text"), "hi");
    EXPECT_EQ(content.value("font_size"), 12);
    for (auto id : observers)
        pvl::NotificationCenter::defaultCenter().removeObserver(id);
}

} // namespace
