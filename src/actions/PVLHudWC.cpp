/*
 * Puts up short-lived overlays, one per screen, and runs their fade, slide and removal. The static
 * functions choose the content, build a controller for a screen through makeHUD and start it with
 * showHUD, which also sets the timer for closing. A controller listens for the notification that a
 * new HUD has opened and closes early when it comes. That notification therefore has to be posted
 * before the new controllers are built, or they would close themselves. Closing ends in
 * deleteLater, so callers get a pointer they do not own and should not keep.
 */
#include "actions/PVLHudWC.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLTextPlaceholders.h"
#include "app/ui/DBOverlayWindowBkgrnd.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"

#include <QRegularExpression>

namespace {

// At 60 steps a second, a fade of 0.3 seconds takes about 18 steps.
constexpr double kFrameInterval = 1.0 / 60;

// A static inside a function is built at its first use, so setVariables may be called early
// without depending on the order in which files are initialised.
PVLHudWC::Variables& variablesSource()
{
    static PVLHudWC::Variables source;
    return source;
}

} // namespace

void PVLHudWC::setVariables(Variables variables)
{
    variablesSource() = std::move(variables);
}

QColor PVLHudWC::defaultColor()
{
    return QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.68f);
}

QRectF PVLHudWC::frameOnScreen(const pvl::Screen& screen)
{
    // On a 1920 by 1080 screen at the origin, x is 960 - 110 = 850 and y is 540 - 110 = 430.
    // Adding the screen's own origin keeps this right for a second screen beside the first.
    const QRectF f = screen.frame;
    return QRectF(f.x() + f.width() * 0.5 - kSize / 2, f.y() + f.height() * 0.5 - kSize / 2, kSize, kSize);
}

QString PVLHudWC::substituteVariables(const QString& text)
{
    // Without a closing brace there can be no placeholder, and without a source there are no
    // values, so the variables are not fetched.
    if (!text.contains(QLatin1Char('}')) || !variablesSource())
        return text;
    // Fetched once per text, so all its placeholders see the same state.
    const auto [temporary, persistent] = variablesSource()();
    // Braces are excluded inside the name, so in "{a{b}" only "{b}" matches.
    static const QRegularExpression placeholder(QStringLiteral(R"(\{([^{}]*)\})"));
    QString out;
    qsizetype last = 0;
    // In "Hi {x}!" the match covers positions 3 to 5: "Hi " is copied, then the value, and last
    // becomes 6, so the final mid() adds "!". Matching runs over the original text, so braces
    // inside an inserted value are not replaced again.
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        out += text.mid(last, m.capturedStart() - last);
        if (temporary.contains(name))
            out += PVLTextPlaceholders::describeValue(temporary.value(name));
        else if (persistent.contains(name))
            out += PVLTextPlaceholders::describeValue(persistent.value(name));
        else
            out += m.captured(0);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// The controller has no parent and no other owner; it frees itself at the end of the close that
// showHUD schedules.
PVLHudWC* PVLHudWC::makeHUD(const pvl::Screen& screen, const QColor& color)
{
    const QRectF frame = frameOnScreen(screen);
    auto window =
        std::make_unique<DBOverlayWindowBkgrnd>(color, Qt::white, frame, kBorderWidth, false, true, frame, frame);
    window->overlayView()->setCornerRadius(kCornerRadius);
    window->overlayView()->setSolidWithoutCompositor(true);
    // showHUD makes the window visible before the first animation step, so the starting opacity
    // has to be in place already.
    window->setAlphaValue(kStartAlpha);
    return new PVLHudWC(std::move(window));
}

void PVLHudWC::showHUDForGesture(const Gesture* gesture)
{
    if (!gesture)
        return;
    // Posted once and ahead of the loop. Posted per screen, it would make the HUD of the second
    // screen close that of the first.
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(kNewHUDOpened));
    const QColor color = pvl::PVLData::getFillColorForGesture(gesture);
    const Trait* trait = gesture->trait();
    const bool traitHUD = trait && trait->showHud();
    // A trait with its own HUD wins over a picture, and the gesture's name is the last resort when
    // there is no picture.
    const QImage image = traitHUD ? QImage() : pvl::PVLData::getHUDImageForGesture(gesture);
    for (const pvl::Screen& screen : pvl::desktop().screens()) {
        if (traitHUD) {
            showHudForTrait(trait, screen, kTriggerHUDSeconds, color);
        } else if (!image.isNull()) {
            PVLHudWC* hud = showHUDWithImage(image, screen, kTriggerHUDSeconds, color);
            // Setting the direction after the HUD is already showing is early enough, because it
            // is read only when the close begins.
            hud->setDirection(pvl::PVLData::getDirectionForGestureID(gesture->gestureType()));
        } else {
            showHudWithBigText(pvl::PVLData::getGestureNameForID(gesture->gestureType()), QString(), screen,
                               kTriggerHUDSeconds, color);
        }
    }
}

