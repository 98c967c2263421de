/*
 * Records each request, then takes the oldest queued answer, or button 0 with the request's own
 * text if none is queued.
 */
#include "platform/sim/SimTextPrompter.h"

namespace pvl {

TextPromptResponse SimTextPrompter::runModalTextPrompt(const TextPromptRequest& request)
{
    m_shown << request;
    TextPromptResponse answer{0, request.text};
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.pop_front();
        if (answer.text.isNull())
            answer.text = request.text;
    }
    return answer;
}

} // namespace pvl
