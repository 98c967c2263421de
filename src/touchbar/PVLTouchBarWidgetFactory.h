#pragma once

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

class Gesture;
class PVLTouchBarButton;
class QWidget;

// What the bar needs of a widget's controller: its view, placed on the bar as the item,
// and the few calls the build makes. Widget controllers (the widgets' `PVLWidgetVC`
// base) implement it.
class PVLTouchBarWidgetController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The item's view; owned by the controller (or its view's parent once placed).
    virtual QWidget* view() = 0;
    // Script widgets: whether the widget runs its script when placed (the first run), and
    // the run itself.
    virtual bool isScriptWidget() const { return false; }
    virtual void setFirstRun(bool firstRun) { Q_UNUSED(firstRun); }
    virtual void runScript() { }
    // The app switcher: the list of running apps changed.
    virtual void updateApps() { }
};

// Makes the widgets of the bar by item type: view-controller widgets (sliders, script
// widgets, calendars, ...) and button widgets (battery, date and time, weather, now
// playing), which are bar buttons of their own. The bar sets a button widget's target
// (its taps reach the bar's tap handler) and its settings.
class PVLTouchBarWidgetFactory
{
public:
    virtual ~PVLTouchBarWidgetFactory() = default;
    // A new controller for the row's type; null when the type has none here.
    virtual std::unique_ptr<PVLTouchBarWidgetController> widgetControllerForGesture(Gesture* row) = 0;
    // A new button widget for the row's type; null when the type has none here.
    virtual std::unique_ptr<PVLTouchBarButton> buttonWidgetForGesture(Gesture* row) = 0;
};

// The program's widget factory: each widget registers the maker of its type once, at
// start; types without a maker get none (the bar logs "error creating button").
class PVLTouchBarWidgetRegistry : public PVLTouchBarWidgetFactory
{
public:
    using ControllerMaker = std::function<std::unique_ptr<PVLTouchBarWidgetController>(Gesture* row)>;
    using ButtonMaker = std::function<std::unique_ptr<PVLTouchBarButton>(Gesture* row)>;

    static PVLTouchBarWidgetRegistry& shared();

    // Replaces an earlier maker of the type; a null maker removes it.
    void registerController(qint64 type, ControllerMaker maker);
    void registerButton(qint64 type, ButtonMaker maker);

    std::unique_ptr<PVLTouchBarWidgetController> widgetControllerForGesture(Gesture* row) override;
    std::unique_ptr<PVLTouchBarButton> buttonWidgetForGesture(Gesture* row) override;

private:
    QHash<qint64, ControllerMaker> m_controllers;
    QHash<qint64, ButtonMaker> m_buttons;
};
