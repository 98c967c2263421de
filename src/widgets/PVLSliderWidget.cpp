/*
 * Builds a bar slider with optional step buttons at its ends and turns changes of its value into
 * sliderMoved calls. The value lives in m_pendingValue until makeView creates the slider, and from
 * then on is read from the slider's integer position. setRawValue raises m_settingValue while it
 * moves the knob, so the valueChanged connection can tell changes made by code from those made by
 * dragging. A button press goes through stepSlider, which sets the value silently and then calls
 * sliderMoved itself. Subclasses give sliderMoved its meaning and can pass a movement on with
 * reportMovement, which runs either a handler in the trigger's script or the trigger's actions.
 */
#include "widgets/PVLSliderWidget.h"

#include "actions/PVLActionTopics.h"
#include "app/PVLColor.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/MIRSliderCell.h"
#include "model/Gesture.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTagView.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "widgets/PVLWidgetEnvironment.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Serves both as the text searched for in the trigger's script and as the name of the function
// called there, so the two uses must stay the same.
const QString kHandler = QStringLiteral("pvlWidgetSliderMoved");

// The side buttons are as wide as their picture and this much more.
constexpr double kButtonPadding = 16;

} // namespace

// ---- LADSlider

MIRSliderCell* LADSlider::initWithKnobImage(const QImage& knobImage, bool drawKnobBackground, bool doNotDrawWithPadding,
                                            QWidget* parent)
{
    // A null result is passed on as it is; makeView then falls back to a plain QSlider.
    MIRSliderCell* cell = MIRSliderCell::initWithKnobImage(knobImage, parent);
    if (cell) {
        cell->setDrawKnobBackground(drawKnobBackground);
        cell->setDoNotDrawKnobWithPadding(doNotDrawWithPadding);
    }
    return cell;
}

MIRSliderCell* LADSlider::initWithKnobImage(const QImage& knobImage, const QImage& minimumValueImage,
                                            const QImage& maximumValueImage, bool rawKnobBackground,
                                            bool doNotDrawWithPadding, QWidget* parent)
{
    MIRSliderCell* cell = MIRSliderCell::initWithKnobImage(knobImage, minimumValueImage, maximumValueImage, parent);
    if (cell) {
        cell->setDrawKnobBackground(rawKnobBackground);
        cell->setDoNotDrawKnobWithPadding(doNotDrawWithPadding);
    }
    return cell;
}

// ---- PVLSliderWidget

PVLSliderWidget::PVLSliderWidget(Gesture* row, PVLWidgetEnvironment& env) : PVLWidgetVC(row), m_env(env)
{
    // A missing, negative or absurd width is no width.
    const std::optional<double> width = PVLTouchBarItemSettings(json()).number(QStringLiteral("PVLTBWidgetWidth"));
    const double w = double(float(width.value_or(0)));
    // NaN fails the comparison and gives 0. The cap keeps the conversion to an integer defined and
    // lets makeView narrow the width to int; fractions are cut off, so 120.7 becomes 120.
    m_width = w > 0 ? qint64(std::min(w, 1e9)) : 0;
}

QSlider* PVLSliderWidget::slider()
{
    // Called for its effect: building the view runs makeView, which fills m_slider.
    view();
    return m_slider;
}

float PVLSliderWidget::sliderValue() const
{
    // Without a slider this is the last value passed to setRawValue, already clamped. Dragging
    // does not update m_pendingValue.
    if (!m_slider)
        return float(m_pendingValue);
    return float(double(m_slider->value()) / kSteps);
}

void PVLSliderWidget::setRawValue(double value)
{
    // Infinities become 0 just as NaN does, not the nearer end of the range.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    m_pendingValue = clamped;
    if (!m_slider)
        return;
    // setValue emits valueChanged before it returns, so the flag has to be up around the call or
    // the change would count as the user's.
    m_settingValue = true;
    // Rounding absorbs the float error of a step: 0.7 read as a float plus 0.1 gives about
    // 79999.999, which must land on 80000, not 79999.
    m_slider->setValue(int(std::lround(clamped * kSteps)));
    m_settingValue = false;
}

void PVLSliderWidget::setSliderValue(double value)
{
    setRawValue(value);
}

// For example 0.456 becomes 45.6, then 46, then 0.46. Dividing as a double gives the double
// closest to 0.46; widening a float quotient would pass stray digits on to the script.
double PVLSliderWidget::roundedValue(float value)
{
    // Multiplication and rounding in 32 bits, the division in 64.
    const float hundredths = std::round(value * 100.0f);
    return double(hundredths) / 100.0;
}

double PVLSliderWidget::sliderValueRounded() const
{
    return roundedValue(sliderValue());
}

QImage PVLSliderWidget::resizedIcon(const QImage& image) const
{
    return sizedItemIcon(image, json());
}

