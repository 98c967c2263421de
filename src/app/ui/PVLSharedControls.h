#pragma once

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>

// Small subclasses of platform controls that the windows place by class name, each
// changing one behaviour of its base.

// Drops scroll-wheel events: neither scrolled nor passed on (Touch Bar widget views).
class PVLParentScrollingScrollview : public QScrollArea
{
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// Drops key presses.
class PVLScrollView : public QScrollArea
{
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Drops key presses.
class PVTabView : public QTabWidget
{
    Q_OBJECT
public:
    using QTabWidget::QTabWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A splitter whose dividers take no room.
class PVLSplitView : public QSplitter
{
    Q_OBJECT
public:
    explicit PVLSplitView(QWidget* parent = nullptr);
    explicit PVLSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
};

// Text that lets every click through to the views behind it.
class PVLClickThroughTextField : public QLabel
{
    Q_OBJECT
public:
    explicit PVLClickThroughTextField(const QString& text = {}, QWidget* parent = nullptr);
};

class PVLNoMouseTextField : public QLabel
{
    Q_OBJECT
public:
    explicit PVLNoMouseTextField(const QString& text = {}, QWidget* parent = nullptr);
};

// A text field with the platform's own key handling (copy and paste shortcuts).
class PVLCPTextField : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// A button that shows its image and bezel but never its title.
class PVLScrollingButton : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A menu item whose missing title reads "Localization Missing".
class PVLMenuItemX : public QAction
{
    Q_OBJECT
public:
    // A null title (not an empty one) is replaced.
    explicit PVLMenuItemX(const QString& title, QObject* parent = nullptr, const QKeySequence& keyEquivalent = {});
};

// A search field that remembers whether it took part in the last focus change.
class PVLSearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit PVLSearchField(QWidget* parent = nullptr);
    // Set after every focus change the field took part in (the base accepts every one).
    bool isActive() const { return m_isActive; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_isActive = false;
};

// A view that shows the up-down resize cursor while the pointer is over it.
class PVLResizeCursorView : public QWidget
{
    Q_OBJECT
public:
    explicit PVLResizeCursorView(QWidget* parent = nullptr);
};

// A text view drawn with grey-scale anti-aliasing (no sub-pixel font smoothing), which
// stays legible on layer-backed and transparent backgrounds.
class PVLPerformanceTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit PVLPerformanceTextView(QWidget* parent = nullptr);
};

// The container view of a trigger's configuration; notes its release in the log.
class PVLGestureView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~PVLGestureView() override;
};
