#pragma once

// Closes every switcher panel a test left open (the panels ignore closes in their first
// 0.3 seconds: the caller advances its clock past that first).

#include "app/matchmenu/PVLWindowSwitcherWindow.h"

#include <QApplication>

inline void pvlCloseSwitcherPanels()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* panel = qobject_cast<PVLWindowSwitcherWindow*>(w))
            panel->close();
}
