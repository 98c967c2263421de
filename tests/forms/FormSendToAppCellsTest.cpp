// The send-to-app group of the action form in a real configuration column offscreen:
// its cells built from the description, the chosen application shown on the button,
// the front boxes' disabled state, a new application chosen in the simulated open panel,
// saved with the column's save button and read back from the store.

#include "FormCellHarness.h"

#include "platform/plist/PropertyList.h"
#include "preferences/ConfigDicts/PVLFormDefaultAction.h"
#include "preferences/forms/PVLFormButton.h"

#include <QDir>
#include <QPushButton>
#include <QUrl>

namespace {

class FormSendToAppCellsTest : public FormCellHarness
{
protected:
    QString bundle(const QString& name, const QString& identifier)
    {
        const QString path = homePath() + "/Apps/" + name;
        QDir().mkpath(path + "/Contents");
        EXPECT_TRUE(pvl::PropertyList::writeFile(path + "/Contents/Info.plist",
                                                 QVariantMap{{"CFBundleIdentifier", identifier}}));
        return path;
    }
};

} // namespace

TEST_F(FormSendToAppCellsTest, TheGroupShowsSavesAndReadsBack)
{
    const QString first = QUrl::fromLocalFile(bundle("First.app", "org.example.First")).toString(QUrl::FullyEncoded);
    const QString second = bundle("Second.v2.app", "org.example.Second");
    useForm(&PVLFormDefaultAction::configForTrigger);
    Gesture* g = addStoredTrigger();
    g->setAction(128);
    g->setShortcut("55,12");
    g->setAdditionalString(first);
    g->setLaunchPath("org.example.First");
    selectAndBuild(g);

    QStringList ids;
    for (PVLFormConfigBaseCell* cell : cells())
        if (cell->formItem() && !cell->formItem()->formFieldID.isEmpty())
            ids << cell->formItem()->formFieldID;
    EXPECT_EQ(ids,
              (QStringList{"SelectedAction", "shortcut", "sendToAppUnderCursor", "appPath", "selectedAppPathDisplay",
                           "bringToFront", "switchBack"}));
    auto* app = qobject_cast<PVLFormButton*>(cellFor("appPath"));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->theButton()->text(), "First");
    EXPECT_FALSE(app->disabled());
    EXPECT_TRUE(cellFor("switchBack")->disabled());

    desktop.queueOpenPanelResponse({true, {second}});
    app->theButton()->click();
    advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    app = qobject_cast<PVLFormButton*>(cellFor("appPath"));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->theButton()->text(), "Second_v2");
    change("bringToFront", true);
    advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    EXPECT_FALSE(cellFor("switchBack")->disabled());
    save();

    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
    EXPECT_EQ(g->action(), 128);
    EXPECT_EQ(g->shortcut(), "55,12");
    EXPECT_EQ(g->additionalString(), QUrl::fromLocalFile(second).toString(QUrl::FullyEncoded));
    EXPECT_EQ(g->launchPath(), "org.example.Second");
    EXPECT_EQ(g->additionalInteger(), "1");
}
