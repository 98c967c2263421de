#pragma once

#include "platform/desktop/Accessibility.h"

#include <QPushButton>
#include <QVariant>

#include <optional>

// A flat, left-aligned button of the program's panels: it is highlighted while the
// pointer is over it or the mouse is down on it, sends its click as any button does, and
// closes its window once the mouse goes up. It carries the object it stands for.
class PVLWorkaroundButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PVLWorkaroundButton(QWidget* parent = nullptr);

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }
    // The window the window switcher raises when the button is chosen; none for the
    // buttons of other panels.
    std::optional<pvl::AXElement> windowToSwitchTo() const { return m_windowToSwitchTo; }
    void setWindowToSwitchTo(std::optional<pvl::AXElement> window) { m_windowToSwitchTo = window; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QVariant m_representedObject;
    std::optional<pvl::AXElement> m_windowToSwitchTo;
};
