#pragma once

#include <QList>

#include <functional>

class APP;
namespace pvl {
class ObjectContext;
}

// What the app list, the top menu and the presets popover take from subsystems that
// sit beside the preferences window. The executable fills it; an empty entry does
// nothing.
struct PVLChooserEnvironment
{
    // Adds the fixed example triggers of the Siri Remote to the apps, in the context.
    std::function<void(pvl::ObjectContext* context, const QList<APP*>& apps)> addSiriExampleGestures;
    // The legacy preferences window's app list fetches its apps again (nothing while no
    // legacy window exists).
    std::function<void()> refetchLegacyAppList;

    static PVLChooserEnvironment& shared();

    // The application delegate's main context (none without a delegate or store).
    static pvl::ObjectContext* storeContext();
    // The application delegate's save (nothing without a delegate).
    static void saveStore();
};
