#pragma once

#include "platform/desktop/TextPrompt.h"

namespace pvl {

// Text prompts on the real desktop: a Qt message box with the text field under its
// message, on top of other windows. Runs on the main thread (called from another, it
// waits there).
class X11TextPrompter : public TextPrompter
{
public:
    TextPromptResponse runModalTextPrompt(const TextPromptRequest& request) override;
};

} // namespace pvl
