#pragma once

#include <QString>
#include <QStringList>

// The context triggers are evaluated for, as the context tracker knows it. Every call
// may come from any thread (the recognisers ask from their own threads), so an
// implementation answers from state it publishes safely.
class PVLDispatchContext
{
public:
    virtual ~PVLDispatchContext() = default;

    // Bundle identifier of the app triggers are evaluated for; empty when unknown.
    virtual QString frontmostApp() const = 0;
    // That app's name; empty when unknown.
    virtual QString frontmostAppName() const = 0;
    // Identifiers (names) of the conditional activation groups whose condition is true.
    virtual QStringList trueActivationGroups() const = 0;
};
