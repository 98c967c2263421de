#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The configuration form of MIDI triggers: the command type (stored as trigger type
// 5000 + the command), the note or controller number, the device-name filter, the value
// condition, the notes that must be held, the repeat of Note On triggers, comments and a
// display icon. It opens the MIDI event viewer and can fill itself from the last message
// the MIDI centre received.
class PVLFormConfigMIDI
{
public:
    static constexpr qint64 kTypeBase = 5000;
    static constexpr qint64 kControlChange = 191;
    static constexpr qint64 kNoteOn = 159;
    static constexpr qint64 kOnEveryChange = 6;
    static constexpr qint64 kRunAppleScriptAsync = 195;

    // The flag is not consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static QList<PVLFormItemPtr> midiGroup(pvl::ManagedObject* row);

    // The script a Control Change trigger starts with: the value handler of the MIDI
    // centre, changing the output volume.
    static QString controlChangeTemplate();
};