void PVLHudWC::showHudWithBigText(const QString& bigText, const QString& littleText, double duation,
                                  const QColor& color, qint64 direction)
{
    // This path does not post the new-HUD notification, so HUDs already open run out their own
    // time.
    for (const pvl::Screen& screen : pvl::desktop().screens())
        showHudWithBigText(bigText, littleText, screen, duation, color)->setDirection(direction);
}

PVLHudWC* PVLHudWC::showHudForTrait(const Trait* trait, const pvl::Screen& screen, double duation, const QColor& color)
{
    return showHudWithBigText(trait ? trait->hudText() : QString(), trait ? trait->hudDetailText() : QString(), screen,
                              duation, color);
}

PVLHudWC* PVLHudWC::showHudWithBigText(const QString& bigText, const QString& littleText, const pvl::Screen& screen,
                                       double duation, const QColor& color)
{
    PVLHudWC* hud = makeHUD(screen, color);
    // Placeholders are resolved here, once; a variable that changes later does not alter a HUD on
    // screen.
    hud->window()->overlayView()->setBigText(substituteVariables(bigText));
    hud->window()->overlayView()->setLittleText(substituteVariables(littleText));
    // Needed before showHUD, which starts the close timer with this value; the default is 0.
    hud->setShowDuration(duation);
    hud->showHUD();
    return hud;
}

void PVLHudWC::showHudWithImageNamed(const QString& name)
{
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(kNewHUDOpened));
    const QImage image = PVLImageHelpers::imageNamed(name);
    for (const pvl::Screen& screen : pvl::desktop().screens())
        showHUDWithImage(image, screen, kImageHUDSeconds);
}

PVLHudWC* PVLHudWC::showHUDWithImage(const QImage& image, const pvl::Screen& screen, double duation)
{
    return showHUDWithImage(image, screen, duation, defaultColor());
}

PVLHudWC* PVLHudWC::showHUDWithImage(const QImage& image, const pvl::Screen& screen, double duation,
                                     const QColor& color)
{
    PVLHudWC* hud = makeHUD(screen, color);
    hud->setShowDuration(duation);
    hud->window()->overlayView()->setImage(image);
    hud->showHUD();
    return hud;
}

void PVLHudWC::addOperationsTo(PVLActionTopicRouter& system)
{
    system.add(QStringLiteral("showHUDForGesture:"), [](const PVLOperation& op) {
        // The operation's own row is preferred. Otherwise the first argument must hold a Gesture
        // pointer stored as void*, since the cast cannot check the type. A missing argument gives
        // null, which showHUDForGesture ignores.
        const Gesture* row = op.row ? op.row : static_cast<Gesture*>(op.arguments.value(0).value<void*>());
        showHUDForGesture(row);
        return QVariant();
    });
    system.add(QStringLiteral("showHudWithBigText:andLittleText:duation:withColor:direction:"),
               [](const PVLOperation& op) {
                   const QVariantList& a = op.arguments;
                   // value() past the end of the list gives an invalid variant, so missing
                   // arguments become empty texts, a duration of 0, the default colour and no
                   // slide.
                   const QColor color = a.value(3).value<QColor>();
                   showHudWithBigText(a.value(0).toString(), a.value(1).toString(), a.value(2).toDouble(),
                                      color.isValid() ? color : defaultColor(), a.value(4).toLongLong());
                   return QVariant();
               });
}

// ---- the controller ------------------------------------------------------------------------------

namespace {
const char* const kControllerProperty = "pvlHudController";
}

PVLHudWC* PVLHudWC::controllerOf(const QObject* window)
{
    return window ? qobject_cast<PVLHudWC*>(window->property(kControllerProperty).value<QObject*>()) : nullptr;
}

