// The bar's centre area with a mouse: a 300-point area over 1,200 points of buttons,
// scrolled by the wheel and by dragging; a drag does not click the button it started on,
// a click does; content that fits does not scroll.

#include "TouchBarTestSupport.h"

#include "touchbar/PVLTouchBarScrolling.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

class TouchBarScrollingTest : public PvlTest
{
protected:
    // An area 300 wide over buttons of 100 points each.
    void build(int buttons)
    {
        area = std::make_unique<QScrollArea>();
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget;
        content->setGeometry(0, 0, buttons * 100, 30);
        for (int i = 0; i < buttons; ++i) {
            auto* b = new QPushButton(QString::number(i), content);
            b->setGeometry(i * 100, 0, 100, 30);
            QObject::connect(b, &QPushButton::clicked, b, [this, i] { clicked << i; });
        }
        area->setWidget(content);
        area->setGeometry(0, 0, 300, 30);
        new PVLTouchBarScrolling(area.get());
        area->show();
        QApplication::processEvents();
    }
    QPushButton* button(int i) const { return area->widget()->findChildren<QPushButton*>().value(i); }
    int value() const { return area->horizontalScrollBar()->value(); }
    // A mouse event at x across the area (the pointer's place, whatever the content's
    // scrolling), sent to the widget that was pressed, as the window system would.
    void mouse(QWidget* w, QEvent::Type type, int x, Qt::MouseButtons buttons)
    {
        const QPointF global = area->mapToGlobal(QPointF(x, 15));
        QMouseEvent e(type, w->mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static bool wheel(QWidget* w, QPoint angle)
    {
        QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
        return e.isAccepted();
    }

    std::unique_ptr<QScrollArea> area;
    QList<int> clicked;
};

TEST_F(TouchBarScrollingTest, TheWheelScrollsSideways)
{
    build(12);
    const int notch = area->horizontalScrollBar()->singleStep() * QApplication::wheelScrollLines();
    const struct
    {
        const char* what;
        QPoint angle;
        int expected;
    } rows[] = {
        {"one notch down", {0, -120}, notch},
        {"another notch down", {0, -120}, 2 * notch},
        {"one notch up", {0, 120}, notch},
        {"a notch to the right", {-120, 0}, 2 * notch},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        wheel(button(1), r.angle);
        EXPECT_EQ(value(), r.expected);
    }
    EXPECT_TRUE(clicked.isEmpty());
}

TEST_F(TouchBarScrollingTest, ADragMovesTheContentAndClicksNothingWhileAClickStillClicks)
{
    build(12);
    QPushButton* first = button(1);
    mouse(first, QEvent::MouseButtonPress, 180, Qt::LeftButton);
    mouse(first, QEvent::MouseMove, 160, Qt::LeftButton);
    mouse(first, QEvent::MouseMove, 120, Qt::LeftButton);
    EXPECT_EQ(value(), 60);
    mouse(first, QEvent::MouseButtonRelease, 120, Qt::NoButton);
    EXPECT_TRUE(clicked.isEmpty());
    EXPECT_FALSE(first->isDown());

    // Back to the right by a drag on another button.
    QPushButton* second = button(2);
    mouse(second, QEvent::MouseButtonPress, 150, Qt::LeftButton);
    mouse(second, QEvent::MouseMove, 190, Qt::LeftButton);
    mouse(second, QEvent::MouseButtonRelease, 190, Qt::NoButton);
    EXPECT_EQ(value(), 20);
    EXPECT_TRUE(clicked.isEmpty());

    // A press and release in place: the button's click.
    mouse(second, QEvent::MouseButtonPress, 200, Qt::LeftButton);
    mouse(second, QEvent::MouseButtonRelease, 200, Qt::NoButton);
    EXPECT_EQ(clicked, QList<int>{2});
    EXPECT_EQ(value(), 20);
}

TEST_F(TouchBarScrollingTest, ContentThatFitsStaysWhereItIs)
{
    build(3);
    wheel(button(0), {0, -120});
    EXPECT_EQ(value(), 0);
    mouse(button(0), QEvent::MouseButtonPress, 80, Qt::LeftButton);
    mouse(button(0), QEvent::MouseMove, 10, Qt::LeftButton);
    mouse(button(0), QEvent::MouseButtonRelease, 10, Qt::NoButton);
    EXPECT_EQ(value(), 0);
}

} // namespace
