#pragma once

#include <QString>

#include <functional>

namespace pvl {

// The store life cycle and the repairs write their diagnostic lines through this one
// call. The model library sits below the application's logger, so the application
// installs the logger as the sink at start; until then lines go to the platform log.
using LifecycleLogSink = std::function<void(const QString& tag, const QString& message)>;

void lifecycleLog(const QString& tag, const QString& message);
// Installs sink (an empty function restores the platform log) and returns the old one.
LifecycleLogSink setLifecycleLogSink(LifecycleLogSink sink);

} // namespace pvl
