#pragma once

#include "platform/core/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

// Widgets that run scripts are refreshed from outside: the scripting interfaces'
// "refresh_widget" posts "PVLTriggerTouchBarWidgetFromExternal" with a trigger's
// identifier. Calls `refresh` with that identifier while `alive` lives; the widget
// decides whether it names its own trigger.
inline pvl::ScopedObserver PVLObserveExternalRefresh(const QObject* alive, std::function<void(const QString&)> refresh)
{
    auto& center = pvl::NotificationCenter::defaultCenter();
    QPointer<const QObject> guard(alive);
    return pvl::ScopedObserver(center,
                               center.addObserver(QStringLiteral("PVLTriggerTouchBarWidgetFromExternal"), nullptr,
                                                  [guard, refresh = std::move(refresh)](const pvl::Notification& n) {
                                                      if (guard)
                                                          refresh(
                                                              n.userInfo.value(QStringLiteral("object")).toString());
                                                  }));
}
