/*
 * Keeps one colour dialog, made on first need, and passes the user's picks to the current target's
 * action.
 */
#include "app/ui/PVLColorPanel.h"

#include <QColorDialog>

PVLColorPanel& PVLColorPanel::sharedColorPanel()
{
    static PVLColorPanel* panel = new PVLColorPanel(); // lives as long as the application
    return *panel;
}

QColorDialog* PVLColorPanel::dialog()
{
    // The guarded pointer turns null if the dialog is destroyed, and the next call then makes and
    // connects a new one.
    if (!m_dialog) {
        m_dialog = new QColorDialog();
        m_dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        m_dialog->setOption(QColorDialog::NoButtons, true);
        m_dialog->setWindowTitle(QObject::tr("Colors"));
        connect(m_dialog, &QColorDialog::currentColorChanged, this, &PVLColorPanel::userPicked);
    }
    return m_dialog;
}

void PVLColorPanel::setTarget(QObject* target, Action action)
{
    m_target = target;
    m_action = target ? std::move(action) : Action();
}

void PVLColorPanel::clearTarget()
{
    m_target = nullptr;
    m_action = nullptr;
}

QColor PVLColorPanel::color() const
{
    // Asking for the colour does not create the dialog; until there is one the answer is white.
    return m_dialog ? m_dialog->currentColor() : QColor(Qt::white);
}

void PVLColorPanel::setColor(const QColor& color)
{
    // The dialog emits its change signal during setCurrentColor(), so the flag has to be up around
    // that call to keep userPicked() silent.
    m_settingFromCode = true;
    dialog()->setCurrentColor(color);
    m_settingFromCode = false;
}

void PVLColorPanel::setShowsAlpha(bool shows)
{
    dialog()->setOption(QColorDialog::ShowAlphaChannel, shows);
}

bool PVLColorPanel::isVisible() const
{
    return m_dialog && m_dialog->isVisible();
}

void PVLColorPanel::orderFront()
{
    dialog()->show();
    m_dialog->raise();
}

void PVLColorPanel::close()
{
    if (m_dialog)
        m_dialog->hide();
}

void PVLColorPanel::userPicked(const QColor& color)
{
    if (m_settingFromCode || !m_target || !m_action)
        return;
    // Replacing m_action while it runs would destroy the function being executed.
    const Action action = m_action; // the action may change the target
    action(color);
}
