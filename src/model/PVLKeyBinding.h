#pragma once

#include <QString>
#include <QtGlobal>

// The keyboard-shortcut binding string: decimal key codes separated by commas, the
// modifier prefixes first ("63," fn, "59," ctrl, "58," opt, "56," shift, "55," cmd),
// the key code last. A recorded shortcut may name the side of a modifier instead ("aL,"
// left opt, "61," right opt, "sL,", "60," shift, "cL,", "54," cmd, "rL,", "62," ctrl);
// those prefixes are read only where the reader asks for them (the names shown to the
// user). A prefix is recognised at most once, while at least 3 characters remain;
// prefixes out of that order are recognised too where a comma and more follow them;
// what follows is read as a key code (its leading digits; none read 0). So "55,58,14" is
// cmd+opt with key code 14, and "55,58" cmd with key code 58.
namespace PVLKeyBinding {

struct Prefix
{
    const char* code;
    quint64 flag;
    int keyCode;
};
// The prefixes in the order they are recognised.
extern const Prefix kPrefixes[5];
// The sided prefixes, recognised after those above; their flags are the side bits of the
// key labels.
extern const Prefix kSidePrefixes[8];

struct Parsed
{
    quint64 flags = 0; // the flags of the recognised prefixes
    qint64 keyCode = 0; // the remaining text's leading digits
    QStringView keyText; // the remaining text, read as the key code
};

enum class Sides
{
    Ignored,
    Read,
};

// Reads the prefixes whose flags are in recognisedFlags (in the order above, the sided
// ones after the others where asked for) and the key code.
Parsed parse(QStringView binding, quint64 recognisedFlags = ~quint64(0), Sides sides = Sides::Ignored);

} // namespace PVLKeyBinding
