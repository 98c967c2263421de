#include "app/ui/DBOverlayWindowBkgrnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kBigTextPoints = 55;
constexpr double kLittleTextPoints = 20;
constexpr double kTextGap = 5;
constexpr double kRoundCornerRadius = 20;

} // namespace

PVLOverlayView::PVLOverlayView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PVLOverlayView::setFillColor(const QColor& color) { m_fill = color, update(); }
void PVLOverlayView::setStrokeColor(const QColor& color) { m_stroke = color, update(); }
void PVLOverlayView::setBorderWidth(double width) { m_borderWidth = width, update(); }
void PVLOverlayView::setCornerRadius(double radius) { m_cornerRadius = radius, update(); }
void PVLOverlayView::setBigText(const QString& text) { m_bigText = text, update(); }
void PVLOverlayView::setLittleText(const QString& text) { m_littleText = text, update(); }
void PVLOverlayView::setImage(const QImage& image) { m_image = image, update(); }

void PVLOverlayView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double inset = m_borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
    p.fillPath(path, m_fill);
    if (m_borderWidth > 0 && m_stroke.isValid())
        p.strokePath(path, QPen(m_stroke, m_borderWidth));
    if (!m_image.isNull()) {
        const QSize size = m_image.size().scaled(box.size().toSize(), Qt::KeepAspectRatio);
        const QRectF target(box.center() - QPointF(size.width() / 2.0, size.height() / 2.0), size);
        p.drawImage(target, m_image);
    }
    if (m_bigText.isEmpty() && m_littleText.isEmpty())
        return;
    QFont big(QStringLiteral("Helvetica"));
    big.setPointSizeF(kBigTextPoints);
    QFont little(QStringLiteral("Helvetica"));
    little.setPointSizeF(kLittleTextPoints);
    const QFontMetricsF bigMetrics(big);
    const QFontMetricsF littleMetrics(little);
    const double bigHeight = m_bigText.isEmpty() ? 0 : bigMetrics.height();
    const double littleHeight = m_littleText.isEmpty() ? 0 : littleMetrics.height();
    const double gap = bigHeight > 0 && littleHeight > 0 ? kTextGap : 0;
    double y = (height() - bigHeight - gap - littleHeight) / 2;
    p.setPen(Qt::white);
    if (bigHeight > 0) {
        p.setFont(big);
        p.drawText(QRectF(0, y, width(), bigHeight), Qt::AlignHCenter | Qt::AlignVCenter, m_bigText);
        y += bigHeight + gap;
    }
    if (littleHeight > 0) {
        p.setFont(little);
        p.drawText(QRectF(0, y, width(), littleHeight), Qt::AlignHCenter | Qt::AlignVCenter, m_littleText);
    }
}

DBOverlayWindowBkgrnd::DBOverlayWindowBkgrnd(const QColor& fillColor, const QColor& strokeColor, const QRectF& rect,
                                             double borderWidth, bool blurBackground, bool roundCorners,
                                             const QRectF& finalFrame, const QRectF& screenFrame)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      m_finalFrame(finalFrame), m_screenFrame(screenFrame), m_blur(blurBackground)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    setWindowTitle(QStringLiteral("Pivolan Overlay"));
    m_view = new PVLOverlayView(this);
    m_view->setFillColor(fillColor);
    m_view->setStrokeColor(strokeColor);
    m_view->setBorderWidth(borderWidth);
    m_view->setCornerRadius(roundCorners ? kRoundCornerRadius : 0);
    setFrame(rect);
}

void DBOverlayWindowBkgrnd::setFrame(const QRectF& frame)
{
    m_frame = frame;
    const QRect r(int(std::lround(frame.x())), int(std::lround(frame.y())), int(std::lround(frame.width())),
                  int(std::lround(frame.height())));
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
