#pragma once

#include <QWidget>

// The view that holds every custom item of the bar. A change of its width is announced
// ("PVLForceUpdateTouchBarFrames" on the in-process notification centre) before the new
// frame takes effect, so the bar is laid out again; a change of origin or height alone
// is not announced.
class PVLTouchBarContainerView : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kForceUpdateTouchBarFrames = "PVLForceUpdateTouchBarFrames";

    explicit PVLTouchBarContainerView(QWidget* parent = nullptr);

    void setFrame(const QRect& frame);
};
