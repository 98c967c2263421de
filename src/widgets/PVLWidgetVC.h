#pragma once

#include "platform/core/NotificationCenter.h"
#include "touchbar/PVLTouchBarWidgetFactory.h"

#include <QImage>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class Gesture;

// The base of the bar's view-controller widgets: the widget's trigger (`gesture`) and
// its item settings (`json`), kept current: when the trigger's settings change
// ("PVLTouchBarItemShouldUpdateJSON" with its uniqueIdentifier) they are read again.
// The view is made on first use by makeView() (a plain view unless the widget makes its
// own); it goes with the controller, wherever the bar has put it.
class PVLWidgetVC : public PVLTouchBarWidgetController
{
    Q_OBJECT
public:
    PVLWidgetVC();
    explicit PVLWidgetVC(Gesture* row);
    ~PVLWidgetVC() override;

    QVariantMap json() const { return m_json; }
    void setJson(const QVariantMap& json) { m_json = json; }
    Gesture* gesture() const { return m_gesture; }
    void setGesture(Gesture* row) { m_gesture = row; }

    // YES when the notification named this widget's trigger and its trait holds
    // settings: `json` becomes them (JSON nulls dropped). Otherwise NO, `json` unchanged.
    virtual bool updateJSON(const QString& uniqueIdentifier);

    QWidget* view() override;

    // The item icon rule: the picture fitted to the icon box of the settings
    // ("PVLTouchBarItemIconWidth" / "...Height", else the default icon size), keeping its
    // ratio as the user default says, and marked as template ("template" text "1") when
    // grey. A null picture stays null.
    static QImage sizedItemIcon(const QImage& image, const QVariantMap& json);

protected:
    virtual std::unique_ptr<QWidget> makeView();

private:
    QVariantMap m_json;
    Gesture* m_gesture = nullptr;
    QPointer<QWidget> m_view;
    pvl::ScopedObserver m_observer;
};

// A view-controller widget with no state beyond the base: made with a trigger, it keeps
// neither the trigger nor settings. No trigger type makes one.
class PVLExternalDataWidget : public PVLWidgetVC
{
    Q_OBJECT
public:
    explicit PVLExternalDataWidget(Gesture* row = nullptr) { Q_UNUSED(row); }
};
