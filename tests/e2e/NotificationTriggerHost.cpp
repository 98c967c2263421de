// A host for the end-to-end test of distributed-notification triggers: the program's
// session-bus notification centre, its dispatcher and its notification-trigger observer
// over a configuration store with three type-607 rows. Every action the dispatcher runs is
// written to standard output as "fired <action> <notification name>"; once the observer
// watches its names the host writes "watching <names>". It runs until it is terminated.

#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLOtherTriggersObserver.h"
#include "dispatch/PVLShortcutter.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

namespace {

class PrintingActionEngine : public PVLActionEngine
{
public:
    void setupWithSource(PVLEventSource*) override {}
    void performActionReal(qint64 action, Gesture* row, const QList<Gesture*>&, const PVLReply& reply) override
    {
        std::printf("fired %lld %s\n", static_cast<long long>(action),
                    row ? qPrintable(row->gestureConfig()) : "");
        std::fflush(stdout);
        if (reply)
            reply(QVariant());
    }
    void performShortcutForBinding(const QString&, bool) override {}
    quint16 keyCodeForCharacter(const QString&) override { return 0xFFFF; }
    void tabletMoveToX(double, double) override {}
    void showHUDForGesture(Gesture*) override {}
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 2;
    }
    pvl::DBusDistributedCenter center;
    if (!center.isConnected()) {
        std::fprintf(stderr, "cannot observe the session bus\n");
        return 2;
    }
    pvl::DistributedNotificationCenter::setShared(&center);

    pvl::ObjectContext store(PivolanDataModel::model(), nullptr);
    Preset* master = store.insert<Preset>();
    master->setActivated(2);
    auto addApp = [&](const QString& bundle) {
        APP* a = store.insert<APP>();
        a->setBundleIdentifier(bundle);
        a->addBelongsToPresetsObject(master);
        return a;
    };
    auto addRow = [&](APP* owner, const QString& name, qint64 action) {
        Gesture* g = store.insert<Gesture>();
        g->setGestureType(607);
        g->setIsTouchpad(3);
        g->setAction(action);
        g->setGestureConfig(name);
        g->addGesturesObject(owner);
        g->setBelongsToPreset(master);
    };
    APP* global = addApp("PV.G");
    addRow(global, "PivolanE2E.Watched", 1);
    // Without a name: watches nothing (it must not answer every notification).
    addRow(global, QString(), 3);
    // Belongs to an app that is not frontmost: its notification runs nothing.
    addRow(addApp("org.example.other"), "PivolanE2E.OtherApp", 2);

    PVLShortcutter dispatcher;
    dispatcher.setManagedObjectContext(&store);
    dispatcher.setPerform(std::make_unique<PrintingActionEngine>());
    PVLOtherTriggersObserver observer(&dispatcher, &store, nullptr);

    std::printf("watching %s\n", qPrintable(observer.watchedNotificationNames().join(',')));
    std::fflush(stdout);
    const int status = app.exec();
    pvl::DistributedNotificationCenter::setShared(nullptr);
    return status;
}
