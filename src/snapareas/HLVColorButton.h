#pragma once

#include <QColor>
#include <QPushButton>

// A button that shows a colour inside its bezel: the colour wells of the snap-area editor.
class HLVColorButton : public QPushButton
{
public:
    explicit HLVColorButton(QWidget* parent = nullptr);

    QColor innerBackgroundColor() const { return m_innerBackgroundColor; }
    void setInnerBackgroundColor(const QColor& c);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_innerBackgroundColor = Qt::blue;
};
