#pragma once

#include "touchbar/PVLTouchBarButton.h"
#include "widgets/PVLWidgetVC.h"

#include <QImage>
#include <QPointer>
#include <QSlider>

class MIRSliderCell;
class PVLWidgetEnvironment;

// The slider with a picture as its knob. The kit's slider cell is the whole control
// here (a Qt slider draws itself), so this makes and sets up one of those.
class LADSlider
{
public:
    // A slider with the knob picture and its two drawing flags; null without a picture.
    static MIRSliderCell* initWithKnobImage(const QImage& knobImage, bool drawKnobBackground, bool doNotDrawWithPadding,
                                            QWidget* parent = nullptr);
    // The same with the pictures drawn on the track before and after the knob; null
    // unless all three are given.
    static MIRSliderCell* initWithKnobImage(const QImage& knobImage, const QImage& minimumValueImage,
                                            const QImage& maximumValueImage, bool rawKnobBackground,
                                            bool doNotDrawWithPadding, QWidget* parent = nullptr);
};

// The base of the bar's slider widgets (volume, brightness, script slider): a horizontal
// slider from 0 to 1 between an optional decrease button on the left and an optional
// increase button on the right, built from the trigger's item settings and icons
// (icondata: decrease button, icondata2: increase button, icondata3: the knob). The base
// does nothing when the slider moves; each widget gives the movement its meaning.
// Main thread.
class PVLSliderWidget : public PVLWidgetVC
{
    Q_OBJECT
public:
    PVLSliderWidget(Gesture* row, PVLWidgetEnvironment& env);

    // The Qt slider's integer steps for the range 0...1.
    static constexpr int kSteps = 100000;

    qint64 width() const { return m_width; }
    QImage leftImage() const { return m_leftImage; }
    void setLeftImage(const QImage& image) { m_leftImage = image; }
    QImage rightImage() const { return m_rightImage; }
    void setRightImage(const QImage& image) { m_rightImage = image; }
    // The slider (built with the view).
    QSlider* slider();
    // Whether the view (and with it the slider) exists.
    bool hasSlider() const { return m_slider; }
    PVLTouchBarButton* decreaseButton() const { return m_decreaseButton; }
    PVLTouchBarButton* increaseButton() const { return m_increaseButton; }

    // The slider's value, 0...1, as every consumer reads it (a 32-bit float); 0 before
    // the view exists.
    float sliderValue() const;
    // Sets the knob (clamped to 0...1) without counting as a movement; before the view
    // exists the value is kept for it.
    void setSliderValue(double value);

    // An icon fitted to the icon box of the settings (template when grey).
    QImage resizedIcon(const QImage& image) const;
    // The value rounded to two decimals (in 32-bit floats, halves away from zero).
    double sliderValueRounded() const;
    static double roundedValue(float value);

    // The side buttons' actions: a haptic, the value stepped by 0.1, then sliderMoved.
    virtual void decreaseSliderValue();
    virtual void increaseSliderValue();
    // Every value change the user makes (also while dragging); nothing in the base.
    virtual void sliderMoved(QSlider* sender);

    // The report of a movement of the brightness and volume sliders: the trigger's
    // handler script "pvlWidgetSliderMoved" with the rounded value when its action text
    // defines one (JavaScript for 252 and 253, AppleScript for 195 and 172, no call for
    // other actions), else the trigger's actions as for a tap. The handler's reply goes to
    // replyHandler (on the main thread) when given.
    void reportMovement(const std::function<void(const QString&)>& replyHandler = {});
    // The handler call itself; the reply (if any) reaches replyHandler on the main thread.
    void callSliderHandler(const QString& script, bool useJS,
                           const std::function<void(const QString&)>& replyHandler = {});

    // Default side-button pictures of the system, drawn as templates: a speaker with
    // one or three waves, a small or a big sun.
    enum class SystemImage
    {
        VolumeLow,
        VolumeHigh,
        BrightnessDown,
        BrightnessUp
    };
    static QImage systemImage(SystemImage which);

protected:
    std::unique_ptr<QWidget> makeView() override;
    // Runs after the view is built; subclasses set the knob there.
    virtual void viewDidLoad() { }
    PVLWidgetEnvironment& env() { return m_env; }
    void stepSlider(double delta);

private:
    void setRawValue(double value);

    PVLWidgetEnvironment& m_env;
    qint64 m_width = 0;
    QImage m_leftImage;
    QImage m_rightImage;
    QPointer<QSlider> m_slider;
    QPointer<PVLTouchBarButton> m_decreaseButton;
    QPointer<PVLTouchBarButton> m_increaseButton;
    double m_pendingValue = 0;
    bool m_settingValue = false;
};
