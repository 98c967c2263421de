#pragma once

// The snap-area centre on a simulated desktop: displays from a simulated display
// service, an in-memory store, held modifiers and buttons that a test sets, a poller of
// the test's own, and neighbours that record what the centre asked the window manager
// and the dispatcher to do.

#include "PvlPrinters.h"
#include "PvlTest.h"
#include "StoreRows.h"

#include "app/ui/HLVRectString.h"
#include "app/ui/HighlightWindowController.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "model/PivolanDataModel.h"
#include "platform/displays/DisplayService.h"
#include "platform/displays/TrackingAreaPoller.h"
#include "platform/events/EventPoster.h"
#include "platform/events/PointerSystem.h"
#include "platform/sim/SimEventPoster.h"
#include "platform/sim/SimPointerSystem.h"
#include "snapareas/HLVDragPointCenter.h"
#include "snapareas/HLVDragPointView.h"
#include "snapareas/HLVDragPointWindow.h"
#include "snapareas/HLVDragPointWindowController.h"

#include <memory>
#include <ostream>

// What the centre asked for: a window given a rectangle or a position, a named trigger.
struct SnapCall
{
    enum class Kind
    {
        Rectangle,
        Position,
        Trigger
    };
    Kind kind;
    QRectF rect{}; // Rectangle: top-left; Position: unused
    QPointF point{}; // Position: the screen's reference point (bottom-left)
    qint64 positionId = 0;
    bool useActiveWindow = false;
    bool mouseSnapped = false;
    QString trigger{};
};

class SnapAreaTest : public PvlTest
{
public:
    // One monitor: its frame in desktop (top-left) coordinates and its identification.
    struct Monitor
    {
        QRectF frame;
        qint64 vendor = 0;
        qint64 model = 0;
        qint64 serial = 0;
    };

protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::setDisplayService(&displays);
        pvl::setEventPoster(&poster);
        pvl::setPointerSystem(&pointer);
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        master = PvlRows::addPreset(*store, "Master", 2);
        defaults->setBool("HLVMemorySaver", true);
        setMonitors({{{0, 0, 1920, 1080}}, {{1920, 0, 1920, 1080}}});
    }
    void TearDown() override
    {
        centre.reset();
        store.reset();
        pvl::setPointerSystem(nullptr);
        pvl::setEventPoster(nullptr);
        pvl::setDisplayService(nullptr);
        PvlTest::TearDown();
    }

    // The monitors become the desktop's screens (numbered from 1, the first one main)
    // and the display service's displays.
    void setMonitors(const QList<Monitor>& monitors)
    {
        QList<pvl::Screen> screens;
        QList<pvl::DisplayDescription> described;
        for (qsizetype i = 0; i < monitors.size(); ++i) {
            pvl::Screen s{monitors[i].frame, monitors[i].frame, QStringLiteral("M%1").arg(i)};
            s.displayNumber = quint32(i + 1);
            screens << s;
            pvl::DisplayDescription d;
            d.displayID = quint32(i + 1);
            d.vendorID = monitors[i].vendor;
            d.modelNumber = monitors[i].model;
            d.serialNumber = monitors[i].serial;
            d.isMain = i == 0;
            described << d;
        }
        desktop.setScreens(screens);
        displays.setDisplays(described);
    }

    HLVDragPointCenter& make()
    {
        HLVDragPointNeighbours n;
        n.context = [this] { return store.get(); };
        n.enabledPresetObjects = [this] {
            QSet<Preset*> out;
            for (Preset* p : store->fetch<Preset>(Preset::fetchRequest()))
                if (p->activated() > 0)
                    out.insert(p);
            return out;
        };
        n.saveAction = [this] { store->save(); };
        n.masterPreset = [this] { return master; };
        n.unregisterHotKey = [this](qint64 keyCode, quint64 modifiers, qint64 keyboardType) {
            unregisteredHotKeys.append({keyCode, qint64(modifiers), keyboardType});
        };
        n.frontmostAppPath = [this] { return appPath; };
        n.movingWindowTitle = [this] { return windowTitle; };
        n.setSpecificRect = [this](const QRectF& r, const QRectF&, bool active) {
            calls.append({SnapCall::Kind::Rectangle, r, {}, 0, active});
        };
        n.moveWindowAtPosition = [this](const QPointF& p, qint64 id, bool, bool active, bool snapped) {
            calls.append({SnapCall::Kind::Position, {}, p, id, active, snapped});
        };
        n.triggerNamedTrigger = [this](const QString& name, std::function<void(const QVariant&)>) {
            calls.append({SnapCall::Kind::Trigger, {}, {}, 0, false, false, name});
        };
        n.closeHighlightWindow = [this] { ++edgePreviewsClosed; };
        centre = std::make_unique<HLVDragPointCenter>(std::move(n));
        centre->setPoller(&poller);
        return *centre;
    }

    HLVCDisplay* recordOf(int controller) const { return centre->dragPointWCs().at(controller)->coreDataDisplay(); }
    HLVDragPointWindowController& controller(int i) const { return *centre->dragPointWCs().at(i); }

    // An area drawn on `sits` (local frame) that snaps to `snaps` (local preview frame).
    HLVDragPoint* addArea(HLVCDisplay* sits, HLVCDisplay* snaps, const QRectF& frame, const QRectF& preview,
                          const QString& custom2 = {})
    {
        auto* a = store->insert<HLVDragPoint>();
        a->setUuid(QStringLiteral("area-%1").arg(++m_areas));
        a->setDragPointFrame(HLVStringFromRect(frame));
        a->setPreviewFrame(HLVStringFromRect(preview));
        a->setDragPointColor("100, 150, 200, 120");
        a->setDragPointHighlightColor("60, 80, 120, 200");
        a->setPreviewBorderColor("0, 0, 0, 255");
        a->setPreviewBorderWidth(3);
        a->setCustom2(custom2);
        a->setBelongsToPreset(master);
        a->setSitsOnDisplay(sits);
        a->setSnapsToDisplay(snaps);
        return a;
    }

    // Drag: the areas appear for the pointer (top-left) and the poller sees it there.
    void showAt(const QPointF& pointer)
    {
        desktop.setPointerLocation(pointer);
        centre->showDragpointWindow();
        advance(0);
        advance(kPoll);
    }
    // The pointer moves; after the next poll the areas know.
    void moveTo(const QPointF& pointer)
    {
        desktop.setPointerLocation(pointer);
        advance(kPoll);
    }
    // A little more than the poller's interval, so that every step sees a poll.
    static constexpr double kPoll = pvl::TrackingAreaPoller::kInterval + 0.001;

    pvl::SimDisplayService displays;
    pvl::SimEventPoster poster;
    pvl::SimPointerSystem pointer;
    pvl::TrackingAreaPoller poller;
    std::unique_ptr<pvl::ObjectContext> store;
    Preset* master = nullptr;
    std::unique_ptr<HLVDragPointCenter> centre;
    QString appPath = QStringLiteral("/opt/apps/Editor");
    QString windowTitle = QStringLiteral("Quarterly Report - Editor");
    QList<SnapCall> calls;
    int edgePreviewsClosed = 0;
    // Key code, modifiers, keyboard type of each hot key removed from the table.
    QList<QList<qint64>> unregisteredHotKeys;

private:
    int m_areas = 0;
};
