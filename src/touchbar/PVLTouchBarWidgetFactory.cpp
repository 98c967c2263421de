/*
 * Keeps two separate tables of makers keyed by gesture type, filled through registration and
 * consulted anew for each row the bar builds.
 */
#include "touchbar/PVLTouchBarWidgetFactory.h"

#include "model/Gesture.h"
#include "touchbar/PVLTouchBarButton.h"

PVLTouchBarWidgetRegistry& PVLTouchBarWidgetRegistry::shared()
{
    static PVLTouchBarWidgetRegistry registry;
    return registry;
}

void PVLTouchBarWidgetRegistry::registerController(qint64 type, ControllerMaker maker)
{
    // An empty maker is never stored, so the lookups can call whatever they find without testing
    // it.
    if (maker)
        m_controllers.insert(type, std::move(maker));
    else
        m_controllers.remove(type);
}

void PVLTouchBarWidgetRegistry::registerButton(qint64 type, ButtonMaker maker)
{
    if (maker)
        m_buttons.insert(type, std::move(maker));
    else
        m_buttons.remove(type);
}

std::unique_ptr<PVLTouchBarWidgetController> PVLTouchBarWidgetRegistry::widgetControllerForGesture(Gesture* row)
{
    // A null row takes the end iterator, so it gives null just as an unregistered type does.
    const auto it = row ? m_controllers.constFind(row->gestureType()) : m_controllers.constEnd();
    return it == m_controllers.constEnd() ? nullptr : it.value()(row);
}

std::unique_ptr<PVLTouchBarButton> PVLTouchBarWidgetRegistry::buttonWidgetForGesture(Gesture* row)
{
    const auto it = row ? m_buttons.constFind(row->gestureType()) : m_buttons.constEnd();
    return it == m_buttons.constEnd() ? nullptr : it.value()(row);
}
