#pragma once

#include <QWidget>

class QLabel;

// The plain content of a small instruction popover (the shortcut recorder's): a text,
// laid out by the layout "PVLGenericPopoverController".
class PVLGenericPopoverController : public QWidget
{
    Q_OBJECT
public:
    explicit PVLGenericPopoverController(QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_text = nullptr;
};
