#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The two five-step sensitivity sliders of the "Basic" page: each slider position
// writes a whole row of recognition values.
namespace PVLSensitivityTables {

enum class Kind
{
    Float,
    Bool,
    Integer
};

struct Row
{
    const char* key;
    Kind kind;
    double values[5];
};

const QList<Row>& magicMouseTable();
const QList<Row>& trackpadTable();

// The value a row stores for a slider position 1 to 5 (32-bit floats, booleans,
// integers); invalid for another position.
QVariant valueAt(const Row& row, qint64 position);
// Writes every key of the table for the position, in table order; nothing for a position
// outside 1 to 5.
void apply(const QList<Row>& table, qint64 position);

} // namespace PVLSensitivityTables
