#pragma once

// The system actions over the recording topics, the simulated desktop, input system and
// system services: what the actions asked of the services, of the other topics and what
// they posted lands in the fixture's logs.

#include "ActionsTestSupport.h"
#include "PvlLogLines.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLSystemActions.h"
#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "app/PVLSystemVersion.h"
#include "platform/desktop/SystemServices.h"
#include "platform/events/PointerSystem.h"
#include "platform/sim/SimPermissions.h"
#include "platform/sim/SimPointerSystem.h"

#include <QFile>

namespace systemtest {

class SystemActionsTest : public actionstest::ActionsTest
{
protected:
    void SetUp() override
    {
        ActionsTest::SetUp();
        pvl::setSystemServices(&services);
        pvl::setPointerSystem(&pointerSystem);
        pvl::setPermissions(&permissions);
        permissions.setProcessTrusted(true);
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
        desktop.setScreens({pvl::Screen{QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), "main"}});
        desktop.setPointerLocation(QPointF(500, 400));
        for (PVLActionTopicId id : {PVLActionTopicId::Pointer, PVLActionTopicId::System}) {
            routers[size_t(id)].setFallback(&topic(id));
            neighbours.setTopic(id, &routers[size_t(id)]);
        }
    }
    void TearDown() override
    {
        system.reset();
        PVLLogRemoveLogger(logger);
        pvl::setPermissions(nullptr);
        pvl::setPointerSystem(nullptr);
        pvl::setSystemServices(nullptr);
        ActionsTest::TearDown();
    }
    PVLSystemActions& makeSystem()
    {
        make();
        system = std::make_unique<PVLSystemActions>(*actions, neighbours, &templates);
        system->addOperationsTo(routers[size_t(PVLActionTopicId::Pointer)], routers[size_t(PVLActionTopicId::System)]);
        log.take();
        services.takeCalls();
        poster.takePostedEvents();
        return *system;
    }
    // Runs the action by number as the dispatcher does.
    void perform(qint64 action) { actions->performActionReal(action, nullptr, {}, {}); }
    // The log since the last call without the reset that ends every action sequence.
    QStringList takeWithoutTail()
    {
        QStringList lines = take();
        lines.removeAll(QStringLiteral("text:resetState()"));
        return lines;
    }
    // The messages logged under the tag since the test began.
    QStringList logged(const QString& tag) { return pvlLoggedMessages(*logger, tag); }
    static pvl::SyntheticEvent gestureTemplate(const char* name)
    {
        pvl::SyntheticEvent e;
        e.type = pvl::SyntheticEvent::Type::Gesture;
        e.gestureTemplate = QLatin1String(name);
        e.marker = PVLEventSource::kPointerMarker;
        return e;
    }

    pvl::SimSystemServices services;
    pvl::SimPointerSystem pointerSystem{&desktop};
    pvl::SimPermissions permissions;
    std::shared_ptr<PVLLogger> logger;
    QHash<int, pvl::SyntheticEvent> templates;
    std::array<PVLActionTopicRouter, kPVLActionTopicCount> routers;
    std::unique_ptr<PVLSystemActions> system;
};

} // namespace systemtest
