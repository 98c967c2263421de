// The app and activation-group form in the real configuration column: the global row,
// an app's switches of the master preset (none: all off, one made by the save), an
// additional preset's switches copied to the master, the first master settings in store
// order, a save without master preset, a group's icon and its condition editor.

#include "FormFamilyTestSupport.h"

#include "dispatch/conditions/PVLVariableConditionBuilder.h"
#include "model/AppSpecificSettings.h"
#include "preferences/ConfigDicts/PVLFormConfigApp.h"
#include "preferences/PVLAppListVC.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/forms/PVLFormSheets.h"

#include <QBuffer>
#include <QPushButton>

namespace {

// Match mode that makes an APP an activation group: with it the form puts the condition button and
// autoInvertIcon ahead of the app switches.
constexpr qint64 kActivationGroup = 3;

// A 16 by 16 picture of one colour, encoded as PNG in memory. PNG is lossless, so a test can
// compare a pixel with the colour it passed in.
QByteArray pngOf(QColor colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

// Tests add rows to the live store, let showApp() save and select them, and then read the header,
// rows and values of the column that results.
class FormAppTest : public FormFamilyTest
{
protected:
    pvl::ObjectContext& store() { return *delegate->managedObjectContext(); }
    // Lists the app under the master preset alone, even where a test gives it settings of another
    // preset. The identifier may be empty, as in the group test.
    APP* addApp(const QString& identifier, const QString& name)
    {
        return PvlRows::addApp(store(), identifier, {master}, name);
    }
    // Ties the new settings to the preset and to the app's own list. The order of calls matters to
    // the test with several master settings, which expects the first one to count.
    AppSpecificSettings* addSettings(APP* app, Preset* preset)
    {
        auto* s = store().insert<AppSpecificSettings>();
        s->setBelongsToPreset(preset);
        app->addSpecificAppSettingsObject(s);
        return s;
    }
    // The app selected in the app list, its form shown.
    void showApp(APP* app)
    {
        // The order is fixed: save the rows, have the app list reload, and only then select, since
        // the list must know the app before it can be selected.
        ASSERT_TRUE(store().save());
        center.post(QLatin1String(PVLPreferencesNotifications::kReloadApps));
        advance(0);
        auto* list = dynamic_cast<PVLAppListVC*>(root->appList());
        ASSERT_TRUE(list);
        list->selectApp(app);
        root->windowFormService()->loadConfigurationForCurrentSelection();
        // Covers both waits one after the other, the service's load delay and then the column's
        // rebuild delay; reading earlier could still meet the previous form.
        advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
        ASSERT_EQ(bridge->service().currentlyEditingGesture(), app);
    }
    QList<AppSpecificSettings*> settingsOf(const APP* app) const { return app->specificAppSettings(); }

    // Field ids in the order in which the column shows them. The global test compares the whole
    // order, so a switch added to or moved in the form has to be changed here too.
    const QStringList switches{"DisableSFScrolling", "DisableSFHorizontalScrolling", "DisableWindowSnapping",
                               "DisablePVL",         "DisableClipboardManager",      "ShortcutCompatibility"};
};

TEST_F(FormAppTest, TheGlobalRowIsAllAppsWithTheNetworkIcon)
{
    showApp(global);
    const PVLFormHeader h = header();
    EXPECT_EQ(h.title, "Global\n(App Specific Settings)");
    EXPECT_EQ(h.detailTitle, "Advanced options to override specific PVL functionality for the selected app.");
    EXPECT_FALSE(h.image.isNull());
    EXPECT_FALSE(root->configurationVC()->iconLabel()->pixmap().isNull());
    // Entries with a colon are a cell class and its title, the others are field ids. The whole
    // list is compared, so an extra row fails as well.
    const QStringList expected = QStringList{"PVLFormTitleField:For All Apps:"} + switches +
        QStringList{"PVLFormTitleField:Touch Bar Configuration For:  (All Apps)", "TouchBarBehavior"};
    EXPECT_EQ(shown(), expected);
    // The five Touch Bar behaviours; the bullets are two U+2022 each.
    const QVariantList options = cellFor("TouchBarBehavior")->formItem()->formOptions();
    ASSERT_EQ(options.size(), 5);
    EXPECT_EQ(PVLFormItem::itemFromOption(options[2])->formLabel1,
              QString::fromUtf8("Show Pivolan Touch Bar \xe2\x80\xa2\xe2\x80\xa2 HIDE Control Strip"));
}

TEST_F(FormAppTest, AnAppWithoutSettingsLoadsAllOffAndTheSaveMakesTheMasterOnes)
{
    APP* app = addApp("org.example.editor", "Editor");
    showApp(app);
    // Counted from here because showApp() posts the same notification itself; the count then holds
    // only what the save causes.
    int reloads = 0;
    const auto observer = center.addObserver(QLatin1String(PVLPreferencesNotifications::kReloadApps), nullptr,
                                             [&](const pvl::Notification&) { ++reloads; });
    EXPECT_EQ(header().title, "Editor\n(App Specific Settings)");
    EXPECT_TRUE(shown().contains("PVLFormTitleField:For Editor:"));
    // Compares with false rather than using toBool(), so a switch missing from the values fails:
    // an invalid QVariant does not equal false.
    for (const QString& id : switches)
        EXPECT_EQ(values().value(id), false) << id.toStdString();
    EXPECT_EQ(values().value("TouchBarBehavior"), 0);

    change("DisableWindowSnapping", true);
    change("TouchBarBehavior", 3);
    save();
    // Both changes end up in one settings object, made by the save and tied to the master preset.
    ASSERT_EQ(settingsOf(app).size(), 1);
    AppSpecificSettings* made = settingsOf(app).first();
    EXPECT_EQ(made->belongsToPreset(), master);
    EXPECT_TRUE(made->disableWindowSnapping());
    EXPECT_FALSE(made->disablePVL());
    EXPECT_EQ(made->touchBarMode(), 3);
    // Looked at before the second save, whose own reloads are not checked.
    EXPECT_EQ(reloads, 1);
    // A second save writes the same settings.
    change("DisablePVL", true);
    save();
    EXPECT_EQ(settingsOf(app).size(), 1);
    EXPECT_TRUE(made->disablePVL());
    // The observer's lambda holds a reference to the local counter, so it has to be removed before
    // the test returns.
    center.removeObserver(observer);
}

TEST_F(FormAppTest, AnAdditionalPresetsSettingsAreCopiedIntoTheMasters)
{
    Preset* extra = PvlRows::addPreset(store(), "Extra", 1);
    APP* app = addApp("org.example.editor", "Editor");
    AppSpecificSettings* other = addSettings(app, extra);
    other->setDisableClipboardManager(true);
    other->setTouchBarMode(2);
    showApp(app);
    // The app has no master settings yet, so the form shows those of the extra preset.
    EXPECT_EQ(values().value("DisableClipboardManager"), true);
    EXPECT_EQ(values().value("TouchBarBehavior"), 2);

    // Saved once with nothing changed and once with a change. The checks come after both, so they
    // do not tell which save made the copy.
    save();
    change("DisablePVL", true);
    save();
    AppSpecificSettings* mastered = PVLFormConfigApp::settingsWithActivation(app, 2);
    ASSERT_TRUE(mastered);
    EXPECT_NE(mastered, other);
    // The copied clipboard switch and Touch Bar mode 2 stand beside the newly changed switch, so
    // the copy took over values that were not edited.
    EXPECT_TRUE(mastered->disableClipboardManager());
    EXPECT_TRUE(mastered->disablePVL());
    EXPECT_EQ(mastered->touchBarMode(), 2);
    // The other preset's settings stay as they were.
    EXPECT_FALSE(other->disablePVL());
    EXPECT_EQ(other->belongsToPreset(), extra);
}

TEST_F(FormAppTest, OfSeveralMasterSettingsTheFirstInStoreOrderCounts)
{
    APP* app = addApp("org.example.editor", "Editor");
    AppSpecificSettings* first = addSettings(app, master);
    // The two objects hold opposite values, so the true shown below can only come from the first.
    first->setDisableSFScrolling(true);
    AppSpecificSettings* second = addSettings(app, master);
    second->setDisableSFScrolling(false);
    showApp(app);
    EXPECT_EQ(values().value("DisableSFScrolling"), true);
    change("DisableWindowSnapping", true);
    save();
    // The save has to write to the same object the form was read from.
    EXPECT_TRUE(first->disableWindowSnapping());
    EXPECT_FALSE(second->disableWindowSnapping());
}

TEST_F(FormAppTest, WithoutMasterPresetTheSaveLogsAndMakesNoSettings)
{
    APP* app = addApp("org.example.editor", "Editor");
    showApp(app);
    // Taken away only after the form is loaded, so it is the save that meets the null preset.
    delegate->setMasterPreset(nullptr);
    change("DisablePVL", true);
    save();
    // The app had no settings before, so an empty list shows that the save attached none.
    EXPECT_TRUE(settingsOf(app).isEmpty());
    EXPECT_TRUE(logged().contains("no master preset: the settings of Editor are not saved"));
    delegate->setMasterPreset(master);
}

TEST_F(FormAppTest, AGroupShowsItsRowsItsIconAndOpensItsConditionEditor)
{
    APP* group = addApp("", "Work");
    group->setProcessMatchMode(kActivationGroup);
    // Bytes that cannot be decoded as a picture leave the header image null, and the question
    // mark's name is used instead.
    group->setIconData("not a picture");
    showApp(group);
    EXPECT_TRUE(header().image.isNull());
    EXPECT_EQ(header().imageName, PVLFormConfigApp::kQuestionMark);
    EXPECT_EQ(shown().mid(0, 4),
              (QStringList{"PVLFormTitleField:For Conditional Activation Group Work:",
                           "PVLFormButton:Edit Conditions For Group", "autoInvertIcon", switches.first()}));
    change("autoInvertIcon", true);
    save();
    EXPECT_TRUE(group->autoInvertIcon());

    group->setIconData(pngOf(Qt::blue));
    // Showing another row in between makes the group a new selection, so its form is loaded again
    // with the new icon data.
    showApp(global);
    showApp(group);
    EXPECT_EQ(header().image.pixelColor(4, 4), QColor(Qt::blue));

    // The condition editor opens window-modal for the group; cancelling it reloads the form.
    QPushButton* edit = nullptr;
    // Finds the button by its item's type; with several button rows the last one would be taken.
    for (PVLFormConfigBaseCell* cell : cells())
        if (cell->formItem()->formFieldType == PVLFormTypeButton)
            edit = cell->findChild<QPushButton*>("theButton");
    ASSERT_TRUE(edit);
    edit->click();
    ASSERT_TRUE(bridge->service().currentCWC());
    auto* editor = qobject_cast<PVLVariableConditionBuilder*>(bridge->service().currentCWC()->dialog());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    EXPECT_EQ(editor->parentWidget(), root->window());
    // Opening the editor alone must not mark the form as edited.
    EXPECT_FALSE(edited());
    editor->reject();
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_TRUE(bridge->service().currentCWC()->hasEnded());
}
