// The action form's save and its groups of the actions that send keys or pick menu items:
// the general save (selection, binding, key character), the file button value, the
// keyboard-shortcut group (-1), "Send Shortcut to Specific App" (128) with its
// application chooser on the simulated desktop, and the menu-item group (124).

#include "ActionFormTestSupport.h"

#include "actions/PVLKeyNames.h"
#include "model/PVLData.h"
#include "platform/plist/PropertyList.h"
#include "preferences/forms/PVLFormButton.h"

#include <QDir>
#include <QImage>
#include <QUrl>

namespace {

// Asks PVLKeyNames for the expected character instead of spelling it out, so the cases state which
// key code must be taken from a binding, not which character that code yields.
QString keyChar(int keyCode)
{
    return PVLKeyNames::characterForKey(quint16(keyCode));
}

class FormShortcutActionGroupsTest : public ActionFormTest
{
protected:
    // An application bundle whose Info.plist names the identifier; its file URL.
    QString bundleURL(const QString& name, const QString& identifier)
    {
        const QString path = homePath() + "/Apps/" + name;
        QDir().mkpath(path + "/Contents");
        // A non-fatal check, because GoogleTest's ASSERT macros return without a value and cannot
        // be used in a function that returns a QString.
        EXPECT_TRUE(pvl::PropertyList::writeFile(path + "/Contents/Info.plist",
                                                 QVariantMap{{"CFBundleIdentifier", identifier}}));
        // Fully encoded, so that the tests can compare it as a plain string with what the form
        // stores; a space in the name would appear as %20.
        return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
    // Builds an action 128 row bound to "55,12". A null argument leaves its field unset, while an
    // empty but non-null string would be written, so pass QString() for a row that holds no target
    // yet.
    Gesture* sendToAppRow(const QString& reference, const QString& identifier, const QString& mode = {})
    {
        Gesture* row = addAction(128, "55,12");
        if (!reference.isNull())
            row->setAdditionalString(reference);
        if (!identifier.isNull())
            row->setLaunchPath(identifier);
        if (!mode.isNull())
            row->setAdditionalInteger(mode);
        return row;
    }
};

} // namespace

// Each case stores a row, runs the general save directly on a set of form values and compares
// three fields. A numeric selection becomes the action and resets the binding to "-1"; a selection
// given as text is a binding and leads to action -1.
TEST_F(FormShortcutActionGroupsTest, TheGeneralSaveSetsActionBindingAndKeyCharacter)
{
    struct Case
    {
        const char* what;
        qint64 storedAction;
        QString storedShortcut;
        PVLFormValues values;
        qint64 action;
        QString shortcut;
        std::optional<QString> additionalString; // none: untouched ("kept")
    };
    const std::optional<QString> kept;
    // The character belongs to the code left once the modifiers are removed: "63,59,58,56,55,1"
    // leaves 1, and "63,36" leaves 36. A rest that does not parse, as in "55,x", counts as code 0.
    // Where both values are present, a group binding that differs from the stored "55,0" wins
    // ("58,1"), but one equal to it counts as unedited and gives way to the selection ("56,1").
    const Case cases[] = {
        {"left click on a send-to-app row", 128, "55,12", {{"SelectedAction", 3}}, 3, "-1", kept},
        {"a send-to-app row saved as itself", 128, "55,12", {{"SelectedAction", 128}}, 128, "55,12", keyChar(12)},
        {"a binding picked in the selector", 0, QString(), {{"SelectedAction", "59,55,0"}}, -1, "59,55,0", keyChar(0)},
        {"shift: 56 stripped", 0, QString(), {{"SelectedAction", "56,12"}}, -1, "56,12", keyChar(12)},
        {"one code", 0, QString(), {{"SelectedAction", "7"}}, -1, "7", keyChar(7)},
        {"fn before the key", 0, QString(), {{"SelectedAction", "63,36"}}, -1, "63,36", keyChar(36)},
        {"all modifiers", 0, QString(), {{"SelectedAction", "63,59,58,56,55,1"}}, -1, "63,59,58,56,55,1", keyChar(1)},
        {"a rest that is no key code", 0, QString(), {{"SelectedAction", "55,x"}}, -1, "55,x", keyChar(0)},
        {"the keyboard group's binding wins",
         -1,
         "55,0",
         {{"SelectedAction", "55,0"}, {"shortcutSettings", "58,1"}},
         -1,
         "58,1",
         keyChar(1)},
        {"a pick beats the group's binding loaded unchanged",
         -1,
         "55,0",
         {{"SelectedAction", "56,1"}, {"shortcutSettings", "55,0"}},
         -1,
         "56,1",
         keyChar(1)},
        {"a binding for an application keeps the action",
         -1,
         "55,0",
         {{"SelectedAction", "56,2"}, {"appPath", QVariantMap()}},
         -1,
         "56,2",
         keyChar(2)},
        {"a number clears the binding", -1, "55,0", {{"SelectedAction", 59}}, 59, "-1", kept},
        {"no selection changes nothing", 5, "-1", {}, 5, "-1", kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gesture* row = addAction(c.storedAction, c.storedShortcut);
        // A marker set beforehand tells an untouched field from a cleared one: a case without an
        // expected string falls back to this same "kept" in the comparison below.
        row->setAdditionalString("kept");
        PVLFormValues values = c.values;
        PVLFormDefaultAction::generalActionSaveWithFormValues(values, row);
        EXPECT_EQ(row->action(), c.action);
        EXPECT_EQ(row->shortcut(), c.shortcut);
        EXPECT_EQ(row->additionalString(), c.additionalString.value_or("kept"));
    }
    // Both spellings of "no binding" give no character. QString's comparison treats null and empty
    // as equal, so either result passes here.
    EXPECT_EQ(PVLFormDefaultAction::keyCharacterForBinding("-1"), QString());
    EXPECT_EQ(PVLFormDefaultAction::keyCharacterForBinding(""), QString());
}

TEST_F(FormShortcutActionGroupsTest, TheWebViewStepRunsOnlyForAction249)
{
    QList<qint64> seen;
    // The replaced hook reads the action from the row, not from the values. The rows start with
    // action 0, so seeing 249 also proves that the general save writes the action before it calls
    // this step.
    PVLActionFormParts::shared().floatingWebViewSave = [&seen](PVLFormValues&, pvl::ManagedObject* row) {
        seen << row->valueForKey("action").toLongLong();
    };
    for (qint64 action : {249, 59}) {
        PVLFormValues values{{"SelectedAction", action}};
        PVLFormDefaultAction::generalActionSaveWithFormValues(values, addAction(0));
    }
    EXPECT_EQ(seen, QList<qint64>{249});
}

TEST_F(FormShortcutActionGroupsTest, ButtonValuesOfChosenFiles)
{
    using B = PVLFormButton;
    EXPECT_TRUE(PVLFormDefaultAction::buttonDictForAppPath(QString()).isEmpty());
    // The name is the last path component without its final extension, with the remaining dots
    // turned into underscores: "My.App.app" becomes "My.App", then "My_App". The result keeps the
    // path exactly as it was given.
    const QVariantMap app = PVLFormDefaultAction::buttonDictForAppPath("/Applications/My.App.app");
    EXPECT_EQ(app.value(B::kDisplay), "My_App");
    EXPECT_EQ(app.value(B::kResult), "/Applications/My.App.app");
    // For a URL the trailing slash is skipped when the name is taken, and percent escapes stay as
    // they are, so "My%20Tool.v2.app/" shows "My%20Tool_v2".
    const QVariantMap url = PVLFormDefaultAction::buttonDictForAppPath("file:///opt/My%20Tool.v2.app/");
    EXPECT_EQ(url.value(B::kDisplay), "My%20Tool_v2");
    EXPECT_EQ(url.value(B::kResult), "file:///opt/My%20Tool.v2.app/");

    // A picture shows itself, fitted into 60 x 60 points.
    QImage picture(120, 80, QImage::Format_RGB32);
    // One flat colour survives both the lossless PNG and the scaling, so the thumbnail's middle
    // pixel can be compared exactly.
    picture.fill(Qt::red);
    const QString png = homePath() + "/shot.png";
    ASSERT_TRUE(picture.save(png));
    const QImage thumb = PVLFormDefaultAction::buttonDictForAppPath(png).value(B::kIcon).value<QImage>();
    ASSERT_FALSE(thumb.isNull());
    // The longer side decides the scale: 60/120 is 0.5 and 60/80 is 0.75, so the smaller factor
    // gives 60 x 40 and keeps the proportions.
    EXPECT_EQ(thumb.size(), QSize(60, 40));
    EXPECT_EQ(QColor(thumb.pixel(30, 20)), QColor(Qt::red));
    EXPECT_EQ(PVLFormDefaultAction::buttonDictForAppPath(QUrl::fromLocalFile(png).toString()).value(B::kDisplay),
              "shot");
}

TEST_F(FormShortcutActionGroupsTest, KeyboardShortcutGroupRecordsAndAdaptsToTheLayout)
{
    // "-1" and the empty string both mean that no shortcut is recorded, and in either case the
    // group shows no items at all.
    for (const char* none : {"-1", ""}) {
        select(addAction(-1, none));
        EXPECT_EQ(visible(), QVariantList()) << none;
    }
    Gesture* row = addAction(-1, "55,0");
    // The layout checkbox has no field of its own: launchPath holds "autoAdapt" while it is on and
    // is null while it is off.
    row->setLaunchPath("autoAdapt");
    select(row);
    EXPECT_EQ(value("shortcutSettings"), "55,0");
    EXPECT_EQ(value("autoAdaptLayout"), true);
    // The recorder saves at once; the binding and its character reach the row.
    change("shortcutSettings", "58,1");
    // Read before any call to save(), which is what shows that the recorder's change was written
    // at once.
    EXPECT_EQ(row->shortcut(), "58,1");
    EXPECT_EQ(row->additionalString(), keyChar(1));
    EXPECT_EQ(row->launchPath(), "autoAdapt");
    change("autoAdaptLayout", false);
    ASSERT_TRUE(service->save());
    EXPECT_TRUE(row->launchPath().isNull());
    EXPECT_EQ(row->action(), -1);
}

// The row describes its target in two fields: additionalString holds the file URL and launchPath
// the bundle identifier read from the bundle's Info.plist. With the box on, both hold the marker
// instead, even if an application was chosen as well.
TEST_F(FormShortcutActionGroupsTest, SendToAppSavesTheTargetWhateverTheOrderOfItsItems)
{
    const QString chosen = bundleURL("Editor.app", "org.example.Editor");
    const QString marker = PVLFormDefaultAction::kAppUnderMouseCursor;
    struct Case
    {
        const char* what;
        bool underCursor;
        QVariant app; // invalid: absent; null object: cleared
        QString additionalString;
        QString launchPath;
    };
    const Case cases[] = {
        {"box on, app chosen", true, PVLFormDefaultAction::buttonDictForAppPath(chosen), marker, marker},
        {"box on, no app", true, QVariant(), marker, marker},
        {"box off, app chosen", false, PVLFormDefaultAction::buttonDictForAppPath(chosen), chosen,
         "org.example.Editor"},
        {"box off, app cleared", false, PVLFormNullObject(), QString(), QString()},
        {"box off, no app", false, QVariant(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gesture* row = sendToAppRow(QString(), QString());
        select(row);
        change("sendToAppUnderCursor", c.underCursor);
        // An invalid variant means the chooser is never touched, whereas the null object is a
        // valid value and is sent to the form as an explicit clearing. Both must end with an empty
        // target when the box is off.
        if (c.app.isValid())
            change("appPath", c.app);
        ASSERT_TRUE(service->save());
        EXPECT_EQ(row->action(), 128);
        EXPECT_EQ(row->shortcut(), "55,12");
        EXPECT_EQ(row->additionalString(), c.additionalString);
        EXPECT_EQ(row->launchPath(), c.launchPath);
        // The two items share one save: run in either order they agree.
        for (const char* first : {"appPath", "sendToAppUnderCursor"}) {
            // Both blocks work on the same values and on a row that is already saved, so neither
            // may depend on the other having run first or undo what it wrote.
            PVLFormValues values = service->currentFormValues();
            itemWithID(first)->saveBlock(values, row);
            itemWithID(QString(first) == "appPath" ? "sendToAppUnderCursor" : "appPath")->saveBlock(values, row);
            EXPECT_EQ(row->additionalString(), c.additionalString) << first;
            EXPECT_EQ(row->launchPath(), c.launchPath) << first;
        }
    }
}

TEST_F(FormShortcutActionGroupsTest, SendToAppLoadsShowsAndKeepsWhatTheRowHolds)
{
    // A row of the legacy window: a plain path, whose bundle is not on this machine.
    Gesture* legacy = sendToAppRow("/Applications/Gone.app", "com.example.gone", "2");
    // With no bundle to read, everything shown must come from the row itself: the name "Gone" from
    // the path, the identifier from launchPath and both checkboxes from mode "2".
    select(legacy);
    EXPECT_EQ(value("sendToAppUnderCursor"), false);
    EXPECT_EQ(value("appPath").toMap().value(PVLFormButton::kDisplay), "Gone");
    EXPECT_EQ(value("appBundleIdentifier"), "com.example.gone");
    EXPECT_EQ(value("selectedAppPathDisplay"), "Saved Selected App: /Applications/Gone.app");
    EXPECT_EQ(value("bringToFront"), true);
    EXPECT_EQ(value("switchBack"), true);
    change("shortcut", "55,13"); // re-saved with an edit
    ASSERT_TRUE(service->save());
    EXPECT_EQ(legacy->shortcut(), "55,13");
    // The save must keep the stored identifier when none can be read from the bundle; otherwise
    // editing only the shortcut would lose the target.
    EXPECT_EQ(legacy->launchPath(), "com.example.gone");
    EXPECT_EQ(legacy->additionalString(), "/Applications/Gone.app");
    EXPECT_EQ(legacy->additionalInteger(), "2");

    Gesture* under =
        sendToAppRow(PVLFormDefaultAction::kAppUnderMouseCursor, PVLFormDefaultAction::kAppUnderMouseCursor);
    select(under);
    EXPECT_EQ(value("sendToAppUnderCursor"), true);
    // The marker is not an application, so the chooser gets no value and is disabled while the box
    // is on.
    EXPECT_FALSE(service->currentFormValues().contains("appPath"));
    EXPECT_EQ(value("selectedAppPathDisplay"), "Selected App: App under cursor");
    EXPECT_TRUE(itemWithID("appPath")->isDisabledBlock(service->currentFormValues(), under));
    EXPECT_EQ(value("bringToFront"), false);

    struct Mode
    {
        bool bring, back;
        QString stored;
    };
    // "2" stands for bringing the application to front and switching back, "1" for bringing it to
    // front only. Without the first box nothing is stored, whatever the second says.
    const Mode modes[] = {{true, true, "2"}, {true, false, "1"}, {false, true, QString()}, {false, false, QString()}};
    // All modes are saved to the same row in turn, so the third must clear the "1" left by the
    // second.
    for (const Mode& m : modes) {
        change("bringToFront", m.bring);
        change("switchBack", m.back);
        EXPECT_EQ(itemWithID("switchBack")->isDisabledBlock(service->currentFormValues(), under), !m.bring);
        ASSERT_TRUE(service->save());
        EXPECT_EQ(under->additionalInteger(), m.stored) << m.bring << m.back;
    }
}

TEST_F(FormShortcutActionGroupsTest, SelectAppTakesTheChosenAppAndACancelKeepsIt)
{
    const QString first = bundleURL("First.app", "org.example.First");
    Gesture* row = sendToAppRow(QString(), QString());
    select(row);
    // The answer is queued before the button is pressed, so that it is there when the panel opens.
    // The panel delivers a local path, while the form keeps the file URL.
    desktop.queueOpenPanelResponse({true, {QUrl(first).toLocalFile()}});
    press("appPath");
    advance(0);
    ASSERT_EQ(desktop.openPanelsShown().size(), 1);
    EXPECT_EQ(desktop.openPanelsShown()[0].allowedFileTypes, (QStringList{"desktop", "app"}));
    EXPECT_EQ(value("appPath").toMap().value(PVLFormButton::kResult), first);
    EXPECT_EQ(value("appPath").toMap().value(PVLFormButton::kDisplay), "First");

    // A cancelled panel returns no files; the earlier choice must stay in the form and still be
    // saved afterwards.
    desktop.queueOpenPanelResponse({false, {}});
    press("appPath");
    advance(0);
    EXPECT_EQ(value("appPath").toMap().value(PVLFormButton::kResult), first);
    ASSERT_TRUE(service->save());
    EXPECT_EQ(row->additionalString(), first);
    EXPECT_EQ(row->launchPath(), "org.example.First");
}

TEST_F(FormShortcutActionGroupsTest, MenuItemGroupStoresThePath)
{
    select(addAction(124));
    EXPECT_EQ(visible(), QVariantList{"menubarCommand"});
    // The help text is found by position, as the third child of the group, so reordering the
    // group's items breaks this lookup.
    const PVLFormItemPtr help = itemWithID("menubarCommand")->parentItem()->childItems().at(2);
    EXPECT_TRUE(help->formLabel1.contains(pvl::PVLData::services().runningOnMojave() ? "(2);(2)" : "(1);(2)"));
    EXPECT_TRUE(
        help->formLabel1.endsWith("Additionally you can also use a wildcard * if a menu-item has variable parts."));
    change("menubarCommand", "File;New;Window");
    ASSERT_TRUE(service->save());
    // The menu path is stored in launchPath as typed, with its levels separated by semicolons.
    EXPECT_EQ(service->currentlyEditingGesture()->valueForKey("launchPath"), "File;New;Window");
}
