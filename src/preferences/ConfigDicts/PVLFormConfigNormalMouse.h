#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

// The configuration form of normal-mouse buttons: two tabs ("NormalMouseMainTab"): the
// click recorder, the modifier keys and the notes on the first; the HUD, where to
// trigger, mouse down or up and the repeat on the second. A repeating button fires on
// mouse down. A trigger group of this class gets the group form.
class PVLFormConfigNormalMouse
{
public:
    static inline const QString kMainTab = QStringLiteral("NormalMouseMainTab");
    // The page the "Problems with click recognition?" button opens.
    static inline const QString kProblemsPage = QStringLiteral("https://docs.pivolan.app/docs/normal_mouse.html");

    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static QList<PVLFormItemPtr> normalMouseGroup(pvl::ManagedObject* row);
};
