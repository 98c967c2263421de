#pragma once

#include "platform/desktop/TextPrompt.h"

#include <QList>

#include <deque>

namespace pvl {

// Text prompts in a test: each is recorded and answered by the next queued answer; an
// answer with a null text keeps the proposal; without a queued answer the first button
// is chosen with the proposal. Main thread only.
class SimTextPrompter : public TextPrompter
{
public:
    TextPromptResponse runModalTextPrompt(const TextPromptRequest& request) override;
    void queueAnswer(TextPromptResponse answer) { m_answers.push_back(std::move(answer)); }
    const QList<TextPromptRequest>& promptsShown() const { return m_shown; }

private:
    std::deque<TextPromptResponse> m_answers;
    QList<TextPromptRequest> m_shown;
};

} // namespace pvl
