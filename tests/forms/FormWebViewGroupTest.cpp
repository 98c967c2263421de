// The floating web view's group of the action form and the settings codec it shares with
// the legacy sheet: what a save stores (size and origin strings, optional keys, the one
// "html" file, no orphaned files), the older ":::" form, the tabs and position switches,
// and the shared secret in an in-memory keychain.

#include "ActionFormTestSupport.h"
#include "PvlRefusingKeychain.h"

#include "actions/PVLActionSecrets.h"
#include "actions/PVLFloatingWebViewSettings.h"
#include "model/PVLFile.h"
#include "platform/core/MainThread.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

// Text that is no JSON object gives an empty object here, so a check for a missing key passes on a
// broken save too. Pair such checks with keys that must be present.
QJsonObject storedSettings(const Gesture* row)
{
    return QJsonDocument::fromJson(row->additionalActionString().toUtf8()).object();
}

// The kind goes into the file's "other" field, which is what tells HTML from other attachments.
// The pointer is returned so that a test can look for this very file after a save.
PVLFile* attach(pvl::ObjectContext& store, Gesture* row, const QString& kind, const QByteArray& content)
{
    auto* file = store.insert<PVLFile>();
    file->setOther(kind);
    file->setContent(content);
    row->addFilesObject(file);
    return file;
}

// Counts the files of the whole store, whichever row holds them. A file taken off its row but not
// deleted still counts, which is how orphans show.
int fileRows(pvl::ObjectContext& store)
{
    return store.fetch<PVLFile>(PVLFile::fetchRequest()).size();
}

// Counts the writes that reach the keychain.
class CountingKeychain : public pvl::InMemoryKeychain
{
public:
    // The count goes up before the write is passed on, so it covers attempts whatever their
    // result. The value still lands in memory, where item() finds it.
    void writeGenericPassword(const QString& service, const QString& account, const QString& secret,
                              WriteCallback done) override
    {
        ++writes;
        InMemoryKeychain::writeGenericPassword(service, account, secret, std::move(done));
    }
    int writes = 0;
};

} // namespace

class FormWebViewGroupTest : public ActionFormTest
{
protected:
    // Selecting the row loads its form, and with it the shared secret. Tests that swap the
    // keychain or set the remembered tab must do so before calling this.
    Gesture* webViewRow()
    {
        Gesture* row = addAction(249);
        select(row);
        return row;
    }
};

