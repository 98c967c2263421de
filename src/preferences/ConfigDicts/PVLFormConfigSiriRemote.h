#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The configuration form of Siri Remote triggers (trigger class 8, types 319-350): the
// button or surface gesture, then three tabs ("SiriRemoteMainTab"): HUD, notes and -
// for the surface gestures that can last - the repeat; where to trigger and the named
// trigger after release; and help (pairing, an example configuration for the selected
// app, mouse control). Choosing another type resets the stored repeat to none (rate -1,
// delay 0); an unchecked repeat box stores rate -1 as well, so repetition stops.
class PVLFormConfigSiriRemote
{
public:
    static inline const QString kMainTab = QStringLiteral("SiriRemoteMainTab");
    static inline const QString kPairingInfo = QStringLiteral("PVLSiriRemotePairingInfo");
    static constexpr double kNoRepeat = -1;

    // The row is passed on to siriRemoteGroup; the flag is not consulted.
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    // The six top-level items (the row is not consulted).
    static QList<PVLFormItemPtr> siriRemoteGroup(pvl::ManagedObject* row);
    // Whether the type's gesture can last, so that its action may repeat.
    static bool repeats(qint64 type);

    // The pairing help, opened by class name from the help tab.
    static void registerSheets();
};
