/*
 * Implements small control subclasses that differ from their bases by one overridden event handler
 * or a few settings made in the constructor. They are independent of one another and share no
 * state.
 */
#include "app/ui/PVLSharedControls.h"

#include "app/PVLLog.h"

#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QWheelEvent>

void PVLParentScrollingScrollview::wheelEvent(QWheelEvent* event)
{
    // Accepting stops Qt from offering the event to the parent, and leaving out the base call
    // stops the scrolling here.
    event->accept();
}

void PVLScrollView::keyPressEvent(QKeyEvent* event)
{
    // Without the base call, arrow and page keys reaching this widget do not scroll it.
    event->accept();
}

void PVTabView::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

PVLSplitView::PVLSplitView(QWidget* parent) : QSplitter(parent)
{
    // Qt still gives a zero-width handle a few overlapping pixels to grab, so the divider can be
    // dragged.
    setHandleWidth(0);
}

PVLSplitView::PVLSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    setHandleWidth(0);
}

PVLClickThroughTextField::PVLClickThroughTextField(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Mouse events go to whatever lies beneath, as if the label were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PVLNoMouseTextField::PVLNoMouseTextField(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PVLScrollingButton::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the style option loses its text; text() still returns the title.
    option.text.clear();
    p.drawControl(QStyle::CE_PushButton, option);
}

PVLMenuItemX::PVLMenuItemX(const QString& title, QObject* parent, const QKeySequence& keyEquivalent)
    : QAction(title.isNull() ? QStringLiteral("Localization Missing") : title, parent)
{
    if (!keyEquivalent.isEmpty())
        setShortcut(keyEquivalent);
}

PVLSearchField::PVLSearchField(QWidget* parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    setPlaceholderText(tr("Search"));
    // Assistive tools name the field by what it is for, also when it holds text.
    setAccessibleName(tr("Search"));
}

void PVLSearchField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    m_isActive = true;
}

void PVLSearchField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    m_isActive = true;
}

PVLResizeCursorView::PVLResizeCursorView(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SizeVerCursor);
}

PVLPerformanceTextView::PVLPerformanceTextView(QWidget* parent) : QTextEdit(parent)
{
    QFont f = font();
    // Combining two enum values yields an integer, hence the cast back to the strategy type.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    setFont(f);
    document()->setDefaultFont(f);
}

PVLGestureView::~PVLGestureView()
{
    // This runs before the QWidget base deletes the child widgets, so they still exist when the
    // line is logged.
    PVLLog("MEM", "dealloc gestureview");
}
