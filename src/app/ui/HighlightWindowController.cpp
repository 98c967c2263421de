/*
 * Shows a translucent dashed frame over a rectangle of the desktop. The controller owns one
 * parentless window, whose layout without margins stretches the content view over it, so changing
 * the window's geometry is enough to move and resize the drawing. Placing the frame and showing
 * the window are separate calls: setting a frame does not make a hidden window appear.
 */
#include "app/ui/HighlightWindowController.h"

#include "app/ui/PVLBezierPathHelpers.h"
#include "app/ui/PVLOverlayShape.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kCornerRadius = 5;
constexpr double kLineWidth = 3;
constexpr double kDash = 7;
constexpr double kAlpha = 0.5;
const QRect kInitialFrame(0, 0, 100, 100);

// Rounds position and size separately, so the size does not depend on where the rectangle lies: x
// 10.5 with width 20.5 gives 11 and 21. Halves go away from zero.
QRect rounded(const QRectF& r)
{
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}

} // namespace

HLVHighlightWindowContentView::HLVHighlightWindowContentView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HLVHighlightWindowContentView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.fillPath(path, QColor::fromRgbF(1.0f, 0.695f, 0.624f, 0.48f));
    // The inner half of the outline, in white dashes and then red ones in the gaps.
    const double dash = kDash / (kLineWidth * 2); // dash lengths count in doubled pen widths
    // Qt multiplies dash lengths by the pen width: 7 / (3 * 2) is about 1.17, which at a stroked
    // width of 6 gives dashes and gaps of 7.
    QPen white(Qt::white, kLineWidth);
    white.setDashPattern({dash, dash});
    p.setPen(white);
    PVLBezierPathHelpers::strokeInsideWithinRect(p, path, QRectF(rect()));
    QPen red(QColor::fromRgbF(0.659f, 0.007f, 0.12f, 0.89f), kLineWidth);
    red.setDashPattern({dash, dash});
    // Starting one dash into the pattern makes red begin with a gap where white begins with a
    // dash. The colours alternate only while both pens share the path, width and dash lengths.
    red.setDashOffset(dash);
    p.setPen(red);
    PVLBezierPathHelpers::strokeInsideWithinRect(p, path, QRectF(rect()));
}

HighlightWindowController::HighlightWindowController()
    : m_window(std::make_unique<QWidget>(nullptr,
                                         Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                             Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                                             Qt::X11BypassWindowManagerHint))
{
    m_window->setAttribute(Qt::WA_TranslucentBackground);
    m_window->setAttribute(Qt::WA_ShowWithoutActivating);
    m_window->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_window->setWindowTitle(QStringLiteral("Pivolan Highlight"));
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HLVHighlightWindowContentView(m_window.get()));
    m_window->setGeometry(kInitialFrame);
    // Without a compositor only the dashed outline is part of the window.
    QWidget* window = m_window.get();
    new PVLOverlayShape::Keeper(window, [window] { return PVLOverlayShape::outline(window->rect(), int(kLineWidth)); });
    // This opacity comes on top of the view's own alpha: the fill's 0.48 ends up at about 0.24.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        m_window->setWindowOpacity(kAlpha);
}

HighlightWindowController::~HighlightWindowController() = default;

void HighlightWindowController::setHighlightFrame(const QRectF& frame, bool animate)
{
    if (!animate) {
        m_window->setGeometry(rounded(frame));
        return;
    }
    // Runs for 100 ms from wherever the window is now. The animation is the window's child and
    // deletes itself when it stops, so no pointer to it is kept.
    auto* animation = new QPropertyAnimation(m_window.get(), "geometry", m_window.get());
    animation->setDuration(int(kAnimationSeconds * 1000));
    animation->setStartValue(m_window->geometry());
    animation->setEndValue(rounded(frame));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void HighlightWindowController::showWindow()
{
    m_window->show();
}

void HighlightWindowController::hideWindow()
{
    m_window->hide();
}
