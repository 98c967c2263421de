// The clipboard manager on the virtual clock: which copies its poll records, where it
// places its window, the keys and pauses of its paste sequence and the forwarding of
// scripted pastes.

#include "ClipboardManagerTestSupport.h"

#include "clipboard/PVLClipboardItem.h"
#include "clipboard/PVLPasteShortcut.h"
#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>

namespace {

using pvl::Pasteboard;
using F = ClipboardManagerFixture;

class ClipboardManagerTest : public ClipboardManagerFixture
{ };

// Frames as the offscreen platform gives them back: within its two points of decoration.
bool near(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 && a.size() == b.size();
}

// One poll cycle of the timer.
constexpr double kTick = PVLClipboardManager::kPollInterval;

struct RuleCase
{
    const char* name;
    // Steps against a manager whose store is open and whose first poll has run over an
    // empty pasteboard.
    std::function<void(F&)> steps;
    QStringList recorded; // newest first
};

pvl::PasteboardItems marked(const QString& text, const char* type, const QByteArray& value)
{
    return {pvl::PasteboardItem{{Pasteboard::kPlainText, text.toUtf8()}, {type, value}}};
}

TEST_F(ClipboardManagerTest, ThePollRecordsCopiesByItsRules)
{
    const RuleCase cases[] = {
        {"a copy is recorded at the next tick, with the frontmost app",
         [](F& f) {
             f.copyText("one");
             f.advance(kTick);
         },
         {"one"}},
        {"the same content copied twice gives two clips",
         [](F& f) {
             f.copyText("same");
             f.advance(kTick);
             f.copyText("same");
             f.advance(kTick);
         },
         {"same", "same"}},
        {"no tick while a menu is open; the copy is recorded once it closes",
         [](F& f) {
             f.menuOpen = true;
             f.copyText("during menu");
             f.advance(kTick * 3);
             EXPECT_TRUE(f.recorded().isEmpty());
             f.menuOpen = false;
             f.advance(kTick);
         },
         {"during menu"}},
        {"nothing is recorded while the configuration does not use the manager",
         [](F& f) {
             f.used = false;
             f.copyText("unused");
             f.advance(kTick);
             f.used = true;
             f.advance(kTick);
         },
         {"unused"}},
        {"a copy made while the program is disabled is recorded once it is enabled",
         [](F& f) {
             f.disabled = true;
             f.copyText("while disabled");
             f.advance(kTick * 2);
             EXPECT_TRUE(f.recorded().isEmpty());
             f.disabled = false;
             f.advance(kTick);
         },
         {"while disabled"}},
        {"a copy made in an app with the manager switched off is never recorded",
         [](F& f) {
             f.offForApp = true;
             f.copyText("secret app");
             f.advance(kTick);
             f.offForApp = false;
             f.frontmost = "org.example.other";
             f.advance(kTick * 2);
         },
         {}},
        {"a copy made in an app with the manager switched off stays out when the user leaves the app at once",
         [](F& f) {
             f.offForApp = true;
             f.copyText("password");
             // The desktop tells of the copy on the next turn of the event loop; the
             // user is in another app before the next tick.
             f.advance(0);
             f.offForApp = false;
             f.frontmost = "org.example.browser";
             f.advance(kTick * 2);
             f.copyText("a later copy");
             f.advance(kTick);
         },
         {"a later copy"}},
        {"what an app with the manager switched off left on the clipboard stays out after a restart",
         [](F& f) {
             f.offForApp = true;
             f.copyText("left behind");
             f.advance(kTick);
             f.offForApp = false;
             f.frontmost = "org.example.terminal";
             f.manager.reset();
             f.makeManager();
             f.advance(kTick * 2);
             f.copyText("after the restart");
             f.advance(kTick);
         },
         {"after the restart"}},
        {"a concealed copy is skipped",
         [](F& f) {
             f.copy(marked("password", Pasteboard::kConcealedType, ""));
             f.advance(kTick);
         },
         {}},
        {"a concealed copy is recorded when the user asks for concealed types",
         [](F& f) {
             f.defaults->setBool(PVLClipboardManager::kRecordConcealedTypesKey, true);
             f.copy(marked("password", Pasteboard::kConcealedType, ""));
             f.advance(kTick);
         },
         {"password"}},
        {"generated and sourced copies are skipped",
         [](F& f) {
             f.copy(marked("generated", Pasteboard::kAutoGeneratedType, ""));
             f.advance(kTick);
             f.copy(marked("sourced", Pasteboard::kSourceType, "org.example.tool"));
             f.advance(kTick);
         },
         {}},
        {"a password manager's secret hint counts as concealed, as does one whose value never came; another "
         "hint does not",
         [](F& f) {
             f.copy(F::only(PVLClipboardManager::kPasswordManagerHintType, "secret"));
             f.advance(kTick);
             f.copy(marked("unread", PVLClipboardManager::kPasswordManagerHintType, ""));
             f.advance(kTick);
             f.copy(marked("visible", PVLClipboardManager::kPasswordManagerHintType, "public"));
             f.advance(kTick);
         },
         {"visible"}},
        {"a concealed copy in a filtered Microsoft app stays skipped",
         [](F& f) {
             f.frontmost = "com.microsoft.Word";
             pvl::Pasteboard::setFrontmostAppSource([&f] { return f.frontmost; });
             pvl::PasteboardItems items = marked("x", Pasteboard::kConcealedType, "");
             items[0].setDataForType("word text", Pasteboard::kHTML);
             f.copy(items);
             f.advance(kTick);
             pvl::Pasteboard::setFrontmostAppSource({});
         },
         {}},
        {"the program's own restore is never recorded, whatever the concealed setting",
         [](F& f) {
             f.defaults->setBool(PVLClipboardManager::kRecordConcealedTypesKey, true);
             pvl::PasteboardItems items = F::text("put back");
             f.pasteboard.restoreTransient(items);
             f.advance(kTick);
         },
         {}},
        {"an empty pasteboard records nothing",
         [](F& f) {
             f.pasteboard.clearContents();
             f.advance(kTick);
             f.copy({pvl::PasteboardItem{}});
             f.advance(kTick);
         },
         {}},
        {"a copy during a pause is recorded after it, if still there",
         [](F& f) {
             f.manager->setRefreshDisabled(true);
             f.copyText("paused");
             f.advance(kTick * 2);
             EXPECT_TRUE(f.recorded().isEmpty());
             f.manager->setRefreshDisabled(false);
             f.advance(kTick);
         },
         {"paused"}},
        {"a paste's own write is not recorded again",
         [](F& f) {
             f.manager->paste(
                 1, 0, [&f] { f.pasteboard.setString("pasted"); }, false, false);
             f.advance(kTick * 2);
         },
         {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        defaults->removeObjectForKey(PVLClipboardManager::kRecordConcealedTypesKey);
        defaults->removeObjectForKey(PVLClipboardManager::kExcludedContentKey);
        used = true, disabled = false, offForApp = false, menuOpen = false;
        frontmost = "org.example.editor";
        manager.reset();
        store.reset();
        pasteboard.clearContents();
        makeManager();
        store->deleteAll();
        manager->checkForPasteboardChanges();
        c.steps(*this);
        EXPECT_EQ(recorded(), c.recorded);
    }
}

TEST_F(ClipboardManagerTest, TheFirstPollRecordsWhatThePasteboardAlreadyHolds)
{
    copyText("before start");
    makeManager();
    advance(kTick);
    ASSERT_EQ(recorded(), QStringList{"before start"});
    EXPECT_EQ(store->lastClippings(1).first()->copiedFrom, "org.example.editor");
    advance(kTick * 3);
    EXPECT_EQ(recorded().size(), 1);
}

TEST_F(ClipboardManagerTest, ACopyOverTheCapIsNotRecordedAndTheLogNamesSizeCapAndApp)
{
    defaults->setInteger(PVLClipboardManager::kMaxClipBytesKey, 1000);
    makeManager();
    copyText(QString(1001, 'x'));
    advance(kTick);
    EXPECT_TRUE(recorded().isEmpty());
    const QStringList lines = logged().filter("not recorded");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("1001") && lines[0].contains("1000") && lines[0].contains("org.example.editor"))
        << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains("xxx"));
    // Its change count was noted: it is not read again.
    advance(kTick * 3);
    EXPECT_EQ(logged().filter("not recorded").size(), 1);
    copyText(QString(1000, 'y'));
    advance(kTick);
    EXPECT_EQ(recorded().size(), 1);
    // The default cap is 32 MiB.
    defaults->removeObjectForKey(PVLClipboardManager::kMaxClipBytesKey);
    EXPECT_EQ(PVLClipboardManager::kDefaultMaxClipBytes, 32 * 1024 * 1024);
}

TEST_F(ClipboardManagerTest, APasteOfThreeItemsPausesAfterEachAndAReturnFollowsAllButTheLast)
{
    makeManager();
    QStringList finished;
    for (int i = 0; i < 3; ++i)
        manager->paste(
            3, 0.2, [this, i] { pasteboard.setString(QString("clip %1").arg(i)); }, i < 2, false,
            [&finished, i] { finished << QString::number(i); });
    advance(5);
    ASSERT_EQ(postedTexts(), (QStringList{"55,9", "36", "55,9", "36", "55,9"}));
    EXPECT_NEAR(posted[0].at, 0.2, 1e-6);
    EXPECT_NEAR(posted[2].at, 0.54, 1e-6);
    EXPECT_NEAR(posted[4].at, 0.88, 1e-6);
    EXPECT_EQ(finished, (QStringList{"0", "1", "2"}));
    EXPECT_EQ(pasteboard.string(), "clip 2");
    EXPECT_TRUE(recorded().isEmpty());

    // One item goes out without a pause; typing types the pasteboard's text; the Return
    // can be switched off.
    posted.clear();
    start = clock.now();
    defaults->setBool(PVLClipboardManager::kDisableNewlinePasteKey, true);
    bool done = false;
    manager->paste(
        1, 0, [this] { pasteboard.setString("typed"); }, true, true, [&done] { done = true; });
    advance(0);
    EXPECT_TRUE(done);
    EXPECT_EQ(postedTexts(), QStringList{"type:typed"});
}

TEST_F(ClipboardManagerTest, WithoutAKeyForVThePasteUsesTheANSIKeyAndLogsOnce)
{
    vKey = 0xFFFF;
    makeManager();
    manager->paste(
        1, 0, [] {}, false, false);
    manager->paste(
        1, 0, [] {}, false, false);
    advance(1);
    EXPECT_EQ(postedTexts(), (QStringList{"55,9", "55,9"}));
    EXPECT_EQ(logged().filter("no key for").size(), 1);
}

TEST_F(ClipboardManagerTest, ThePasteChordFollowsTheApplicationItGoesTo)
{
    // Desktop entries of the test's own data folder: a terminal that only its category
    // tells, and an editor.
    const QString applications = homePath() + "/.local/share/applications";
    ASSERT_TRUE(QDir().mkpath(applications));
    const auto entry = [&](const QString& id, const QString& categories) {
        QFile f(applications + "/" + id + ".desktop");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + id + "\nCategories=" + categories + "\n")
                    .toUtf8());
    };
    entry("com.example.Shell", "System;TerminalEmulator;");
    entry("com.example.Writer", "Office;WordProcessor;");
    // A distribution's own entry of xterm.
    entry("org.example.xterm", "System;TerminalEmulator;");
    {
        QFile f(applications + "/org.example.xterm.desktop");
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("StartupWMClass=XTerm\n");
    }
    defaults->setObject(
        PVLPasteShortcut::kPerAppKey,
        QVariantMap{{"com.example.writer", "Shift+Insert"}, {"Konsole", "Control + V"}, {"org.example.odd", "Alt+V"}});

    struct Case
    {
        QString app;
        quint16 vKey;
        QString binding;
        bool primary; // the clip went into PRIMARY as well
    };
    const Case cases[] = {
        {"org.example.editor", 9, "55,9", false}, // Control+V
        {"Alacritty", 9, "56,55,9", false}, // Control+Shift+V
        {"org.gnome.Terminal", 9, "56,55,9", false},
        {"com.example.Shell", 9, "56,55,9", false}, // by its desktop entry's category
        {"com.example.Shell", 47, "56,55,47", false}, // a layout with "v" elsewhere
        // Terminals of the xterm kind paste PRIMARY with Shift+Insert and have no chord
        // for the CLIPBOARD.
        {"xterm", 9, "56,114", true},
        {"XTerm", 9, "56,114", true}, // the window class of xterm
        {"URxvt", 9, "56,114", true},
        {"org.example.xterm", 9, "56,114", true}, // by the window class its entry names
        {"com.example.Writer", 9, "56,114", true}, // the user's choice: Shift+Insert
        {"konsole", 9, "55,9", false}, // the user's choice overrides the terminal's
        {"org.example.odd", 9, "55,9", false}, // a chord not offered: the default
        {"", 9, "55,9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.app.toStdString());
        vKey = c.vKey;
        frontmost = c.app;
        manager.reset();
        makeManager();
        posted.clear();
        primary.reset();
        manager->paste(
            1, 0, [this] { pasteboard.setString("the clip"); }, false, false);
        advance(1);
        EXPECT_EQ(postedTexts(), QStringList{c.binding});
        EXPECT_EQ(primary.has_value(), c.primary);
        if (primary) {
            EXPECT_EQ(primary->value(0).stringForType(Pasteboard::kPlainText), "the clip");
        }
    }
    EXPECT_FALSE(logged().filter("unknown paste chord \"alt+v\" for org.example.odd").isEmpty());
}

