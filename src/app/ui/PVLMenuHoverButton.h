#pragma once

#include <QIcon>
#include <QPushButton>

// A picture button that shows its alternate picture while the pointer is over it.
class PVLMenuHoverButton : public QPushButton
{
    Q_OBJECT
public:
    PVLMenuHoverButton(const QIcon& image, const QIcon& alternateImage, QWidget* parent = nullptr);

    QIcon mainImage() const { return m_mainImage; }
    QIcon hoverImage() const { return m_hoverImage; }
    // Takes the current picture as the main one and the alternate one as the hover picture.
    void setup(const QIcon& alternateImage);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QIcon m_mainImage;
    QIcon m_hoverImage;
};
