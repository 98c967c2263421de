#pragma once

#include "touchbar/PVLTouchBarHost.h"

// The Touch Bar's host answering the lookups, posts and scripts neutrally (nothing found,
// nothing posted, empty replies), for tests and benchmarks that script the rest; the
// program's host answers every operation.
class QuietTouchBarHost : public PVLTouchBarHost
{
public:
    QList<Gesture*> findTouchBarRows(const QList<qint64>& types, qint64 scope) override { return {}; }
    qint64 currentEventModifiers() const override { return -1; }
    QString frontmostApp() const override { return {}; }
    void performShortcutForBinding(const QString& binding) override { }
    void showHUDForGesture(Gesture* row) override { }
    bool evaluateActivationGroupsAndUpdateTriggersIfChangedButDoNotHide() override
    {
        return evaluateActivationGroupsAndUpdateTriggersIfChanged();
    }
    PVLTouchBarPluginFactory* touchBarPluginFactory(const QString& identifier) override { return nullptr; }
    QList<Gesture*> findSwipeRows(qint64 type, bool markedGlobal) override { return {}; }
    void runScriptHandler(const QString& source, const QString& function, const QVariantList& arguments, bool useJS,
                          std::function<void(const QString&)> reply) override
    {
        if (reply)
            reply(QString());
    }
    void performActionForGestureChildren(const QList<Gesture*>& rows) override { }
    void triggerNamedTrigger(const QString& name, std::function<void(const QString&)> reply) override
    {
        if (reply)
            reply(QString());
    }
    bool isGlobalTBGesturesUsed() const override { return false; }
};
