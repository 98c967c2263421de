// The JSON templates of new triggers and groups.

#include "PreferencesTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Checks the JSON that the preferences window hands out for new triggers and groups, by parsing it
// and comparing the objects. An ordinary template is an array holding one trigger, while a Touch
// Bar group is a single object with its close button nested inside. The window controller is made
// on first use and dropped before the base fixture comes down. Asking for a template also clears
// some remembered defaults, which the last test covers.
class TemplatesTest : public PreferencesTest
{
protected:
    QJsonDocument templateOf(qint64 cls, qint64 type)
    {
        QJsonParseError error;
        const QJsonDocument doc =
            QJsonDocument::fromJson(root().jsonDataForNewTriggerOfTriggerClass(cls, type), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        return doc;
    }
    // The one trigger of an array template.
    QJsonObject single(qint64 cls, qint64 type)
    {
        const QJsonDocument doc = templateOf(cls, type);
        EXPECT_TRUE(doc.isArray());
        EXPECT_EQ(doc.array().size(), 1);
        // If the array is empty, at(0) gives an undefined value and toObject an empty object, so
        // the caller's comparison fails without a crash.
        return doc.array().at(0).toObject();
    }
    PVLRootPreferencesWC& root()
    {
        // Created on demand, so a test can set defaults first, and then kept for the later calls
        // of the same test.
        if (!m_root)
            m_root = std::make_unique<PVLRootPreferencesWC>();
        return *m_root;
    }
    void TearDown() override
    {
        m_root.reset();
        PreferencesTest::TearDown();
    }

private:
    std::unique_ptr<PVLRootPreferencesWC> m_root;
};

TEST_F(TemplatesTest, EveryClassGetsItsOwnTemplate)
{
    const QJsonObject base{{"PVLPredefinedActionType", -1}, {"PVLEnabled", 1}, {"PVLEnabled2", 1}};
    const auto with = [&](QJsonObject extra) {
        // insert replaces an existing key, so the base values win over any of the same name in
        // extra.
        for (auto it = base.begin(); it != base.end(); ++it)
            extra.insert(it.key(), it.value());
        return extra;
    };
    // Whole objects are compared: a missing or an additional key fails as well as a wrong value,
    // while the order of keys does not matter.
    EXPECT_EQ(single(9, 0),
              with({{"PVLTriggerClass", "PVLTriggerTypeKeyboardShortcut"},
                    {"keycode", -1},
                    {"PVLShortcutKeyCode", -1},
                    {"PVLTriggerOnDown", true}}));
    // A key sequence has no key: the list finds it by its key code of -1.
    EXPECT_EQ(single(13, 0),
              with({{"PVLTriggerClass", "PVLTriggerTypeKeySequence"},
                    {"PVLTriggerType", 624},
                    {"keycode", -1},
                    {"PVLShortcutKeyCode", -1}}));
    // Type 0 asks for the class's own type. Class 12 then writes -1, whereas class 0 writes no
    // type key at all.
    EXPECT_EQ(single(12, 0), with({{"PVLTriggerClass", "PVLTriggerTypeTouchBar"}, {"PVLTriggerType", -1}}));
    EXPECT_EQ(single(0, 0), with({{"PVLTriggerClass", "PVLTriggerTypeMagicMouse"}}));
    // A group of another class carries its name; a positive type replaces the class's.
    EXPECT_EQ(
        single(0, 630),
        with(
            {{"PVLTriggerClass", "PVLTriggerTypeMagicMouse"}, {"PVLTriggerType", 630}, {"PVLGroupName", "New Group"}}));
    // The given 629 takes the place of the -1 above. There is no group name here, as 629 is the
    // type of a single button and 630 that of a group.
    EXPECT_EQ(single(12, 629), with({{"PVLTriggerClass", "PVLTriggerTypeTouchBar"}, {"PVLTriggerType", 629}}));
}

TEST_F(TemplatesTest, ATouchBarGroupIsOneObjectWithItsCloseButton)
{
    const QJsonDocument doc = templateOf(12, 630);
    // The other templates are arrays, so single() would fail on this one.
    ASSERT_TRUE(doc.isObject());
    const QJsonObject group = doc.object();
    EXPECT_EQ(group.value("PVLTriggerType"), 630);
    EXPECT_EQ(group.value("PVLTriggerClass"), "PVLTriggerTypeTouchBar");
    EXPECT_EQ(group.value("PVLPredefinedActionName"), "No Action");
    EXPECT_EQ(group.value("PVLOrder"), 2);
    // Only some of the 13 keys are looked at one by one; the size catches a key that is added or
    // lost. The button's 15 below work the same way.
    EXPECT_EQ(group.size(), 13);
    const QJsonArray children = group.value("PVLAdditionalActions").toArray();
    ASSERT_EQ(children.size(), 1);
    const QJsonObject close = children.at(0).toObject();
    EXPECT_EQ(close.value("PVLTouchBarButtonName"), "Close Group");
    EXPECT_EQ(close.value("PVLTriggerType"), 629);
    EXPECT_EQ(close.value("PVLPredefinedActionType"), 191);
    EXPECT_EQ(close.value("PVLIconData"), "Standard Close Icon");
    EXPECT_EQ(close.size(), 15);
    // The nested configuration is compared as a whole. The colour is a string, so its six decimals
    // have to match character for character.
    EXPECT_EQ(close.value("PVLTriggerConfig").toObject(),
              (QJsonObject{{"PVLTouchBarItemPlacement", 1},
                           {"PVLTBName", "Close Group"},
                           {"PVLTouchBarButtonColor", "0.000000, 0.000000, 0.000000, 255.000000"},
                           {"PVLTouchBarOnlyShowIcon", true},
                           {"PVLTouchBarItemIconHeight", 22},
                           {"PVLTouchBarItemIconWidth", 16}}));
}

TEST_F(TemplatesTest, ATemplateForgetsTheRememberedFormTabs)
{
    // Five keys are set but only four may go: "OtherTab" shows that the defaults are not simply
    // wiped.
    for (const char* key : {"SiriRemoteMainTab", "MainTab", "PVLRemoteRemoteMainTab", "MainTabTouchBar", "OtherTab"})
        defaults->setInteger(key, 2);
    // The returned template is not used; the call is made for its effect on the defaults.
    templateOf(0, 0);
    for (const char* key : {"SiriRemoteMainTab", "MainTab", "PVLRemoteRemoteMainTab", "MainTabTouchBar"})
        EXPECT_FALSE(defaults->hasKey(key)) << key;
    EXPECT_TRUE(defaults->hasKey("OtherTab"));
}

} // namespace
