#pragma once

#include <QString>
#include <QStringList>

namespace pvl {

// A modal alert that asks for one line of text: a message, a text field of 200 x 24
// points holding a proposal (it has the focus) and buttons, the first the default.
struct TextPromptRequest
{
    QString messageText;
    QStringList buttons;
    QString text; // what the field holds first
};

struct TextPromptResponse
{
    int buttonIndex = 0; // the button the user chose (0 for the first)
    QString text; // the field's text when the alert closed
};

// Asks the user; the real desktop shows the alert, tests answer from a queue.
class TextPrompter
{
public:
    virtual ~TextPrompter() = default;
    virtual TextPromptResponse runModalTextPrompt(const TextPromptRequest& request) = 0;
};

// The prompter the program uses (never null: without one installed nobody can answer,
// and every prompt ends with its last button, the cancel).
TextPrompter& textPrompter();
void setTextPrompter(TextPrompter* prompter);

} // namespace pvl
