/*
 * Holds the one replaceable prompter pointer of the process; a null pointer selects the built-in
 * one, which shows nothing.
 */
#include "platform/desktop/TextPrompt.h"

#include <atomic>

namespace pvl {

namespace {

class NobodyAnswers : public TextPrompter
{
public:
    TextPromptResponse runModalTextPrompt(const TextPromptRequest& request) override
    {
        // Three buttons give index 2; no buttons would give -1, so 0 is the floor.
        return {int(qMax<qsizetype>(0, request.buttons.size() - 1)), request.text};
    }
};

std::atomic<TextPrompter*> g_prompter{nullptr};

} // namespace

TextPrompter& textPrompter()
{
    static NobodyAnswers nobody;
    TextPrompter* p = g_prompter.load();
    return p ? *p : nobody;
}

void setTextPrompter(TextPrompter* prompter)
{
    g_prompter.store(prompter);
}

} // namespace pvl
