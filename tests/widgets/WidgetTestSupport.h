#pragma once

#include "PvlPrinters.h"
#include "PvlTest.h"
#include "PvlWaitUntil.h"
#include "StoreRows.h"
#include "actions/PVLActionTopics.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/store/ObjectContext.h"
#include "widgets/PVLWidgetEnvironment.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QStringList>

#include <atomic>
#include <memory>
#include <ostream>
#include <thread>

// The script runners as a recording: each call is noted ("shell <path>|<params>|<script>|<env>",
// "background js <script>", ...) and its reply kept, to be answered later from a worker
// thread, as the runner services answer.
class FakeRunners : public PVLScriptActions
{
public:
    QStringList calls;
    QList<PVLReply> replies;

    void initHelperConnection() override { }
    void runAppleScriptOnMainThread(const QString& source, bool useJS, const PVLReply& reply) override
    {
        record(QStringLiteral("main %1 %2").arg(useJS ? "js" : "as", source), reply);
    }
    void runAppleScriptInBackground(const QString& source, bool useJS, const PVLReply& reply) override
    {
        record(QStringLiteral("background %1 %2").arg(useJS ? "js" : "as", source), reply);
    }
    void runAppleScripWithPathOnMainThread(const QString& path, const PVLReply& reply) override
    {
        record(QStringLiteral("main path %1").arg(path), reply);
    }
    // e.g. "handler js pvlWidgetSliderMoved(0.34) <source>"
    void runAppleScriptInBackgroundFunction(const QString& source, const QString& function,
                                            const QVariantList& arguments, bool useJS, const PVLReply& reply) override
    {
        QStringList args;
        for (const QVariant& a : arguments)
            args << a.toString();
        record(QStringLiteral("handler %1 %2(%3) %4").arg(useJS ? "js" : "as", function, args.join(','), source),
               reply);
    }
    void runAppleScripWithPathInBackground(const QString& path, const PVLReply& reply) override
    {
        record(QStringLiteral("background path %1").arg(path), reply);
    }
    void runShellTaskWithLaunchPath(const QString& launchPath, const QString& parameters, const QString& script,
                                    const QString& environmentVars, const PVLReply& reply) override
    {
        record(QStringLiteral("shell %1|%2|%3|%4").arg(launchPath, parameters, script, environmentVars), reply);
    }

    // Answers the run's reply on a worker thread; the main thread handles events until the
    // worker is through (its hop to the main thread needs them).
    void answer(int run, const QVariant& result)
    {
        std::atomic<bool> done{false};
        PVLReply reply = replies.at(run);
        std::thread worker([&] {
            reply(result);
            done = true;
        });
        const bool finished = pvlWaitUntil([&] { return done.load(); }, 30000);
        worker.join();
        ASSERT_TRUE(finished);
    }
    // Answers the newest run.
    void answerLast(const QVariant& result) { answer(int(replies.size()) - 1, result); }
    QStringList take()
    {
        QStringList out = calls;
        calls.clear();
        return out;
    }

private:
    void record(const QString& call, const PVLReply& reply)
    {
        calls << call;
        replies << reply;
    }
};

// The Touch Bar controller and dispatcher as a recording: the widget cache in memory,
// the visibility a test sets, and the action runs, haptics and cache writes noted.
class RecordingWidgetCenter : public PVLNeutralWidgetEnvironment
{
public:
    bool visible = true;
    QHash<QString, QVariantMap> cache;
    int cacheWrites = 0;
    QStringList calls;
    FakeRunners runners;

    bool touchbarVisible() const override { return visible; }
    void setCacheValue(const QVariantMap& value, const QString& uuid) override
    {
        ++cacheWrites;
        cache.insert(uuid, value);
    }
    QVariantMap getCacheValueForUUID(const QString& uuid) const override { return cache.value(uuid); }
    PVLScriptActions* scripts() override { return &runners; }
    bool performActionForGesture(Gesture* row) override
    {
        calls << QStringLiteral("perform %1").arg(row->desc());
        return true;
    }
    void performActionForGestureChildren(const QList<Gesture*>& rows) override
    {
        QStringList names;
        for (Gesture* r : rows)
            names << r->desc();
        calls << QStringLiteral("children %1").arg(names.join(','));
    }
    void actuatey(int pattern) override { calls << QStringLiteral("haptic %1").arg(pattern); }
    void performAction(qint64 action) override { calls << QStringLiteral("action %1").arg(action); }
    bool asleep = false;
    bool sleeping() const override { return asleep; }
};

// A store for trigger rows, the recording centre installed, the registered defaults of
// the bar and the bundled DejaVu font, so widths can be computed.
class WidgetTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        static const int font = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        ASSERT_GE(font, 0) << "the DejaVu font (fonts-dejavu-core)";
        defaults->setObject("PVLTouchBarCustomFontName", "DejaVu Sans");
        defaults->registerDefaults({{"PVLDefaultTBIconWidth", 22},
                                    {"PVLDefaultTBIconHeight", 22},
                                    {"PVLTouchBarKeepIconRatio", true},
                                    {"PVLTouchBarHapticFeedbackRelease", 0},
                                    {"PVLTouchBarFontSize", 15}});
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        preset = PvlRows::addPreset(*store, "Default", 2);
        global = PvlRows::addApp(*store, "PV.G", {preset});
        PVLWidgetEnvironment::setShared(&env);
        framesObserver =
            pvl::ScopedObserver(PvlTest::center,
                                PvlTest::center.addObserver("PVLForceUpdateTouchBarFrames", nullptr,
                                                            [this](const pvl::Notification&) { ++frameUpdates; }));
    }
    void TearDown() override
    {
        framesObserver.reset();
        PVLWidgetEnvironment::setShared(nullptr);
        store.reset();
        PvlTest::TearDown();
    }

    // A Touch Bar trigger of the type with its name, item settings and optional icons.
    Gesture* widgetRow(qint64 type, const QString& name, const QByteArray& settings = {}, const QImage& icon = {},
                       const QImage& icon2 = {})
    {
        Gesture* g = PvlRows::addTrigger(*store, global, preset, type, 12, 0);
        g->setUniqueIdentifier(QStringLiteral("widget-%1").arg(++m_rows));
        g->setDesc(name);
        g->setEnabledNew(true);
        if (!settings.isEmpty()) {
            Trait* t = store->insert<Trait>();
            t->setBezierPath(settings);
            g->setTrait(t);
        }
        if (!icon.isNull())
            g->setIcondata(png(icon));
        if (!icon2.isNull())
            g->setIcondata2(png(icon2));
        return g;
    }
    // An action row attached to the trigger.
    Gesture* childAction(Gesture* parent, const QString& name, qint64 order)
    {
        Gesture* g = store->insert<Gesture>();
        g->setDesc(name);
        g->setOrder(order);
        g->setParent(parent);
        return g;
    }

    static QByteArray png(const QImage& image)
    {
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "PNG");
        return out;
    }
    // An opaque square of one colour.
    static QImage square(int size, QColor colour)
    {
        QImage img(size, size, QImage::Format_ARGB32);
        img.fill(colour);
        return img;
    }

    RecordingWidgetCenter env;
    std::unique_ptr<pvl::ObjectContext> store;
    Preset* preset = nullptr;
    APP* global = nullptr;
    int frameUpdates = 0;
    pvl::ScopedObserver framesObserver;

private:
    int m_rows = 0;
};
