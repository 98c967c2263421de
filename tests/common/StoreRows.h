#pragma once

// Rows of the configuration store as the tests need them: presets, apps (the global
// pseudo-app is "PV.G") and trigger rows.

#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"

#include <QList>
#include <QString>

namespace PvlRows {

inline Preset* addPreset(pvl::ObjectContext& store, const QString& name, qint64 activated)
{
    Preset* p = store.insert<Preset>();
    p->setName(name);
    p->setActivated(activated);
    return p;
}

// The app's name is its bundle identifier unless one is given.
inline APP* addApp(pvl::ObjectContext& store, const QString& bundleIdentifier, const QList<Preset*>& presets,
                   const QString& name = {})
{
    APP* a = store.insert<APP>();
    a->setBundleIdentifier(bundleIdentifier);
    a->setName(name.isEmpty() ? bundleIdentifier : name);
    for (Preset* p : presets)
        a->addBelongsToPresetsObject(p);
    return a;
}

// A trigger row of the type for the app, without modifier keys.
inline Gesture* addTrigger(pvl::ObjectContext& store, APP* app, Preset* preset, qint64 type, qint64 triggerClass = 1,
                           qint64 action = 1)
{
    Gesture* g = store.insert<Gesture>();
    g->setGestureType(type);
    g->setIsTouchpad(triggerClass);
    g->setAction(action);
    g->setModifierKeys(-1);
    g->addGesturesObject(app);
    g->setBelongsToPreset(preset);
    return g;
}

// A trigger row that watches a name (its gestureConfig), of the trigger class other
// triggers use.
inline Gesture* addNamedTrigger(pvl::ObjectContext& store, APP* app, Preset* preset, qint64 type, const QString& name,
                                qint64 action, qint64 order = 0)
{
    constexpr qint64 kOtherClass = 3;
    Gesture* g = addTrigger(store, app, preset, type, kOtherClass, action);
    g->setGestureConfig(name);
    g->setOrder(order);
    return g;
}

} // namespace PvlRows
