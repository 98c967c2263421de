#pragma once

#include "actions/PVLActionTopics.h"

#include <QHash>

#include <functional>

// A topic assembled from the subsystems that answer its operations: each subsystem adds
// handlers for the operation names it owns (or one object for all the names it knows),
// so a new subsystem plugs in without touching the action table or the other handlers.
// An operation nobody answers is logged as not available yet.
class PVLActionTopicRouter : public PVLActionTopic
{
public:
    using Handler = std::function<QVariant(const PVLOperation&)>;

    // The handler of one operation name (replacing an earlier one); null removes it.
    void add(const QString& operationName, Handler handler)
    {
        if (handler)
            m_handlers.insert(operationName, std::move(handler));
        else
            m_handlers.remove(operationName);
    }
    // Answers every operation without a handler of its own; null removes it. Not owned.
    void setFallback(PVLActionTopic* topic) { m_fallback = topic; }

    QVariant perform(const PVLOperation& operation) override;

    // The program-wide handlers of a topic that subsystems above the action engine add
    // (the Touch Bar's group operations); the program's routers answer from them what
    // they do not answer themselves. Main thread.
    static PVLActionTopicRouter& extension(PVLActionTopicId topic);

private:
    QHash<QString, Handler> m_handlers;
    PVLActionTopic* m_fallback = nullptr;
};
