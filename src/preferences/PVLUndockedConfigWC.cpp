/*
 * Hosts a configuration column in a window of its own and hands it back to the preferences window
 * on closing. The caller sets the parent frame, then calls setRootWC, which fills, registers and
 * places the column, and then showWindow. Closing by the user reaches closeEvent and docks back;
 * closeWithoutDocking sets m_docking first so that the same event does not.
 */
#include "preferences/PVLUndockedConfigWC.h"

#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QCloseEvent>
#include <QVBoxLayout>

PVLUndockedConfigWC::PVLUndockedConfigWC(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PVLUndockedConfig"));
    setWindowTitle(QStringLiteral("Configuration"));
    // Closing only hides the window; the object and its column live on until their owner deletes
    // them.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_configuration = qobject_cast<PVLConfigurationVC*>(PVLInterfaceFiles::shared().instantiateControllerWithIdentifier(
        QStringLiteral("NewPreferences"), QStringLiteral("PVLConfigurationVC"), this));
    if (m_configuration)
        layout->addWidget(m_configuration);
}

PVLUndockedConfigWC::~PVLUndockedConfigWC() = default;

PVLConfigurationVC* PVLUndockedConfigWC::configurationVC() const
{
    return m_configuration;
}

PVLRootPreferencesWC* PVLUndockedConfigWC::rootWC() const
{
    return m_root;
}

void PVLUndockedConfigWC::setParentWindowFrame(const QRect& frame)
{
    m_parentWindowFrame = frame;
}

// A parent at 100, 50 of size 900 by 600 gives 1000, 50 and 300 by 600. QRect's right() would be
// one less, 999.
QRect PVLUndockedConfigWC::frameBesideParent(const QRect& parent)
{
    // Right of the preferences window, as high as it and a third of its width.
    return QRect(parent.x() + parent.width(), parent.y(), parent.width() / 3, parent.height());
}

void PVLUndockedConfigWC::setRootWC(PVLRootPreferencesWC* root)
{
    m_root = root;
    if (!root || !m_configuration)
        return;
    if (PVLWindowFormService* service = root->windowFormService())
        m_configuration->activeFormChanged(service->currentForm());
    root->setPVLConfigurationVC(m_configuration);
    m_configuration->setRootWC(root);
    setGeometry(frameBesideParent(m_parentWindowFrame));
}

void PVLUndockedConfigWC::showWindow()
{
    show();
    raise();
    activateWindow();
}

void PVLUndockedConfigWC::closeWithoutDocking()
{
    // close() delivers the close event before it returns, so the flag must be set first.
    m_docking = true;
    close();
}

void PVLUndockedConfigWC::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!m_docking && m_root) {
        // Set before dockBack, so that a close made while docking does not dock a second time.
        m_docking = true;
        m_root->dockBack();
    }
}
