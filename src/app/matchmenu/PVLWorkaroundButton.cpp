/*
 * Styles the button of the program's panels and closes the enclosing window after the base class
 * has handled a mouse release.
 */
#include "app/matchmenu/PVLWorkaroundButton.h"

#include <QPointer>

PVLWorkaroundButton::PVLWorkaroundButton(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFlat(true);
    setStyleSheet(
        QStringLiteral("PVLWorkaroundButton { text-align: left; border: none; background: transparent; padding: 0px; }"
                       "PVLWorkaroundButton:hover, PVLWorkaroundButton:pressed {"
                       " background: palette(highlight); color: palette(highlighted-text); }"));
}

void PVLWorkaroundButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The click handler run by the base class may delete the panel, so a guarded pointer is taken
    // first.
    QPointer<QWidget> panel(window());
    QPushButton::mouseReleaseEvent(event);
    if (panel)
        panel->close();
}
