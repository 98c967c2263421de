#pragma once

#include "actions/PVLActionTopics.h"

#include <QtGlobal>

// The action numbers as data: for each number with an operation, the topic and the
// operation it reaches and how its arguments are read from the action row. Numbers
// that are not in the table (retired or unnamed ones, and anything out of range) run
// no operation.
namespace PVLActionNumbers {

constexpr qint64 kLowest = 1;
constexpr qint64 kHighest = 272;

// How an entry's arguments come from the row (an absent row reads as empty fields).
enum class Args
{
    None,
    Row, // the row itself
    LaunchPath, // `launchPath`
    LaunchPathAndYes, // `launchPath`, then YES
    LaunchPathAndString, // `launchPath`, `additionalString`
    LaunchPathAndActionInteger, // `launchPath`, `additionalActionString` as an integer
    ActionString, // `additionalActionString`
    ActionInteger, // `additionalActionString` as an integer, then YES
    LaunchPathFloat, // `launchPath` as a float (seconds)
    Point, // `launchPath` as a point "{x, y}"
    PointAndInteger, // that point, then `additionalInteger`
    ActionNumber, // the action number itself
    Yes,
    No,
    ModifierDown, // 1 and the held modifiers with the entry's flag
    ModifierUp, // 0 and no flags
    Binding, // posts the entry's keyboard-shortcut binding
    Inline, // handled by a case of its own in PVLActions
};

struct Entry
{
    qint64 first;
    qint64 last;
    PVLActionTopicId topic;
    // The operation's name; "%1" stands for (number - first + base).
    const char* operation;
    Args args = Args::None;
    qint64 base = 0;
    // The modifier flag of ModifierDown entries; the binding of Binding entries.
    quint64 flag = 0;
    const char* binding = nullptr;
};

// The entry of the number, or null.
const Entry* entryFor(qint64 action);
// The operation name the entry gives for the number.
QString operationName(const Entry& entry, qint64 action);

} // namespace PVLActionNumbers