void PVLSliderWidget::stepSlider(double delta)
{
    const int pattern =
        int(pvl::UserDefaults::standard().integerForKey(QStringLiteral("PVLTouchBarHapticFeedbackRelease")));
    // Pattern 0 means no haptic.
    if (pattern != 0)
        m_env.actuatey(pattern);
    // setRawValue keeps the valueChanged connection quiet, so the explicit call below reports the
    // step once. It also reports when the value is already at an end and clamping leaves it
    // unchanged.
    setRawValue(double(sliderValue()) + delta);
    sliderMoved(m_slider);
}

void PVLSliderWidget::decreaseSliderValue()
{
    stepSlider(-0.1);
}

void PVLSliderWidget::increaseSliderValue()
{
    stepSlider(0.1);
}

void PVLSliderWidget::sliderMoved(QSlider* sender)
{
    Q_UNUSED(sender);
}

void PVLSliderWidget::callSliderHandler(const QString& script, bool useJS,
                                        const std::function<void(const QString&)>& replyHandler)
{
    PVLScriptActions* scripts = m_env.scripts();
    // With no script runner the call is dropped and replyHandler is never invoked.
    if (!scripts)
        return;
    PVLReply reply;
    if (replyHandler)
        reply = [replyHandler](const QVariant& result) {
            const QString text = result.toString();
            // The lambda captures by reference, so this depends on the call not returning before
            // the lambda has run; a queued call would need copies.
            PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] { replyHandler(text); });
        };
    scripts->runAppleScriptInBackgroundFunction(script, kHandler, QVariantList{sliderValueRounded()}, useJS, reply);
}

void PVLSliderWidget::reportMovement(const std::function<void(const QString&)>& replyHandler)
{
    Gesture* row = gesture();
    if (!row)
        return;
    const QString script = row->launchPath();
    // A plain, case-sensitive text search: the name found anywhere in the script selects the
    // handler path, and the trigger's ordinary actions are then not performed.
    if (!script.contains(kHandler)) {
        m_env.performActionForGesture(row);
        return;
    }
    switch (row->action()) {
    case 252:
    case 253:
        callSliderHandler(script, true, replyHandler);
        break;
    case 195:
    case 172:
        callSliderHandler(script, false, replyHandler);
        break;
    default:
        break;
    }
}

