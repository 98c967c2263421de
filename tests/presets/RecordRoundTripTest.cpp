// Records written, read into an empty store and written again give the same text; what
// the writer skipped or the reader dropped in older versions survives.

#include "RecordFixtures.h"

namespace {

class RecordRoundTripTest : public RecordTest
{ };

TEST_F(RecordRoundTripTest, WriteReadWriteGivesTheSameText)
{
    for (const RecordFixtures::Case& c : RecordFixtures::cases()) {
        if (!c.sameTextAfterRoundTrip)
            continue;
        SCOPED_TRACE(c.name);
        const QByteArray first = write(c.build(*source));
        Gesture* copy = read(*target, first);
        ASSERT_TRUE(copy);
        EXPECT_EQ(write(copy).toStdString(), first.toStdString());
        EXPECT_FALSE(importer->didReimportExistingUUIDS());
    }
    // The copies are sound store rows.
    EXPECT_TRUE(target->save());
}

// Values that older writers skipped or older readers dropped, one per row: the stored
// value after the round trip.
TEST_F(RecordRoundTripTest, ValuesThatUsedToBeLost)
{
    using namespace RecordFixtures;
    const auto fromCase = [](const char* name) {
        for (const Case& c : cases())
            if (QLatin1String(c.name) == QLatin1String(name))
                return c.build;
        return std::function<Gesture*(RecordStore&)>();
    };
    Gesture* keySequence = read(*target, write(fromCase("key_sequence")(*source)));
    ASSERT_TRUE(keySequence && keySequence->keySequence());
    const QList<Key*> mixed = keySequence->keySequence()->mixedKeys();
    ASSERT_EQ(mixed.size(), 2);
    EXPECT_EQ(mixed[0]->codeNumber(), 0); // key code 0 is a real key
    EXPECT_EQ(mixed[0]->timeNumber(), 0.5); // times below one second are real times
    EXPECT_EQ(keySequence->keySequence()->upKeys().value(0)->timeNumber(), 0.0);

    Gesture* keyboard = read(*target, write(fromCase("keyboard_shortcut")(*source)));
    ASSERT_TRUE(keyboard);
    EXPECT_EQ(keyboard->modifierKeysAlternateNumber(), 40); // keyboard type
    ASSERT_TRUE(keyboard->trait());
    EXPECT_EQ(keyboard->trait()->number2Number(), 2); // shortcut scope
    QList<Gesture*> actions = keyboard->children();
    std::sort(actions.begin(), actions.end(), [](Gesture* a, Gesture* b) { return a->order() < b->order(); });
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->launchPath(), "autoAdapt");
    EXPECT_EQ(actions[1]->launchPath(), "under cursor"); // a shortcut action of its own

    Gesture* button = read(*target, write(fromCase("touch_bar_button")(*source)));
    ASSERT_TRUE(button && button->trait());
    const QJsonObject settings = QJsonDocument::fromJson(button->trait()->bezierPath()).object();
    for (const char* key : {"PVLTBAppSwitcherHideActiveApp", "PVLTouchBarShellScriptConfig", "PVLTouchBarFavoriteEmoji",
                            "PVLTouchBarHideRecentlyUsedEmoji"})
        EXPECT_TRUE(settings.contains(key)) << key;
    EXPECT_EQ(button->icondata(), PVLImageHelpers::standardCloseImageData());

    Gesture* widget = read(*target, write(fromCase("touch_bar_button_widget")(*source)));
    ASSERT_TRUE(widget);
    EXPECT_EQ(widget->desc(), "Widget label");

    Gesture* date = read(*target, write(fromCase("touch_bar_date_widget")(*source)));
    ASSERT_TRUE(date && date->trait());
    EXPECT_EQ(
        QJsonDocument::fromJson(date->trait()->bezierPath()).object().value("PVLTouchBarDateWidgetTimeZone").toDouble(),
        1002.0);

    Gesture* parameters = read(*target, write(fromCase("action_parameters")(*source)));
    ASSERT_TRUE(parameters);
    bool sawLayout = false;
    for (Gesture* a : parameters->children()) {
        if (a->action() == 268) {
            sawLayout = true;
            EXPECT_EQ(a->launchPath(), "Desk");
            EXPECT_EQ(a->additionalActionString(), "{\"windows\":[]}");
        }
        if (a->action() == 255) {
            EXPECT_EQ(a->additionalActionString(), "3");
        }
    }
    EXPECT_TRUE(sawLayout);
}

// Script widgets and sliders keep their script type: JavaScript stays JavaScript. The
// record carries it where readers take it from (the record's top level) and, as before,
// among the item settings.
TEST_F(RecordRoundTripTest, ScriptWidgetsKeepTheirScriptType)
{
    const struct
    {
        qint64 type;
        QJsonValue scriptType;
    } rows[] = {{639, 1}, {638, 1}, {639, 0}, {638, true}};
    int id = 700;
    for (const auto& row : rows) {
        SCOPED_TRACE(QStringLiteral("widget %1, script type %2").arg(row.type).arg(row.scriptType.toVariant().toString()).toStdString());
        Gesture* widget = RecordFixtures::trigger(*source, 12, row.type, ++id);
        RecordFixtures::setItemSettings(*source, widget,
                                        {{"PVLTouchBarAppleScriptString", "return 1 + 1"}, {"PVLScriptType", row.scriptType}});
        const QByteArray text = write(widget);
        const QJsonObject record = QJsonDocument::fromJson(text).object();
        EXPECT_EQ(record.value("PVLScriptType"), row.scriptType);
        EXPECT_EQ(record.value("PVLTriggerConfig").toObject().value("PVLScriptType"), row.scriptType);
        Gesture* copy = read(*target, text);
        ASSERT_TRUE(copy && copy->trait());
        const QJsonObject settings = QJsonDocument::fromJson(copy->trait()->bezierPath()).object();
        EXPECT_EQ(settings.value("PVLScriptType"), row.scriptType);
        EXPECT_EQ(settings.value("PVLTouchBarAppleScriptString").toString(), "return 1 + 1");
    }
}

} // namespace
