#pragma once

#include <QWidget>

// The view of the bar's view controller and the content of the bar's scroll area. It
// takes key focus when asked, ignores being hidden, and swallows the emoji picker's
// action message (only logged). With autoresizing on, children marked sizable in both
// directions grow and shrink with it by the same amount.
class PVLCustomTouchBarView : public QWidget
{
    Q_OBJECT
public:
    // The mask value of a child that follows the width and the height of its parent.
    static constexpr int kWidthAndHeightSizable = 18;
    static constexpr const char* kAutoresizingMaskProperty = "pvlAutoresizingMask";

    explicit PVLCustomTouchBarView(QWidget* parent = nullptr);

    bool acceptsFirstResponder() const { return true; }
    void viewDidHide() { }
    // An emoji picker's choice that reached this view along the responder chain.
    void _emojiSelected(QObject* sender);

    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    // Turning it on takes the present size as the one the children were laid out for.
    void setAutoresizesSubviews(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_autoresizesSubviews = false;
    // The size the children were last laid out for (resize events of a hidden view come
    // late and without an old size).
    QSize m_laidOutSize;
};
