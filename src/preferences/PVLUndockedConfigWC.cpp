#include "preferences/PVLUndockedConfigWC.h"

#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {
constexpr int kUndockedWidth = 420;
} // namespace

PVLUndockedConfigWC::PVLUndockedConfigWC(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PVLUndockedConfig"));
    setWindowTitle(QStringLiteral("Configuration"));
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

void PVLUndockedConfigWC::setParentWindowFrame(const QRect& frame)
{
    setGeometry(frame.right() + 1, frame.top(), kUndockedWidth, frame.height());
}

void PVLUndockedConfigWC::setRootWC(PVLRootPreferencesWC* root)
{
    m_root = root;
    if (!root || !m_configuration)
        return;
    m_configuration->setRootWC(root);
    root->setPVLConfigurationVC(m_configuration);
    if (PVLWindowFormService* service = root->windowFormService())
        m_configuration->activeFormChanged(service->currentForm());
}

void PVLUndockedConfigWC::showWindow()
{
    show();
    raise();
    activateWindow();
}

void PVLUndockedConfigWC::closeWithoutDocking()
{
    m_docking = true;
    close();
}

void PVLUndockedConfigWC::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!m_docking && m_root) {
        m_docking = true;
        m_root->dockBack();
    }
}
