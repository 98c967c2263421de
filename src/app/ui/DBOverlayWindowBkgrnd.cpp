#include "app/ui/DBOverlayWindowBkgrnd.h"

#include "app/ui/HLVRectString.h"
#include "app/ui/PVLOverlayShape.h"
#include "platform/core/UserDefaults.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBigTextPoints = 55;
constexpr double kLittleTextPoints = 20;
constexpr double kTextGap = 5;
// The smallest size a text is shrunk to before it wraps instead.
constexpr double kSmallestTextPoints = 14;
// The space kept clear between the border and a text.
constexpr double kTextMargin = 6;

// The font at `points`, made smaller as far as kSmallestTextPoints so that the text's
// longest line fits the width.
QFont fittedFont(const QString& text, double points, double width)
{
    QFont font(QStringLiteral("Helvetica"));
    font.setPointSizeF(points);
    if (text.isEmpty() || width <= 0)
        return font;
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, QFontMetricsF(font).horizontalAdvance(line));
    if (widest > width)
        font.setPointSizeF(std::max(kSmallestTextPoints, std::floor(points * width / widest)));
    return font;
}
// Below this an animation is not worth running: the view jumps.
constexpr double kShortestAnimation = 0.05;

QRect rounded(const QRectF& r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

} // namespace

PVLOverlayView::PVLOverlayView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PVLOverlayView::setFillColor(const QColor& color)
{
    m_fill = color, update();
}
void PVLOverlayView::setStrokeColor(const QColor& color)
{
    m_stroke = color, update();
}
void PVLOverlayView::setBorderWidth(double width)
{
    m_borderWidth = width, update();
}
void PVLOverlayView::setCornerRadius(double radius)
{
    m_cornerRadius = radius, update();
}
void PVLOverlayView::setBigText(const QString& text)
{
    m_bigText = text, update();
}
void PVLOverlayView::setLittleText(const QString& text)
{
    m_littleText = text, update();
}
void PVLOverlayView::setImage(const QImage& image)
{
    m_image = image, update();
}

void PVLOverlayView::setSolidWithoutCompositor(bool solid)
{
    m_solid = solid;
    update();
    PVLOverlayShape::refreshShapeOf(window());
}

QRegion PVLOverlayView::boxRegion() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    return QRegion(path.toFillPolygon().toPolygon());
}

void PVLOverlayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const bool shaped = PVLOverlayShape::needed();
    QColor fill = m_fill;
    QColor stroke = m_stroke;
    if (shaped && m_solid) {
        // Seen whole but not see-through: the colours drawn at their full strength, over
        // the outermost colour, so that the smoothed pixels along the rounded edge, which
        // the window's shape keeps, blend with it rather than with black.
        fill.setAlphaF(1);
        stroke.setAlphaF(1);
        p.fillRect(rect(), m_borderWidth > 0 && stroke.isValid() ? stroke : fill);
    } else if (shaped) {
        // Shaped to its outline: the outline is drawn in the full colour of the border
        // (of the fill where there is none), as translucency does not show.
        QColor outline = m_borderWidth > 0 && m_stroke.isValid() ? m_stroke : m_fill;
        outline.setAlphaF(1);
        p.fillRect(rect(), outline);
        return;
    }
    const double inset = m_borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
    p.fillPath(path, fill);
    if (m_borderWidth > 0 && stroke.isValid())
        p.strokePath(path, QPen(stroke, m_borderWidth));
    if (!m_image.isNull()) {
        const QSize size = m_image.size().scaled(box.size().toSize(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(size.width() / 2.0, size.height() / 2.0), size);
        p.drawImage(target, m_image);
    }
    if (m_bigText.isEmpty() && m_littleText.isEmpty())
        return;
    // Texts fit inside the border: smaller where they are too wide, wrapped where even
    // the smallest size is.
    const QRectF textBox = box.adjusted(m_borderWidth / 2 + kTextMargin, 0, -(m_borderWidth / 2 + kTextMargin), 0);
    const QFont big = fittedFont(m_bigText, kBigTextPoints, textBox.width());
    const QFont little = fittedFont(m_littleText, kLittleTextPoints, textBox.width());
    constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
    auto heightOf = [&](const QFont& font, const QString& text) {
        return text.isEmpty() ? 0.0 : QFontMetricsF(font).boundingRect(textBox, kTextFlags, text).height();
    };
    const double bigHeight = heightOf(big, m_bigText);
    const double littleHeight = heightOf(little, m_littleText);
    const double gap = bigHeight > 0 && littleHeight > 0 ? kTextGap : 0;
    double y = (height() - bigHeight - gap - littleHeight) / 2;
    p.setPen(Qt::white);
    if (bigHeight > 0) {
        p.setFont(big);
        p.drawText(QRectF(textBox.x(), y, textBox.width(), bigHeight), kTextFlags, m_bigText);
        y += bigHeight + gap;
    }
    if (littleHeight > 0) {
        p.setFont(little);
        p.drawText(QRectF(textBox.x(), y, textBox.width(), littleHeight), kTextFlags, m_littleText);
    }
}

