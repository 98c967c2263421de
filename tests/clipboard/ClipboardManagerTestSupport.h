#pragma once

// The clipboard manager in a test: a store on the virtual clock, a pasteboard in memory,
// a context tracker and a window layer of plain fields, and the keys it posts recorded
// with the time they went out.

#include "ClipboardTestSupport.h"
#include "PvlPrinters.h"

#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "clipboard/PVLClipListModel.h"
#include "clipboard/PVLClipboardManager.h"
#include "clipboard/PVLClipboardManagerWC.h"
#include "clipboard/PVLClipboardOverviewVC.h"
#include "platform/sim/SimPasteboard.h"

#include <QListView>

#include <optional>

class ClipboardManagerFixture : public ClipboardStoreFixture
{
public:
    struct Posted
    {
        double at = 0; // seconds after the test's start
        QString what; // a binding, or "type:<text>"
    };

    // The rule table's steps reach the fixture from outside.
    using PvlTest::advance;
    using PvlTest::defaults;

protected:
    void SetUp() override
    {
        ClipboardStoreFixture::SetUp();
        pvl::setGeneralPasteboard(&pasteboard);
        start = clock.now();
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
        defaults->registerDefaults(
            {{PVLClipboardManager::kOnTopKey, true}, {PVLClipboardOverviewVC::kMovePastedToTopKey, true}});
    }
    void TearDown() override
    {
        manager.reset();
        pvl::setGeneralPasteboard(nullptr);
        PVLLogRemoveLogger(logger);
        ClipboardStoreFixture::TearDown();
    }

public:
    PVLClipboardManagerNeighbours neighbours()
    {
        PVLClipboardManagerNeighbours n;
        n.clipboardManagerUsed = [this] { return used; };
        n.pvlDisabled = [this] { return disabled; };
        n.clipboardManagerDisabled = [this] { return offForApp; };
        n.frontmostApp = [this] { return frontmost; };
        n.currentPid = [this] { return frontPid; };
        n.screenRectForMonitorThatContainsActiveWindow = [this] { return activeScreen; };
        n.screenRectForMonitorThatContainsMouse = [this] { return mouseScreen; };
        n.screenRectForMainMonitor = [this] { return mainScreen; };
        n.performShortcutForBinding = [this](const QString& b) { posted.push_back({clock.now() - start, b}); };
        n.keyCodeForCharacter = [this](const QString& c) -> quint16 { return c == "v" ? vKey : 0xFFFF; };
        n.typeText = [this](const QString& t) { posted.push_back({clock.now() - start, "type:" + t}); };
        n.setPrimarySelection = [this](const pvl::PasteboardItems& items) { primary = items; };
        n.menuTracking = [this] { return menuOpen; };
        return n;
    }
    // A manager recording into an opened store.
    PVLClipboardManager& makeManager()
    {
        openStore();
        manager = std::make_unique<PVLClipboardManager>(neighbours(), store.get());
        return *manager;
    }

    // Another client copies.
    void copy(const pvl::PasteboardItems& items) { pasteboard.writeObjects(items); }
    void copyText(const QString& plain) { copy(text(plain)); }
    QStringList recorded() { return previews(store->lastClippings(1000)); }
    QStringList postedTexts() const
    {
        QStringList out;
        for (const Posted& p : posted)
            out << p.what;
        return out;
    }

    // The messages logged under the clipboard's tag.
    QStringList logged()
    {
        PVLLogFlush();
        QStringList out;
        for (const QString& path : logger->sortedLogFilePaths()) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
                const QStringList parts = line.split('|');
                if (parts.size() >= 3 && parts[1] == PVLClipboardCoreData::kLogTag)
                    out << parts[2];
            }
        }
        return out;
    }

    std::shared_ptr<PVLLogger> logger;
    pvl::SimPasteboard pasteboard;
    std::unique_ptr<PVLClipboardManager> manager;
    double start = 0;
    bool used = true;
    bool disabled = false;
    bool offForApp = false;
    bool menuOpen = false;
    QString frontmost = QStringLiteral("org.example.editor");
    qint64 frontPid = 4242;
    QRectF activeScreen{0, 0, 1920, 1080};
    QRectF mouseScreen{1920, 0, 1280, 1024};
    QRectF mainScreen{0, 0, 1920, 1080};
    quint16 vKey = 9;
    std::vector<Posted> posted;
    // What the manager put into PRIMARY, if anything.
    std::optional<pvl::PasteboardItems> primary;
};

// The clipboard window of the fixture's manager, with the list's rows selected as a
// click would.
class ClipboardWindowFixture : public ClipboardManagerFixture
{
protected:
    PVLClipboardOverviewVC& vc()
    {
        if (!manager)
            makeManager();
        manager->instantiateOverviewVC();
        return *manager->clipboardWC()->overviewVC();
    }
    PVLClipListModel& list() { return vc().clipboardArrayController(); }
    // Selects a row as a click would and lets the preview follow.
    void select(int row)
    {
        vc().tableView()->setCurrentIndex(list().index(row));
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            advance(0);
    }
};
