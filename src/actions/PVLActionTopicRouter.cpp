/*
 * Answers an operation from the handler stored under its exact name, else from the fallback, else
 * logs it and returns an invalid value.
 */
#include "actions/PVLActionTopicRouter.h"

#include "app/PVLLog.h"

#include <array>

QVariant PVLActionTopicRouter::perform(const PVLOperation& operation)
{
    const auto it = m_handlers.constFind(operation.name);
    if (it != m_handlers.constEnd())
        return it.value()(operation);
    if (m_fallback)
        return m_fallback->perform(operation);
    PVLLog("ACT", "%1 %2 not available yet", QString::fromLatin1(PVLActionTopicName(operation.topic)), operation.name);
    return {};
}

PVLActionTopicRouter& PVLActionTopicRouter::extension(PVLActionTopicId topic)
{
    // Built on the first call; the topic id is the index.
    static std::array<PVLActionTopicRouter, kPVLActionTopicCount> routers;
    return routers[size_t(topic)];
}