DBOverlayWindowBkgrnd::DBOverlayWindowBkgrnd(const QColor& fillColor, const QColor& strokeColor, const QRectF& rect,
                                             double borderWidth, bool blurBackground, bool roundCorners,
                                             const QRectF& finalFrame, const QRectF& screenFrame)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                  Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      m_screenFrame(screenFrame)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setWindowTitle(QStringLiteral("Pivolan Overlay"));
    m_frame = screenFrame;
    setGeometry(rounded(screenFrame));
    // Without a compositor the screen-sized window is shaped to the preview's outline.
    // A solid view (a HUD) is seen whole: its box.
    new PVLOverlayShape::Keeper(this, [this] {
        if (m_view && m_view->solidWithoutCompositor() && m_view->isVisibleTo(this))
            return m_view->boxRegion().translated(m_view->mapTo(this, QPoint(0, 0)));
        return PVLOverlayShape::outlinesOfWidgets(this, this);
    });
    reinitialize(fillColor, strokeColor, rect, borderWidth, blurBackground, roundCorners, finalFrame, screenFrame);
    // The first view is not kept for reuse: only views of later re-initialisations are.
    m_cacheViews = true;
    m_animationDuration = pvl::UserDefaults::standard().doubleForKey(QStringLiteral("previewWindowAnimationDuration"));
}

DBOverlayWindowBkgrnd::~DBOverlayWindowBkgrnd() = default;

void DBOverlayWindowBkgrnd::reinitialize(const QColor& fillColor, const QColor& strokeColor, const QRectF& rect,
                                         double borderWidth, bool blurBackground, bool roundCorners,
                                         const QRectF& finalFrame, const QRectF& /*screenFrame*/)
{
    if (m_animation)
        m_animation->stop();
    m_strokeColor = strokeColor;
    m_blur = blurBackground;
    if (m_view) {
        m_view->hide();
        // A view that is not kept goes with its replacement.
        const bool kept = std::any_of(m_previousOverlayViews.begin(), m_previousOverlayViews.end(),
                                      [this](const auto& entry) { return entry.second == m_view; });
        if (!kept)
            m_view->deleteLater();
        m_view = nullptr;
    }
    const QString key = HLVStringFromRect(rect);
    if (auto found = m_previousOverlayViews.find(key); found != m_previousOverlayViews.end()) {
        m_view = found->second;
        m_recentViews.remove(key);
        m_recentViews.push_front(key);
    } else {
        m_view = new PVLOverlayView(this);
        m_view->setGeometry(rounded(rect.translated(-m_frame.topLeft())));
        if (m_cacheViews) {
            m_previousOverlayViews.emplace(key, m_view);
            m_recentViews.push_front(key);
            // Start rectangles follow the pointer, so distinct keys keep coming: the least
            // recently shown view goes once the cache is full.
            while (int(m_recentViews.size()) > kMaxCachedViews) {
                const auto oldest = m_previousOverlayViews.find(m_recentViews.back());
                oldest->second->deleteLater();
                m_previousOverlayViews.erase(oldest);
                m_recentViews.pop_back();
            }
        }
    }
    m_view->setFillColor(fillColor);
    m_view->setBorderWidth(borderWidth);
    m_view->setCornerRadius(
        roundCorners ? pvl::UserDefaults::standard().doubleForKey(QStringLiteral("HLVCornerRoundness")) : 0);
    m_view->setStrokeColor(m_strokeColor);
    m_view->show();
    m_finalFrame = finalFrame;
}

QRectF DBOverlayWindowBkgrnd::overlayViewFrame() const
{
    return QRectF(m_view->geometry()).translated(m_frame.topLeft());
}

void DBOverlayWindowBkgrnd::animateOverlayViewTo(const QRectF& target, double seconds)
{
    if (m_animation)
        m_animation->stop();
    const QRect end = rounded(target.translated(-m_frame.topLeft()));
    if (seconds < kShortestAnimation) {
        m_view->setGeometry(end);
        return;
    }
    auto* animation = new QPropertyAnimation(m_view, "geometry", m_view);
    animation->setDuration(int(std::lround(seconds * 1000)));
    animation->setStartValue(m_view->geometry());
    animation->setEndValue(end);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void DBOverlayWindowBkgrnd::setFrame(const QRectF& frame)
{
    m_frame = frame;
    const QRect r = rounded(frame);
    setGeometry(r);
    m_view->setGeometry(0, 0, r.width(), r.height());
}

void DBOverlayWindowBkgrnd::setAlphaValue(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    // Windows without a platform behind them (tests) only keep the value.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        setWindowOpacity(m_alpha);
}
