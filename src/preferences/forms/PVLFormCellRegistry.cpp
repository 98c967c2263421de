/*
 * Maps layout names to cell factories in one process-wide table, created on first use so that
 * registration works at any point of static initialization.
 */
#include "preferences/forms/PVLFormCellRegistry.h"

#include "preferences/forms/PVLFormConfigBaseCell.h"

PVLFormCellRegistry& PVLFormCellRegistry::shared()
{
    static PVLFormCellRegistry registry;
    return registry;
}

void PVLFormCellRegistry::registerCell(const QString& layoutName, Factory factory)
{
    // Registering a name again replaces its earlier factory.
    m_factories.insert(layoutName, std::move(factory));
}

void PVLFormCellRegistry::unregisterCell(const QString& layoutName)
{
    m_factories.remove(layoutName);
}

QStringList PVLFormCellRegistry::layoutNames() const
{
    QStringList names = m_factories.keys();
    names.sort();
    return names;
}

PVLFormConfigBaseCell* PVLFormCellRegistry::makeCell(const QString& layoutName, QWidget* parent) const
{
    const auto factory = m_factories.constFind(layoutName);
    // An empty factory gives null too, although hasCell() reports its name.
    return factory == m_factories.constEnd() || !*factory ? nullptr : (*factory)(parent);
}
