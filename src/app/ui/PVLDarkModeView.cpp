#include "app/ui/PVLDarkModeView.h"

#include "platform/core/NotificationCenter.h"

#include <QEvent>

void PVLDarkModeView::viewDidChangeEffectiveAppearance()
{
    if (!m_initializedView) {
        m_initializedView = true;
        return;
    }
    pvl::NotificationCenter::defaultCenter().post(QStringLiteral("PVLAppearanceChanged"), this);
}

// Entering a shown window is the view's first appearance; palette changes after that
// are changes of the appearance.
void PVLDarkModeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_initializedView)
        viewDidChangeEffectiveAppearance();
}

void PVLDarkModeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_initializedView)
        viewDidChangeEffectiveAppearance();
}
