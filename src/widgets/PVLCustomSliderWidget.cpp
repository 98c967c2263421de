/*
 * A background script's reply sets the knob, and moving the knob far enough calls a handler
 * script. The shared state is the last reported position: a script reply, a reported drag and a
 * side button each overwrite it, and the next drag is measured from it. Settings are read before
 * the first run, and an external refresh or a reload starts the same run again. A reply arrives on
 * another thread and touches the widget only after its hop to the main one.
 */
#include "widgets/PVLCustomSliderWidget.h"

#include "actions/PVLActionTopics.h"
#include "app/PVLWeakTimer.h"
#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "widgets/PVLWidgetEnvironment.h"
#include "widgets/PVLWidgetRefresh.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace {

// Only intervals above this schedule a refresh.
constexpr double kMinimumInterval = 0.1;

} // namespace

PVLCustomSliderWidget::PVLCustomSliderWidget(Gesture* row) : PVLCustomSliderWidget(row, PVLWidgetEnvironment::shared())
{ }

PVLCustomSliderWidget::PVLCustomSliderWidget(Gesture* row, PVLWidgetEnvironment& env) : PVLSliderWidget(row, env)
{
    readSettings();
    runScript();
    m_refreshObserver =
        PVLObserveExternalRefresh(this, [this](const QString& uuid) { runScriptIfTriggeredExternally(uuid); });
}

PVLCustomSliderWidget::~PVLCustomSliderWidget()
{
    // The timer's callback casts its target to this class, so the timer ends while the object is
    // still whole.
    m_updateTimer.cancel();
}

void PVLCustomSliderWidget::readSettings()
{
    const PVLTouchBarItemSettings s(json());
    m_triggerPercentage = double(float(s.number(QStringLiteral("PVLTouchBarSliderTriggerPercentage")).value_or(0)));
    // Read as a 32-bit float and compared in double precision (a stored 0.1 is then
    // slightly more than 0.1).
    m_interval = double(float(s.number(QStringLiteral("PVLTouchBarScriptUpdateInterval")).value_or(0)));
    // One timer at a time: a reload ends the one before.
    m_updateTimer.cancel();
    // A missing interval reads as 0 and leaves this empty timer in place, so no periodic run takes
    // place.
    m_updateTimer = {};
    if (m_interval > kMinimumInterval)
        m_updateTimer = PVLWeakTimer::scheduledTimerWithTimeInterval(
            m_interval, this, [](QObject* target) { static_cast<PVLCustomSliderWidget*>(target)->runScript(); }, true);
}

void PVLCustomSliderWidget::runScript()
{
    PVLScriptActions* scripts = env().scripts();
    if (!scripts)
        return;
    const PVLTouchBarItemSettings s(json());
    const QString source = s.string(QStringLiteral("PVLTouchBarAppleScriptString")).value_or(QString());
    const bool useJS = s.number(QStringLiteral("PVLScriptType")).value_or(0) != 0;
    // The script can outlast the widget. The guarded pointer turns null when the widget is
    // destroyed, and it is tested on the main thread, not on the runner's.
    QPointer<PVLCustomSliderWidget> self(this);
    scripts->runAppleScriptInBackground(source, useJS, [self](const QVariant& result) {
        const QString text = result.toString();
        PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
            if (self)
                self->takeValueReply(text);
        });
    });
}

void PVLCustomSliderWidget::runScriptIfTriggeredExternally(const QString& uuid)
{
    // The empty check keeps a notification without an identifier from matching a row whose own
    // identifier is empty.
    if (gesture() && !uuid.isEmpty() && uuid == gesture()->uniqueIdentifier())
        runScript();
}

double PVLCustomSliderWidget::numberOfReply(const QString& reply)
{
    // The longest decimal number at the start, after white space; "nan", "inf" and text
    // are no number.
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?))"));
    const QRegularExpressionMatch m = number.match(reply);
    if (!m.hasMatch())
        return 0;
    // "0.75 done" gives 0.75. "1e999" fits the pattern but overflows to infinity, which the next
    // line turns into 0.
    const double value = m.captured(1).toDouble();
    return std::isfinite(value) ? value : 0;
}

void PVLCustomSliderWidget::takeValueReply(const QString& reply)
{
    const double value = numberOfReply(reply);
    // Before the view exists only the remembered position changes.
    if (hasSlider())
        setSliderValue(value);
    // A reply of 1.5 leaves 1.5 as the reference, so a drag to 0.9 then counts as a distance of
    // 0.6.
    m_lastPosition = value;
}

void PVLCustomSliderWidget::callHandler()
{
    Gesture* row = gesture();
    if (!row)
        return;
    // 252 and 253 run JavaScript; every other action AppleScript.
    const bool useJS = row->action() == 252 || row->action() == 253;
    callSliderHandler(row->launchPath(), useJS);
}

void PVLCustomSliderWidget::sliderMoved(QSlider* sender)
{
    Q_UNUSED(sender);
    const double v = double(sliderValue());
    const double d = std::abs(m_lastPosition - v);
    // With a percentage of 0.1 and a reference of 0.5, a drag to 0.55 ends here and leaves the
    // reference alone, so small moves add up until one passes 0.6. Close to either end the
    // distance does not matter.
    if (!(d > m_triggerPercentage || v <= 0.001 || v >= 0.999))
        return;
    m_lastPosition = v;
    callHandler();
}

void PVLCustomSliderWidget::step(double direction)
{
    const int pattern = int(pvl::UserDefaults::standard().integerForKey(QStringLiteral("PVLTouchBarHapticFeedback")));
    if (pattern != 0)
        env().actuatey(pattern);
    // A step is exactly one percentage, which the "more than" test in sliderMoved would not
    // reliably pass, so this path calls the handler without that test.
    setSliderValue(double(sliderValue()) + direction * m_triggerPercentage);
    // The handler hears the value the knob shows after the step.
    m_lastPosition = double(sliderValue());
    callHandler();
}

void PVLCustomSliderWidget::decreaseSliderValue()
{
    step(-1);
}

void PVLCustomSliderWidget::increaseSliderValue()
{
    step(1);
}

bool PVLCustomSliderWidget::updateJSON(const QString& uniqueIdentifier)
{
    if (!PVLSliderWidget::updateJSON(uniqueIdentifier))
        return false;
    // Reached only when the base class accepts the update; otherwise the running timer and the
    // values read earlier stay.
    readSettings();
    runScript();
    return true;
}
