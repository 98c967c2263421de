/*
 * Builds the two panes of outline mode and carries their sizes from one session to the next: they
 * are restored during construction and saved whenever the user moves the divider. A plain widget
 * stands in for a pane the scene does not provide, so the configuration keeps index 1, which the
 * methods rely on.
 */
#include "preferences/PVLOutlineModeSplitController.h"

#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLSavedFrames.h"

#include <QHBoxLayout>
#include <QSplitter>

PVLOutlineModeSplitController::PVLOutlineModeSplitController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OutlineSplitViewController"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    layout->addWidget(m_split);
    const PVLInterfaceFiles& files = PVLInterfaceFiles::shared();
    auto* outline = qobject_cast<QWidget*>(files.instantiateControllerWithIdentifier(
        QStringLiteral("NewPreferences"), QStringLiteral("PVLOutlineModeVC"), m_split));
    m_split->addWidget(outline ? outline : new QWidget(m_split));
    auto* configuration = qobject_cast<QWidget*>(files.instantiateControllerWithIdentifier(
        QStringLiteral("NewPreferences"), QStringLiteral("PVLConfigurationVC"), m_split));
    m_split->addWidget(configuration ? configuration : new QWidget(m_split));
    // These sizes are in place before the restore, which then works on a splitter that already has
    // both panes.
    m_split->setSizes({600, 400});
    m_split->setObjectName(QLatin1String(kAutosaveName));
    m_restoring = true;
    PVLSavedFrames::restoreSplitView(*m_split, QLatin1String(kAutosaveName));
    m_restoring = false;
    connect(m_split, &QSplitter::splitterMoved, this, [this] {
        if (!m_restoring)
            PVLSavedFrames::saveSplitView(*m_split, QLatin1String(kAutosaveName));
    });
}

PVLConfigurationVC* PVLOutlineModeSplitController::configurationItem() const
{
    return qobject_cast<PVLConfigurationVC*>(m_split->widget(1));
}

void PVLOutlineModeSplitController::setConfigurationCollapsed(bool collapsed)
{
    m_split->widget(1)->setHidden(collapsed);
}

bool PVLOutlineModeSplitController::isConfigurationCollapsed() const
{
    // isHidden tells whether the pane itself was hidden. It stays false when merely the whole
    // split view is out of sight, as in column mode.
    return m_split->widget(1)->isHidden();
}
