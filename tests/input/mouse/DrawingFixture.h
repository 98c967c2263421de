/*
 * Sets the stage for tests that draw strokes and see which drawing triggers come of them.
 * DrawingFixture builds the store, one preset, three app rows and a file logger, and lends the
 * store to the neighbours object; a test then adds drawing rows, drives the capture and reads the
 * outcome from the neighbours' fields and the log. PvlShapes supplies points both for stored
 * drawings and for the strokes drawn against them. PvlTest's SetUp has to run first, because the
 * defaults and the home path are used straight after it.
 */
#pragma once

// A configuration store in memory with drawing rows, and the drawing capture's
// neighbours recording what the capture asks of them.

#include "PvlTest.h"
#include "StoreRows.h"

#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "app/PVLRegisteredDefaults.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "input/mouse/PVLDrawingNeighbours.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"

#include <QFile>
#include <QPainterPath>

#include <cmath>
#include <memory>

class RecordingDrawingNeighbours : public PVLDrawingNeighbours
{
public:
    pvl::ObjectContext* managedObjectContext() override { return store; }
    void saveAction() override { ++saves; }
    QString frontmostApp() const override { return front; }
    bool pvlDisabled() const override { return disabled; }
    bool performDrawingTrigger(const QString& name) override
    {
        // Answers true for whatever name arrives, so a test sees the capture's choice here and not
        // the effect of an action.
        fired.append(name);
        return true;
    }
    void setDrawViewDelegate(PVLDrawViewDelegate* view) override
    {
        // The field is set before the hook runs, so the hook already finds the new value; null is
        // passed on as well.
        delegate = view;
        if (onDelegate)
            onDelegate(view);
    }
    void enableEventTapMouseMoved() override { }
    void enableEventTapMouseDragged() override { }
    void disableEventTapMouseMoved() override { ++movedTapOffs; }
    void endDrawingRequest() override { ++endRequests; }
    void setIsRecordingMouseGesture(bool on) override { recording = on; }

    // Borrowed from the fixture, which sets it in SetUp and keeps the owning pointer.
    pvl::ObjectContext* store = nullptr;
    QString front = QStringLiteral("org.example.editor");
    bool disabled = false;
    QStringList fired;
    PVLDrawViewDelegate* delegate = nullptr;
    std::function<void(PVLDrawViewDelegate*)> onDelegate;
    int movedTapOffs = 0;
    int endRequests = 0;
    int saves = 0;
    bool recording = false;
};

// Shapes as strokes of points (screen positions around a centre).
namespace PvlShapes {

// A circle drawn clockwise from the top.
inline QList<QPointF> circle(QPointF centre, double radius, int steps = 40)
{
    QList<QPointF> pts;
    for (int i = 0; i <= steps; ++i) {
        // Starts at -90 degrees, and as y grows downwards the angle runs clockwise: with 40 steps,
        // point 10 is the rightmost one. The list has steps + 1 points, the last falling on the
        // first again; steps must not be 0.
        const double a = -M_PI / 2 + 2 * M_PI * i / steps;
        pts.append(centre + QPointF(radius * std::cos(a), radius * std::sin(a)));
    }
    return pts;
}

// A zigzag from left to right.
inline QList<QPointF> zigzag(QPointF start, double size)
{
    QList<QPointF> pts;
    const QPointF corners[] = {{0, 0}, {0.25, 1}, {0.5, 0}, {0.75, 1}, {1, 0}};
    // Four legs of ten points each, every leg leaving out its end corner because the next one
    // starts there; the last corner is added after the loops, 41 points in all. From (100, 100)
    // with size 200 the second corner is (150, 300).
    for (int c = 0; c + 1 < 5; ++c)
        for (int i = 0; i < 10; ++i)
            pts.append(start + size * (corners[c] + (corners[c + 1] - corners[c]) * (i / 10.0)));
    pts.append(start + size * corners[4]);
    return pts;
}

inline QPainterPath pathOf(const QList<QPointF>& pts)
{
    QPainterPath p;
    // Needs at least one point, since first() is taken unchecked.
    p.moveTo(pts.first());
    for (const QPointF& q : pts)
        p.lineTo(q);
    return p;
}

} // namespace PvlShapes

class DrawingFixture : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        defaults->registerDefaults(PVLRegisteredDefaults::registrationDictionary(true));
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        neighbours.store = store.get();
        master = PvlRows::addPreset(*store, QStringLiteral("Default"), 2);
        global = PvlRows::addApp(*store, QStringLiteral("PV.G"), {master}, QStringLiteral("Global"));
        editor = PvlRows::addApp(*store, QStringLiteral("org.example.editor"), {master});
        other = PvlRows::addApp(*store, QStringLiteral("org.example.other"), {master});
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
    }
    void TearDown() override
    {
        // The logger writes below homePath(), so it is taken out of the log before the base class
        // tears down.
        PVLLogRemoveLogger(logger);
        PvlTest::TearDown();
    }

    // A drawing trigger row of the app with a Trait holding the variations.
    Gesture* addDrawing(APP* app, const QString& name, const QList<QPainterPath>& variations,
                        const QString& minimum = QStringLiteral("0.700000"), bool bidirectional = false,
                        qint64 action = 5)
    {
        Gesture* row = PvlRows::addTrigger(*store, app, master, 620, 1000, action);
        row->setIsEnabled(true);
        Trait* t = store->insert<Trait>();
        // The Trait's text fields carry the drawing's settings: leaveRSSI the minimum score,
        // comeRSSI "1" when the direction does not matter.
        t->setBezierName(name);
        t->setBezierPath(PVLDrawingArchive::archivedPaths(variations));
        t->setLeaveRSSI(minimum);
        t->setComeRSSI(bidirectional ? QStringLiteral("1") : QStringLiteral("0"));
        row->setTrait(t);
        return row;
    }

    QStringList logLines()
    {
        // Messages still waiting have to reach the files before these are read.
        PVLLogFlush();
        QStringList lines;
        for (const QString& path : logger->sortedLogFilePaths()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        }
        return lines;
    }

    // The messages of the log lines ("time|tag|message|").
    QStringList logMessages()
    {
        QStringList messages;
        // Counting the end from the back keeps a message with bars of its own whole: "t|g|a|b|"
        // gives "a|b".
        for (const QString& line : logLines())
            messages << line.section(QLatin1Char('|'), 2, -2);
        return messages;
    }

    std::unique_ptr<pvl::ObjectContext> store;
    RecordingDrawingNeighbours neighbours;
    Preset* master = nullptr;
    APP* global = nullptr;
    APP* editor = nullptr;
    APP* other = nullptr;
    std::shared_ptr<PVLLogger> logger;
};