PVLHudWC::PVLHudWC(std::unique_ptr<DBOverlayWindowBkgrnd> window) : m_window(std::move(window))
{
    // Stored as QObject* because controllerOf asks the variant for exactly that type and then
    // casts down.
    m_window->setProperty(kControllerProperty, QVariant::fromValue<QObject*>(this));
    auto& center = pvl::NotificationCenter::defaultCenter();
    m_newHUDObserver = pvl::ScopedObserver(center,
                                           center.addObserver(QLatin1String(kNewHUDOpened), nullptr,
                                                              [this](const pvl::Notification&) { closeHUD(true); }));
}

PVLHudWC::~PVLHudWC()
{
    // Both timers' callbacks use this object and its window, so neither may fire once destruction
    // has begun.
    m_timedClose.cancel();
    m_animation.cancel();
}

void PVLHudWC::showHUD()
{
    m_window->show();
    m_window->raise();
    // Opacity runs from 0.2 to 1.0, so halfway it is 0.2 + 0.8 * 0.5 = 0.6.
    animate(kFadeSeconds, [this](double t) { m_window->setAlphaValue(kStartAlpha + (1.0 - kStartAlpha) * t); }, {});
    // The time counts from the start of the fade-in. With 0.9 seconds the HUD is fully opaque for
    // about 0.6, and the fade-out then adds 0.3.
    m_timedClose = pvl::clock().callAfter(m_showDuration, [this] { closeHUD(false); });
}

void PVLHudWC::closeHUD(bool byNotification)
{
    // The timer and a notification can both ask for the close; the first one wins and the
    // animation is not restarted.
    if (m_closing)
        return;
    m_closing = true;
    if (byNotification)
        m_timedClose.cancel();
    m_newHUDObserver.reset();
    // The close may interrupt the fade-in, so it starts from the current frame and opacity.
    // Beginning at 1.0 would make a half-visible HUD flash.
    const QRectF start = m_window->frame();
    const QPointF end = originForCurrentDirection();
    const double startAlpha = m_window->alphaValue();
    animate(
        kFadeSeconds,
        [this, start, end, startAlpha](double t) {
            m_window->setAlphaValue(startAlpha * (1.0 - t));
            m_window->setFrame(QRectF(start.topLeft() + (end - start.topLeft()) * t, start.size()));
        },
        // The window lives until its fade has ended, then goes with its controller.
        [this] {
            m_window->hide();
            // This runs inside a callback held by the controller's own timer, so the deletion
            // waits for the event loop.
            deleteLater();
        });
}

QPointF PVLHudWC::originForCurrentDirection() const
{
    // The window moves by its own size plus the gap. From (850, 430), SlideUp ends at y = 430 -
    // 220 - 10 = 200 and SlideRight at x = 850 + 220 + 10 = 1080.
    const QRectF f = m_window->frame();
    // Top-left coordinates: up is towards smaller y.
    switch (m_direction) {
    case SlideUp:
        return {f.x(), f.y() - f.height() - kSlideGap};
    case SlideDown:
        return {f.x(), f.y() + f.height() + kSlideGap};
    case SlideLeft:
        return {f.x() - f.width() - kSlideGap, f.y()};
    case SlideRight:
        return {f.x() + f.width() + kSlideGap, f.y()};
    default:
        // Other directions fade in place.
        return f.topLeft();
    }
}

void PVLHudWC::animate(double seconds, std::function<void(double)> step, std::function<void()> done)
{
    // There is one animation per controller: the fade-out replaces a fade-in still running, so the
    // two do not both set the opacity.
    m_animation.cancel();
    const double start = pvl::clock().now();
    step(0);
    m_animation = pvl::clock().callEvery(kFrameInterval, 0, [this, start, seconds, step, done] {
        // The clock's time is a float count of seconds: the last frame may fall a hair short.
        const double elapsed = pvl::clock().now() - start;
        // With seconds at 0 the first test already holds, so the division by zero is not reached.
        // For 0.3 seconds, an elapsed 0.2999995 counts as finished.
        const double t = elapsed >= seconds - 1e-6 ? 1.0 : std::clamp(elapsed / seconds, 0.0, 1.0);
        step(t);
        if (t >= 1.0) {
            // Cancelled before done(), so an animation started from done() would not be stopped by
            // this line.
            m_animation.cancel();
            if (done)
                done();
        }
    });
}
