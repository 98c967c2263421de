// Writes what a measurement of the clipboard in the running program (clipboard_running.sh)
// opens, in the program's folders as HOME, XDG_DATA_HOME and XDG_CONFIG_HOME name them:
// the configuration store with a master preset, the global pseudo-app and a trigger on
// the notification "PVLBench.ShowClipboard" that shows the clipboard window, with
// "strip" also the clipboard widget on the bar; and a clipboard history of the given
// number of clips, a second apart, newest now, whose previews are mostly short and 1 % of
// 100 KiB (as the list's benchmark has them).
//
//   pvl_clipboard_store <clips> [strip]

#include "app/PivolanAppDelegate.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "model/Trait.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SqliteDatabase.h"

#include "PvlBenchClipPreviews.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

bool writeConfiguration(bool strip)
{
    constexpr qint64 kOtherClass = 3;
    constexpr qint64 kNotificationTrigger = 607;
    constexpr qint64 kShowClipboardAction = 203;
    constexpr qint64 kTouchBarClass = 12;
    constexpr qint64 kClipboardWidget = 668;
    PivolanAppDelegate writer;
    pvl::ObjectContext* store = writer.managedObjectContext();
    if (!store)
        return false;
    Preset* master = store->insert<Preset>();
    master->setName(QStringLiteral("Master"));
    master->setActivated(2);
    APP* global = store->insert<APP>();
    global->setBundleIdentifier(QStringLiteral("PV.G"));
    global->setName(QStringLiteral("Global"));
    global->addBelongsToPresetsObject(master);
    const auto add = [&](qint64 type, qint64 triggerClass, qint64 action) {
        Gesture* g = store->insert<Gesture>();
        g->setGestureType(type);
        g->setIsTouchpad(triggerClass);
        g->setAction(action);
        g->setModifierKeys(-1);
        g->addGesturesObject(global);
        g->setBelongsToPreset(master);
        return g;
    };
    add(kNotificationTrigger, kOtherClass, kShowClipboardAction)
        ->setGestureConfig(QStringLiteral("PVLBench.ShowClipboard"));
    if (strip) {
        Gesture* widget = add(kClipboardWidget, kTouchBarClass, 0);
        widget->setDesc(QStringLiteral("Clips"));
        widget->setEnabledNew(true);
        Trait* settings = store->insert<Trait>();
        settings->setBezierPath(
            QJsonDocument::fromVariant(QVariantMap{{"PVLTBWidgetWidth", 700},
                                                   {"PVLTouchBarClipboardManagerShowNormalItems", 10},
                                                   {"PVLTouchBarClipboardManagerShowFavoriteItems", 10}})
                .toJson());
        widget->setTrait(settings);
    }
    writer.saveAction();
    return true;
}

bool writeHistory(int clips)
{
    // The file with its tables, as the program makes it.
    QString path;
    {
        PVLClipboardCoreData history;
        while (!history.isStoreLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        path = history.storePath();
    }
    pvl::SqliteDatabase db;
    QString error;
    if (!db.open(path, &error) || !db.exec("BEGIN", &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    auto insert = db.prepare("INSERT INTO PVLClip (uuid, date, copiedFrom, favorite, modified, previewText)"
                             " VALUES (?, ?, 'org.example.editor', ?, 0, ?)",
                             &error);
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    std::mt19937 random(7);
    for (int i = 0; i < clips; ++i) {
        insert->reset();
        insert->bindText(1, QStringLiteral("UUID-%1").arg(i));
        insert->bindDouble(2, now - clips + i);
        insert->bindInt(3, i % 50 == 0);
        insert->bindText(4, pvlBenchClipPreview(random, i));
        insert->step();
    }
    insert.reset();
    if (!db.exec("COMMIT", &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = false;
    const int clips = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 0;
    const bool strip = argc > 2 && QByteArray(argv[2]) == "strip";
    if (!ok || clips < 0) {
        std::fprintf(stderr, "usage: %s <clips> [strip]\n", argv[0]);
        return 2;
    }
    QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
    // This program's own settings stay out of the measured program's folders.
    QTemporaryDir writerSettings;
    pvl::UserDefaults defaults(writerSettings.path() + "/defaults.plist", writerSettings.path() + "/global.plist");
    pvl::UserDefaults::setStandard(&defaults);
    const bool written = writeConfiguration(strip) && writeHistory(clips);
    pvl::UserDefaults::setStandard(nullptr);
    if (!written)
        std::fprintf(stderr, "the store or the history could not be written\n");
    return written ? 0 : 1;
}