TEST_F(FormWebViewGroupTest, TheSaveStoresTheSettingsAndExactlyOneHTMLFile)
{
    struct Case
    {
        const char* what;
        PVLFormValues values;
        QJsonObject expected; // keys that must hold these values
        QStringList absent; // keys that must be missing
        QList<QByteArray> html; // the "html" files afterwards
    };
    // The second case types the width with a comma, "12,5", and expects "{12.5, 0.1}" with a
    // point. The third gives no size and expects "{0, 0}". Switches that were not given are stored
    // as false, while the empty optional keys are left out altogether.
    const Case cases[] = {
        {"size, origin and switches",
         {{"webviewWidth", 400},
          {"webviewHeight", 300},
          {"webviewX", 10},
          {"webviewY", 20},
          {"webviewFixedPosition", true},
          {"webviewRelativeTo", 2},
          {"webviewDoNotCache", true},
          {"webviewHTML", "<p>menu</p>"}},
         {{"PVLSize", "{400, 300}"},
          {"PVLFrameOrigin", "{10, 20}"},
          {"PVLUseFixedPosition", true},
          {"PVLRelativeTo", 2},
          {"PVLDoNotCache", true},
          {"PVLShowAboveDesktop", false},
          {"PVLCenterOnOpen", false}},
         {"PVLCustomUserAgent", "PVLSystemBrowserURLPrefix"},
         {"<p>menu</p>"}},
        {"fractions and optional keys typed",
         {{"webviewWidth", "12,5"},
          {"webviewHeight", 0.1},
          {"webviewUserAgent", "Agent/2"},
          {"webviewSystemBrowserPrefix", "http"}},
         {{"PVLSize", "{12.5, 0.1}"}, {"PVLCustomUserAgent", "Agent/2"}, {"PVLSystemBrowserURLPrefix", "http"}},
         {},
         {}},
        {"cleared optional keys are absent",
         {{"webviewUserAgent", ""}, {"webviewSystemBrowserPrefix", PVLFormNullObject()}, {"webviewHTML", ""}},
         {{"PVLSize", "{0, 0}"}},
         {"PVLCustomUserAgent", "PVLSystemBrowserURLPrefix"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new row with two "html" files, so that a save which replaced just the
        // first one would fail.
        Gesture* row = addAction(249);
        attach(*store, row, "html", "<old/>");
        attach(*store, row, "html", "<older/>");
        PVLFile* other = attach(*store, row, "PersistentSavedFile", "kept");
        const int before = fileRows(*store);
        // The cases are const, so the fields they share are added to a copy.
        PVLFormValues values = c.values;
        values.insert("SelectedAction", 249);
        values.insert("webviewURL", "~/menu.html");
        values.insert("webviewName", "Menu");
        // Called directly on the row, without the form service, so the given values are all the
        // save has to go by.
        PVLFormDefaultAction::generalActionSaveWithFormValues(values, row);

        EXPECT_EQ(row->action(), 249);
        EXPECT_EQ(row->launchPath(), "~/menu.html");
        EXPECT_EQ(row->additionalString(), "Menu");
        const QJsonObject stored = storedSettings(row);
        // A missing key reads as an undefined value, which does not equal false. An expected false
        // therefore proves that the key was written.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(stored.value(it.key()), it.value()) << it.key().toStdString();
        for (const QString& key : c.absent)
            EXPECT_FALSE(stored.contains(key)) << key.toStdString();
        QList<QByteArray> html;
        for (PVLFile* f : row->files())
            if (f->other() == "html")
                html << f->content();
        EXPECT_EQ(html, c.html);
        // The other attachment stays; the replaced files are gone from the store.
        EXPECT_TRUE(row->files().contains(other));
        // Rows of earlier cases stay in the store, so the count is relative. In the first case two
        // old files go and one comes, leaving before - 1; in the others nothing replaces the two.
        EXPECT_EQ(fileRows(*store), before - 2 + c.html.size());
    }
}

TEST_F(FormWebViewGroupTest, TheOlderFormIsReadAndNeverWritten)
{
    // A null size or buttons text means that the row's field is left unset, which differs from
    // setting it to an empty string.
    struct Case
    {
        const char* settings;
        const char* size;
        const char* buttons;
        QString name;
        bool outsideClick;
        bool doNotCache;
        double width;
    };
    // The parts are the outside click flag, the name and the cache flag, and missing ones take
    // defaults: "YES:::Menu" gives true, "Menu", false. Four parts give no name at all. A size
    // that can't be read, such as "junk", gives width 0.
    const Case cases[] = {
        {"1", "{300, 200}", "1", "", true, false, 300},
        {"YES:::Menu", "{300, 200}", "0", "Menu", true, false, 300},
        {"true:::Menu:::1", "junk", "YES", "Menu", true, true, 0},
        {"0:::Menu:::no", nullptr, "true", "Menu", false, false, 0},
        {"no:::a:::b:::c", "{1, 2}", nullptr, "", false, false, 1},
        {"[1, 2]", nullptr, nullptr, "", false, false, 0}, // JSON, but no object
        {"\"text\"", nullptr, nullptr, "", false, false, 0}, // likewise
        {"", "{5, 6}", "1", "", false, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        Gesture* row = addAction(249);
        row->setAdditionalActionString(c.settings);
        if (c.size)
            row->setAdditionalString(c.size);
        if (c.buttons)
            row->setAdditionalInteger(c.buttons);
        const PVLFloatingWebViewSettings s = PVLFloatingWebViewSettings::fromRow(row);
        EXPECT_FALSE(s.currentFormat);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.closeOnOutsideClick, c.outsideClick);
        EXPECT_EQ(s.doNotCache, c.doNotCache);
        EXPECT_EQ(s.width, c.width);
        // The null check comes first, so flagText is never handed an unset text; unset buttons
        // count as off.
        EXPECT_EQ(s.showWindowButtons, c.buttons && PVLFloatingWebViewSettings::flagText(c.buttons));
        // A save writes the current form.
        s.writeIntoRow(row, false);
        EXPECT_TRUE(QJsonDocument::fromJson(row->additionalActionString().toUtf8()).isObject());
        // The older form keeps the size in this field and the current one keeps the name there.
        // For the second case the save turns "{300, 200}" into "Menu".
        EXPECT_EQ(row->additionalString(), c.name);
    }
    // A leading space, a sign and zeros don't decide the flag: " +007" is on because of the 7,
    // while "000" has no other digit and is off.
    for (const auto& [text, on] : std::initializer_list<std::pair<const char*, bool>>{{"1", true},
                                                                                      {"YES", true},
                                                                                      {"true", true},
                                                                                      {" +007", true},
                                                                                      {"y", true},
                                                                                      {"0", false},
                                                                                      {"no", false},
                                                                                      {"", false},
                                                                                      {"000", false},
                                                                                      {"false", false}})
        EXPECT_EQ(PVLFloatingWebViewSettings::flagText(text), on) << text;
}

TEST_F(FormWebViewGroupTest, HTMLThatIsNoUTF8IsNotShownAndNotThrownAway)
{
    Gesture* row = addAction(249);
    // Settings in the current form make the row's additional string a name and not a size. They
    // are set before the selection because that is when the form reads the row.
    row->setAdditionalActionString(R"({"PVLSize":"{1, 1}"})");
    // Six bytes that can't be decoded: 0xff and 0xfe never occur in UTF-8, and 0xc3 at the end
    // lacks its second byte.
    attach(*store, row, "html", QByteArray("\xff\xfe<b>\xc3", 6));
    select(row);
    // The key is absent and does not hold a damaged decoding, so saving the new name has no lossy
    // text to write over the file.
    EXPECT_FALSE(service->currentFormValues().contains("webviewHTML"));
    change("webviewName", "Renamed");
    ASSERT_TRUE(service->save());
    ASSERT_EQ(row->files().size(), 1);
    EXPECT_EQ(row->files().first()->content(), QByteArray("\xff\xfe<b>\xc3", 6));
    EXPECT_EQ(row->additionalString(), "Renamed");
    // Typed HTML replaces it.
    change("webviewHTML", "<p>new</p>");
    ASSERT_TRUE(service->save());
    ASSERT_EQ(row->files().size(), 1);
    EXPECT_EQ(row->files().first()->content(), "<p>new</p>");
}

TEST_F(FormWebViewGroupTest, TabsAndPositionSwitches)
{
    Gesture* row = webViewRow();
    // Compares the whole list, so order counts as well, and a field of another tab showing up here
    // fails.
    EXPECT_EQ(visible(), (QVariantList{"webviewName", "SelectedWebViewTab", "webviewURL", "webviewHTML"}));
    change("SelectedWebViewTab", 1);
    EXPECT_TRUE(visible().contains("webviewWidth"));
    EXPECT_FALSE(visible().contains("webviewURL"));
    EXPECT_TRUE(service->formItemWithID("webviewX")->isDisabledBlock(service->currentFormValues(), row));
    EXPECT_FALSE(
        service->formItemWithID("webviewCenterOnMouseMonitor")->isDisabledBlock(service->currentFormValues(), row));
    // "Specify position:" saves at once and swaps what is enabled.
    change("webviewFixedPosition", true);
    // Read straight from the row with no save() in between, which is what proves that the switch
    // stores itself.
    EXPECT_TRUE(storedSettings(row).value("PVLUseFixedPosition").toBool());
    EXPECT_FALSE(service->formItemWithID("webviewX")->isDisabledBlock(service->currentFormValues(), row));
    EXPECT_TRUE(
        service->formItemWithID("webviewCenterOnMouseMonitor")->isDisabledBlock(service->currentFormValues(), row));

    // The tab is remembered: another web view action opens on it.
    select(webViewRow());
    EXPECT_EQ(value("SelectedWebViewTab"), 1);
    EXPECT_TRUE(visible().contains("webviewWidth"));
    change("SelectedWebViewTab", 2);
    EXPECT_TRUE(visible().contains("webviewUserAgent"));
    EXPECT_TRUE(visible().contains("webviewSharedSecret"));
    EXPECT_FALSE(visible().contains("webviewSharedSecretShown"));
    change("webviewRevealSharedSecret", true);
    EXPECT_TRUE(visible().contains("webviewSharedSecretShown"));
    EXPECT_FALSE(visible().contains("webviewSharedSecret"));
}

TEST_F(FormWebViewGroupTest, TheSharedSecretIsMadeWhenMissingAndWrittenOnlyWhenChanged)
{
    CountingKeychain counting;
    pvl::Keychain::setShared(&counting);
    // Set before the row is selected, so that the form opens on the tab with the secret's fields.
    defaults->setObject("SelectedWebViewTab", 2);
    webViewRow();
    const std::optional<QString> made = counting.item("PVLHTMLScriptingSharedSecret", "Pivolan");
    ASSERT_TRUE(made);
    // fromString gives a null UUID for text it can't parse, so this checks the format of the
    // generated secret.
    EXPECT_FALSE(QUuid::fromString(*made).isNull());
    EXPECT_EQ(value("webviewSharedSecret"), *made);
    EXPECT_EQ(value("webviewSharedSecretShown"), *made);
    // The single write is the one that created the secret; filling both fields with it must not
    // count as a change.
    EXPECT_EQ(counting.writes, 1);

    // Saves of other fields write nothing; a changed secret is written once.
    change("webviewUserAgent", "Agent");
    ASSERT_TRUE(service->save());
    EXPECT_EQ(counting.writes, 1);
    change("webviewRevealSharedSecret", true);
    change("webviewSharedSecretShown", "typed secret");
    ASSERT_TRUE(service->save());
    EXPECT_EQ(counting.item("PVLHTMLScriptingSharedSecret", "Pivolan"), "typed secret");
    EXPECT_EQ(counting.writes, 2);

    // An emptied secret is refused and said so; the stored one stays.
    change("webviewSharedSecret", "");
    // The save as a whole succeeds although the secret is refused. The message is looked for after
    // the event loop has run.
    ASSERT_TRUE(service->save());
    advance(0);
    EXPECT_EQ(counting.item("PVLHTMLScriptingSharedSecret", "Pivolan"), "typed secret");
    EXPECT_FALSE(value("webviewSecretStatus").toString().isEmpty());
    EXPECT_TRUE(visible().contains("webviewSecretStatus"));
    // The shared pointer refers to a local object, so the fixture's keychain goes back before that
    // object is destroyed.
    pvl::Keychain::setShared(&keychain);
}

TEST_F(FormWebViewGroupTest, AFailedSecretWriteIsShownAndKeptAsAnEdit)
{
    PvlRefusingKeychain refusing;
    // The qualified call goes past any override in the refusing class, so the old secret can be
    // put in place.
    refusing.InMemoryKeychain::writeGenericPassword("PVLHTMLScriptingSharedSecret", "Pivolan", "old");
    pvl::Keychain::setShared(&refusing);
    defaults->setObject("SelectedWebViewTab", 2);
    webViewRow();
    EXPECT_EQ(value("webviewSharedSecret"), "old");
    change("webviewSharedSecret", "new one");
    service->save();
    advance(0);
    EXPECT_FALSE(value("webviewSecretStatus").toString().isEmpty());
    // The typed text stays among the changed values, so it isn't lost and can be saved again.
    EXPECT_EQ(service->changedFormValues().value("webviewSharedSecret"), "new one");
    EXPECT_EQ(refusing.item("PVLHTMLScriptingSharedSecret", "Pivolan"), "old");
    pvl::Keychain::setShared(&keychain);
}

TEST_F(FormWebViewGroupTest, OverlappingLoadsMakeOneSecret)
{
    // A keychain that answers later, as the desktop's does.
    class LateKeychain : public CountingKeychain
    {
    public:
        void readGenericPassword(const QString& service, const QString& account, ReadCallback done) override
        {
            // The value is read at the call but delivered later. All three loads below start
            // before a secret exists, so if each acted alone, each would find nothing and make its
            // own.
            const std::optional<QString> stored = item(service, account);
            pvl::MainThread::post([done, stored] { done(stored); });
        }
    };
    LateKeychain late;
    pvl::Keychain::setShared(&late);
    QStringList answers;
    for (int i = 0; i < 3; ++i)
        PVLHTMLScriptingSecret::loadOrCreate(
            [&answers](const PVLHTMLScriptingSecret::Loaded& l) { answers << l.secret; });
    // Nothing may be answered yet; otherwise the loads would run one after another and not
    // overlap.
    EXPECT_TRUE(answers.isEmpty());
    advance(0);
    ASSERT_EQ(answers.size(), 3);
    // Three matches for the first answer mean that every caller got the same secret.
    EXPECT_EQ(answers.count(answers.first()), 3);
    EXPECT_EQ(late.writes, 1);
    EXPECT_EQ(late.item("PVLHTMLScriptingSharedSecret", "Pivolan"), answers.first());
    pvl::Keychain::setShared(&keychain);
}
