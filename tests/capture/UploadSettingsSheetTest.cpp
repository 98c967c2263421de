// The upload settings sheet: what it shows when it opens, Save storing only the visible
// tab, the kept password, the refused empty command and the upload kind written at once.

#include "CaptureTest.h"
#include "capture/PVLImageHostConfiguration.h"
#include "capture/PVLScreenshotUploadConfigurator.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

namespace {

class UploadSettingsSheetTest : public CaptureTest
{ };

// Booleans stored as numbers or texts compare as booleans, the rest as text.
QString variantToBoolOrText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "YES" : "NO";
    return v.toString();
}

TEST_F(UploadSettingsSheetTest, OpensWithTheStoredChoicesAndSaveKeepsThem)
{
    defaults->setBool("PVLCopyImgurURLToClipboard", false);
    defaults->setBool("PVLScreenshotOpenImgurInBrowser", true);
    defaults->setString("PVLScreenshotUploadCommand", "up {filepath}");
    defaults->setString("PVLScreenshotCustomClipboardURL", "https://u.example/{filename}");
    defaults->setBool("PVLCopyScreenshotToClipboard", true);
    defaults->setBool("PVLIMGURDefault", false);
    PVLScreenshotUploadConfigurator sheet;
    EXPECT_FALSE(sheet.clipImgurLink()->isChecked());
    EXPECT_TRUE(sheet.openImgurInBrowser()->isChecked());
    EXPECT_EQ(sheet.terminalCommandField()->text(), "up {filepath}");
    EXPECT_EQ(sheet.customClipboardURLField()->text(), "https://u.example/{filename}");
    EXPECT_TRUE(sheet.addToClipboard()->isChecked());
    EXPECT_FALSE(sheet.openCustomURL()->isChecked());
    EXPECT_TRUE(sheet.terminalCommandDefaultButton()->isChecked());
    EXPECT_TRUE(sheet.passwordField()->text().isEmpty());

    // Save on either tab without a change stores what was there.
    const QVariantMap before = defaults->persistentDomain();
    sheet.showWindow();
    sheet.save();
    EXPECT_FALSE(sheet.isVisible());
    sheet.selectTerminalTab();
    sheet.save();
    EXPECT_EQ(defaults->persistentDomain().value("PVLCopyImgurURLToClipboard"), QVariant(false));
    for (const QString& key : before.keys())
        EXPECT_EQ(variantToBoolOrText(defaults->objectForKey(key)), variantToBoolOrText(before.value(key)))
            << key.toStdString();
}

TEST_F(UploadSettingsSheetTest, EachTabSavesOnlyItsOwnSettings)
{
    keychain.writeGenericPassword("PVLScreenshotUploadTerminalPassword", "Pivolan", "earlier");
    PVLScreenshotUploadConfigurator sheet;
    // Image-host tab: the command fields' edits are not stored.
    sheet.tabView()->setCurrentIndex(0);
    sheet.clipImgurLink()->setChecked(false);
    sheet.openImgurInBrowser()->setChecked(false);
    sheet.terminalCommandField()->setText("not stored");
    sheet.addToClipboard()->setChecked(true);
    sheet.save();
    EXPECT_FALSE(defaults->boolForKey("PVLCopyImgurURLToClipboard"));
    EXPECT_FALSE(defaults->boolForKey("PVLScreenshotOpenImgurInBrowser"));
    EXPECT_FALSE(defaults->hasKey("PVLScreenshotUploadCommand"));
    EXPECT_FALSE(defaults->hasKey("PVLCopyScreenshotToClipboard"));

    // Command tab: an empty command is refused, nothing stored, the window stays.
    sheet.showWindow();
    sheet.selectTerminalTab();
    sheet.clipImgurLink()->setChecked(true);
    sheet.terminalCommandField()->clear();
    sheet.save();
    EXPECT_EQ(alertTitles(), QStringList{"Enter Command"});
    EXPECT_EQ(desktop.alertsShown().first().informativeText, "You need to enter a terminal command before saving");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(defaults->hasKey("PVLScreenshotCustomClipboardURL"));

    // With a command: the command settings are stored, an empty password keeps the old
    // one, the image-host checkboxes' edits are not stored.
    sheet.terminalCommandField()->setText("up {filepath}");
    sheet.customClipboardURLField()->setText("{link}");
    sheet.openCustomURL()->setChecked(true);
    sheet.save();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(defaults->stringForKey("PVLScreenshotUploadCommand"), "up {filepath}");
    EXPECT_EQ(defaults->stringForKey("PVLScreenshotCustomClipboardURL"), "{link}");
    EXPECT_TRUE(defaults->boolForKey("PVLCopyScreenshotToClipboard"));
    EXPECT_TRUE(defaults->boolForKey("PVLScreenshotOpenInBrowser"));
    EXPECT_FALSE(defaults->boolForKey("PVLCopyImgurURLToClipboard"));
    EXPECT_EQ(item("PVLScreenshotUploadTerminalPassword"), std::optional<QString>("earlier"));

    // A typed password replaces it and is not kept in the field.
    sheet.passwordField()->setText("new secret");
    sheet.save();
    EXPECT_EQ(item("PVLScreenshotUploadTerminalPassword"), std::optional<QString>("new secret"));
    EXPECT_TRUE(sheet.passwordField()->text().isEmpty());
}

// The image host takes the user's own client id from the sheet's field; without one
// (and none in the build) it is not configured.
TEST_F(UploadSettingsSheetTest, TheImageHostTakesTheUsersOwnClientId)
{
    PVLImageHostConfiguration::setCurrent(std::nullopt);
    ASSERT_TRUE(PVLImageHostConfiguration::current().clientId.isEmpty()) << "no client id in this build";
    PVLScreenshotUploadConfigurator sheet;
    EXPECT_TRUE(sheet.clientIdField()->text().isEmpty());
    sheet.clientIdField()->setText("  my-own-id ");
    sheet.selectTerminalTab();
    sheet.terminalCommandField()->setText("up {filepath}");
    sheet.save();
    EXPECT_FALSE(defaults->hasKey(PVLImageHostConfiguration::kUserClientIdKey)) << "saved with its own tab only";
    sheet.tabView()->setCurrentIndex(0);
    sheet.save();
    EXPECT_EQ(defaults->stringForKey(PVLImageHostConfiguration::kUserClientIdKey), "my-own-id");
    EXPECT_EQ(PVLImageHostConfiguration::current().clientId, "my-own-id");
    PVLScreenshotUploadConfigurator again;
    EXPECT_EQ(again.clientIdField()->text(), "my-own-id");
}

TEST_F(UploadSettingsSheetTest, UploadKindIsWrittenAtOnce)
{
    PVLScreenshotUploadConfigurator sheet;
    // The command is the default: no image-host client id ships with the program.
    EXPECT_TRUE(sheet.terminalCommandDefaultButton()->isChecked());
    sheet.imgurDefaultButton()->click();
    sheet.terminalCommandDefaultButton()->click();
    EXPECT_FALSE(defaults->boolForKey("PVLIMGURDefault"));
    EXPECT_TRUE(defaults->boolForKey("PVLTerminalCommandDefault"));
    sheet.close();
    EXPECT_FALSE(defaults->boolForKey("PVLIMGURDefault"));
    sheet.imgurDefaultButton()->click();
    EXPECT_TRUE(defaults->boolForKey("PVLIMGURDefault"));
    EXPECT_FALSE(defaults->boolForKey("PVLTerminalCommandDefault"));
}

} // namespace
