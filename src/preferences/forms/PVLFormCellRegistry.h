#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class PVLFormConfigBaseCell;
class QWidget;

// The cell layouts of the configuration column by name: one factory per field-type
// string (the layout of a field type carries its name). A field type without an entry
// gives no row. Each cell kind registers itself here when the program starts.
class PVLFormCellRegistry
{
public:
    using Factory = std::function<PVLFormConfigBaseCell*(QWidget* parent)>;

    static PVLFormCellRegistry& shared();

    void registerCell(const QString& layoutName, Factory factory);
    void unregisterCell(const QString& layoutName);
    bool hasCell(const QString& layoutName) const { return m_factories.contains(layoutName); }
    // The registered names, sorted.
    QStringList layoutNames() const;
    // A new cell of the layout; null when none is registered.
    PVLFormConfigBaseCell* makeCell(const QString& layoutName, QWidget* parent) const;

private:
    QHash<QString, Factory> m_factories;
};