TEST_F(ClipboardManagerTest, APastedStringGoesInWithTheAppsChordAndTheUsersClipboardComesBackUnrecorded)
{
    struct Case
    {
        const char* name;
        QString app;
        int taps; // pasted strings, a tenth of a second apart
        bool copyAfter; // the user copies right after the last paste
        QString binding;
        QString clipboardAfter;
    };
    const Case cases[] = {
        {"an editor", "org.example.editor", 1, false, "55,9", "the user's text"},
        {"a terminal", "Alacritty", 1, false, "56,55,9", "the user's text"},
        {"xterm, through PRIMARY", "xterm", 1, false, "56,114", "the user's text"},
        {"taps before the restore", "org.example.editor", 3, false, "55,9", "the user's text"},
        {"a copy after the paste stays", "org.example.editor", 1, true, "55,9", "copied later"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frontmost = c.app;
        manager.reset();
        makeManager();
        copyText("the user's text");
        manager->checkForPasteboardChanges();
        const QStringList before = recorded();
        ASSERT_EQ(before.value(0), "the user's text");
        posted.clear();
        primary.reset();
        for (int i = 0; i < c.taps; ++i) {
            manager->pasteString(QString::fromUtf8("\U0001F600"));
            advance(0);
            // The string is on the clipboard while the app reads it, marked as ours.
            EXPECT_EQ(pasteboard.string(), QString::fromUtf8("\U0001F600"));
            EXPECT_EQ(pasteboard.stringForType(Pasteboard::kTransientType), "PVL");
            manager->checkForPasteboardChanges();
            advance(0.1);
        }
        EXPECT_EQ(postedTexts(), QStringList(c.taps, c.binding));
        EXPECT_EQ(primary.has_value(), c.binding == "56,114");
        if (c.copyAfter)
            copyText("copied later");
        advance(PVLClipboardManager::kRestoreDelay);
        manager->checkForPasteboardChanges();
        EXPECT_EQ(pasteboard.string(), c.clipboardAfter);
        EXPECT_FALSE(manager->restorePending());
        // Neither the string nor the restore entered the history; a copy of the user did.
        EXPECT_EQ(recorded(), c.copyAfter ? QStringList{"copied later"} + before : before);
    }
}

TEST_F(ClipboardManagerTest, TheWindowIsCentredOnTheChosenScreenAndStaysWhereTheUserLeftIt)
{
    makeManager();
    PVLClipboardManager& m = *manager;
    m.instantiateOverviewVC();
    const QSizeF size = m.clipboardWC()->frame().size();
    const auto expected = [&](const QRectF& screen) {
        return QRectF(QPointF(screen.x() + screen.width() / 2 - size.width() / 2,
                              screen.y() + screen.height() * 0.375 - size.height() / 2),
                      size);
    };
    // 0 the active window's screen, 1 the pointer's, 2 the main one.
    struct Case
    {
        qint64 monitor;
        QRectF screen;
    };
    for (const Case& c : {Case{1, mouseScreen}, Case{0, activeScreen}, Case{2, QRectF(0, 0, 1920, 1080)}}) {
        SCOPED_TRACE(c.monitor);
        defaults->setInteger(PVLClipboardManager::kMonitorKey, c.monitor);
        if (c.monitor == 2) {
            // The same origin as the last show: the window stays where the user moved it.
            m.clipboardWC()->setFrame(QRectF(QPointF(10, 20), size));
            m.showClipboardManagerWindow();
            EXPECT_EQ(m.clipboardWC()->frame(), QRectF(QPointF(10, 20), size));
        } else {
            m.showClipboardManagerWindow();
            EXPECT_TRUE(near(m.clipboardWC()->frame(), expected(c.screen)))
                << m.clipboardWC()->frame().x() << "," << m.clipboardWC()->frame().y();
        }
        EXPECT_EQ(m.previousScreenFrame(), c.screen);
        EXPECT_EQ(m.previousPid(), frontPid);
        m.clipboardWC()->close();
    }
    // Another value keeps the window's own frame as the reference.
    defaults->setInteger(PVLClipboardManager::kMonitorKey, 7);
    m.clipboardWC()->setFrame(QRectF(300, 200, size.width(), size.height()));
    m.showClipboardManagerWindow();
    EXPECT_EQ(m.previousScreenFrame(), QRectF(300, 200, size.width(), size.height()));
}

TEST_F(ClipboardManagerTest, HidingGivesTheFocusBackToTheSavedWindow)
{
    desktop.launchApplication({"org.example.editor", "Editor", frontPid, "/usr/bin/editor"});
    desktop.addWindow({77, frontPid, "notes", QRectF(0, 0, 400, 300)});
    desktop.addWindow({78, 99, "other", QRectF(0, 0, 400, 300)});
    makeManager();
    PVLClipboardManagerNeighbours n = neighbours();
    n.getCurrentlyFocusedWindowForApp = [](const std::optional<pvl::AXElement>& app) -> std::optional<pvl::AXElement> {
        if (!app)
            return std::nullopt;
        return pvl::AXElement{pvl::AXElement::Kind::Window, app->pid, 77};
    };
    manager.reset();
    manager = std::make_unique<PVLClipboardManager>(n, store.get());
    manager->showClipboardManagerWindow();
    desktop.clearAXCalls();
    manager->hideClipboardManagerWindow();
    EXPECT_FALSE(manager->clipboardWindowVisible());
    QStringList raised;
    for (const auto& call : desktop.axCalls())
        if (call.op == "action")
            raised << QString("%1 %2").arg(call.attribute).arg(call.element.id);
    EXPECT_EQ(raised, (QStringList{"AXRaise 77", "AXRaise 77"}));
    EXPECT_EQ(desktop.windowList().first().windowNumber, 77);
}

TEST_F(ClipboardManagerTest, AScriptedPasteWithoutAWindowIsForwardedAfterThreeTenths)
{
    makeManager();
    addClip(text("older"), 20);
    addClip(text("newer"), 10);
    copyText("user content");
    manager->increaseChangeCount();
    manager->pasteItems("2", 6);
    ASSERT_NE(manager->clipboardWC(), nullptr);
    advance(0.29);
    EXPECT_EQ(pasteboard.string(), "user content");
    advance(0.02);
    EXPECT_EQ(pasteboard.string(), "older");
    // Copies are marked as this program's own: not recorded.
    advance(kTick * 2);
    EXPECT_EQ(recorded(), (QStringList{"newer", "older"}));
    // With the window made, a paste goes at once: rows 1 and 3 (none, so nothing is
    // pasted for it).
    manager->pasteItems("1,3", 1);
    advance(1);
    EXPECT_EQ(postedTexts(), (QStringList{"55,9", "36"}));
    EXPECT_EQ(pasteboard.string(), "newer");
}

TEST_F(ClipboardManagerTest, AnInMemoryClipKeepsItsFieldsThroughAnArchiveAndIsStoredAsAClip)
{
    PVLClipboardItem item;
    item.date = QDateTime::fromMSecsSinceEpoch(qint64(clock.now() * 1000), Qt::UTC);
    item.pasteboardItemDump = {
        pvl::PasteboardItem{{Pasteboard::kPlainText, "kept"}, {Pasteboard::kHTML, "<b>kept</b>"}}};
    item.copiedFrom = "org.example.editor";
    item.favorite = true;
    item.modified = true;
    const auto back = PVLClipboardItem::fromArchive(item.archived());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uuid, item.uuid);
    EXPECT_EQ(back->date, item.date);
    EXPECT_EQ(back->pasteboardItemDump, item.pasteboardItemDump);
    EXPECT_EQ(back->copiedFrom, item.copiedFrom);
    EXPECT_TRUE(back->favorite && back->modified);
    EXPECT_EQ(back->stringForItem(), "kept");
    ASSERT_TRUE(back->attributedStringForItem());
    EXPECT_EQ(back->attributedStringForItem()->text, "kept");
    EXPECT_FALSE(PVLClipboardItem::fromArchive("not an archive"));

    const PVLClipboardItem copy = item.copy();
    EXPECT_NE(copy.uuid, item.uuid);
    EXPECT_TRUE(copy.favorite);
    EXPECT_FALSE(copy.modified);

    makeManager();
    manager->addPVLClipboardItemToDumps(item);
    ASSERT_EQ(store->favoriteClippings(5).size(), 1);
    EXPECT_EQ(store->favoriteClippings(5).first()->previewText, "kept");
}

} // namespace
