#pragma once

#include "input/mouse/YarrowMouse.h"

#include <QList>

#include <memory>

// Listens to the readers of all connected mice as their delegate; its answers do
// nothing. (The program creates none: mice reach it as desktop input.)
class PVLClickRecognizer : public YarrowMouseDelegate
{
public:
    PVLClickRecognizer();
    // Stops every reader listening and drops them.
    ~PVLClickRecognizer() override;

    const QList<std::shared_ptr<YarrowMouse>>& allMice() const { return m_allMice; }
    const QList<int>& mouseButtons() const { return m_mouseButtons; }

private:
    QList<std::shared_ptr<YarrowMouse>> m_allMice;
    QList<int> m_mouseButtons;
};
