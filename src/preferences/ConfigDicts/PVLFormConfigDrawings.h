#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The configuration form of drawing triggers: a 70 x 70 preview of the recorded drawing,
// the button that opens the drawing recorder (where the drawing, its name and its
// minimum score are set), the HUD and the notes.
class PVLFormConfigDrawings
{
public:
    static inline const QString kRecorderSheet = QStringLiteral("PVLMouseGestureRecorder");

    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static QList<PVLFormItemPtr> drawingsGroup(pvl::ManagedObject* row);
};
