#pragma once

#include <QImage>
#include <QList>
#include <QVariantMap>

class Gesture;
class PVLTouchBarButton;
class PVLTouchBarCenter;

// Building the bar's items from the stored Touch Bar triggers, as the controller calls
// it: the rebuilds, the rows the bar would show now, the control-strip triggers, the
// open group, the re-layout after a widget changed size, and the control-strip button's
// icon and settings. The controller owns its build and attaches itself to it.
class PVLTouchBarBuild
{
public:
    virtual ~PVLTouchBarBuild() = default;

    virtual void attach(PVLTouchBarCenter* center) = 0;
    virtual void resetTouchBar() = 0;
    virtual void appChanged() = 0;
    virtual void setupTouchBarForCurrentApplication(bool reset) = 0;
    virtual void setupTouchBarForCurrentApplicationWithGestures(const QList<Gesture*>& rows, bool reset) = 0;
    // The rows the bar shows for the frontmost app and the keys held now.
    virtual QList<Gesture*> currentButtonGestures() = 0;
    // The control-strip triggers (type 653) of the frontmost app or the global one.
    virtual QList<Gesture*> currentControlStripButtons() = 0;
    virtual void showGroupForGesture(Gesture* group, bool forceRefresh) = 0;
    virtual void updateFramesAfterWidgetChange() = 0;
    // The trigger's icon sized for the bar; null when it has none.
    virtual QImage resizedIconForGesture(Gesture* row, const QVariantMap& settings) = 0;
    virtual void configureTouchBarButton(PVLTouchBarButton* button, Gesture* row, const QVariantMap& settings) = 0;
    // An item's tap (also the repetition of a held item).
    virtual void triggerAction(PVLTouchBarButton* sender) { (void)sender; }
};