std::unique_ptr<QWidget> PVLSliderWidget::makeView()
{
    auto view = std::make_unique<PVLTagView>();
    view->resize(int(m_width), 40);
    const PVLTouchBarItemSettings s(json());
    const bool showLeft = s.truth(QStringLiteral("PVLTouchBarShowLeftIconForSlider"));
    const bool showRight = s.truth(QStringLiteral("PVLTouchBarShowRightIconForSlider"));
    const bool knobWhite = s.truth(QStringLiteral("PVLTouchBarSliderDrawKnobIconWhite"));
    const bool knobBackground = s.truth(QStringLiteral("PVLTouchBarSliderDrawKnobBackground"));
    const bool knobWithoutPadding = s.truth(QStringLiteral("PVLTBDrawKnobWithoutPadding"));
    // Red applies when the key is absent. A colour that is present but invalid leaves the
    // palette's own highlight in place further down.
    const QColor trackColour = s.contains("PVLTouchBarButtonColor")
        ? PVLColor::colorWithRGBString(s.json().value(QStringLiteral("PVLTouchBarButtonColor")))
        : QColor(Qt::red);
    Gesture* row = gesture();

    // A side button from the default picture or the trigger's icon (an icon that does
    // not decode leaves the button out).
    const auto sideButton = [&](bool shown, const QImage& fallback, const QByteArray& iconData,
                                void (PVLSliderWidget::*action)()) -> PVLTouchBarButton* {
        if (!shown)
            return nullptr;
        const QImage image = iconData.isEmpty() ? fallback : resizedIcon(QImage::fromData(iconData));
        if (image.isNull())
            return nullptr;
        auto* button = new PVLTouchBarButton;
        // The template mark travels inside the image as a text entry, the same one systemImage
        // writes.
        button->setImage(image, image.text(QStringLiteral("template")) == QLatin1String("1"));
        button->setImagePosition(PVLTouchBarButton::ImageOnly);
        button->setIconOnly(true);
        button->setBackgroundColor(Qt::black);
        // A systemImage picture is 44 pixels at ratio 2, so 22 points wide, and its button 38.
        button->setFrame(QRectF(0, 0, image.deviceIndependentSize().width() + kButtonPadding, 30));
        // The member pointer is called virtually, so a subclass's override of the step methods is
        // the one that runs.
        QObject::connect(button, &PVLTouchBarButton::clicked, this, [this, action] { (this->*action)(); });
        return button;
    };
    PVLTouchBarButton* decrease =
        sideButton(showLeft, m_leftImage, row ? row->icondata() : QByteArray(), &PVLSliderWidget::decreaseSliderValue);
    PVLTouchBarButton* increase = sideButton(showRight, m_rightImage, row ? row->icondata2() : QByteArray(),
                                             &PVLSliderWidget::increaseSliderValue);

    // The knob picture; one that does not decode gives the plain slider.
    QSlider* slider = nullptr;
    const QByteArray knobData = row ? row->icondata3() : QByteArray();
    if (!knobData.isEmpty()) {
        const QImage knob = resizedIcon(QImage::fromData(knobData));
        if (MIRSliderCell* cell = LADSlider::initWithKnobImage(knob, knobBackground, knobWithoutPadding)) {
            cell->setKnobImageIsTemplate(knobWhite);
            slider = cell;
        }
    }
    if (!slider)
        slider = new QSlider(Qt::Horizontal);
    const double decreaseWidth = decrease ? decrease->frame().width() : 0;
    const double increaseWidth = increase ? increase->frame().width() : 0;
    // Never narrower than nothing, whatever the buttons take.
    const double sliderWidth = std::max(0.0, double(m_width) - decreaseWidth - increaseWidth);
    // With a width of 250 and two 38-point buttons the slider starts at 38 and is 174 wide, which
    // puts the increase button at 212.
    slider->setGeometry(int(decreaseWidth), 0, int(sliderWidth), 30);
    // The range must come before setValue, since QSlider's default maximum of 99 would clamp the
    // position.
    slider->setRange(0, kSteps);
    slider->setSingleStep(kSteps / 100);
    slider->setPageStep(kSteps / 10);
    QPalette palette = slider->palette();
    if (trackColour.isValid()) {
        QColor opaque = trackColour;
        opaque.setAlpha(255);
        palette.setColor(QPalette::Highlight, opaque);
    }
    slider->setPalette(palette);
    // Set before the connection is made, so the starting value is not taken for a movement.
    slider->setValue(int(std::lround(m_pendingValue * kSteps)));
    QObject::connect(slider, &QSlider::valueChanged, this, [this] {
        if (!m_settingValue)
            sliderMoved(m_slider);
    });
    m_slider = slider;
    if (increase)
        increase->setFrame(QRectF(slider->geometry().x() + sliderWidth, 0, increaseWidth, 30));

    // In this order: the slider, the increase button, the decrease button.
    slider->setParent(view.get());
    for (PVLTouchBarButton* b : {increase, decrease})
        if (b) {
            // From here the view owns the button. The members are QPointers and turn null when the
            // view is destroyed.
            b->setParent(view.get());
            b->setGeometry(b->frame().toRect());
        }
    m_decreaseButton = decrease;
    m_increaseButton = increase;
    // Runs last, with the slider and button members filled, so an override can set the knob with
    // setSliderValue.
    viewDidLoad();
    return view;
}

QImage PVLSliderWidget::systemImage(SystemImage which)
{
    // 22 points at twice the pixels, black shapes on a clear ground (a template).
    QImage image(44, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter opens, so that all coordinates below are in points on a 22 by 22
    // square.
    image.setDevicePixelRatio(2);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::black);
    if (which == SystemImage::VolumeLow || which == SystemImage::VolumeHigh) {
        QPainterPath speaker;
        speaker.moveTo(3, 8.5);
        speaker.lineTo(6.5, 8.5);
        speaker.lineTo(11, 4.5);
        speaker.lineTo(11, 17.5);
        speaker.lineTo(6.5, 13.5);
        speaker.lineTo(3, 13.5);
        speaker.closeSubpath();
        p.drawPath(speaker);
        p.setBrush(Qt::NoBrush);
        const int waves = which == SystemImage::VolumeLow ? 1 : 3;
        for (int i = 0; i < waves; ++i) {
            const double r = 3.5 + 3 * i;
            // Qt measures arcs in sixteenths of a degree from three o'clock, so each wave spans 45
            // degrees either side of it and opens away from the speaker. The radii are 3.5, 6.5
            // and 9.5, the widest ending at x = 20.5.
            p.drawArc(QRectF(11 - r, 11 - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
        }
    } else {
        const bool big = which == SystemImage::BrightnessUp;
        const double core = big ? 3.5 : 2.5;
        const double ray = big ? 4 : 2.5;
        p.drawEllipse(QPointF(11, 11), core, core);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            const QPointF dir(std::cos(a), std::sin(a));
            // Rays start 2 points outside the disc: from 5.5 to 9.5 off the centre for the big
            // sun, 4.5 to 7 for the small one.
            p.drawLine(QPointF(11, 11) + dir * (core + 2), QPointF(11, 11) + dir * (core + 2 + ray));
        }
    }
    p.end();
    image.setText(QStringLiteral("template"), QStringLiteral("1"));
    return image;
}
