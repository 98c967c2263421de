#pragma once

#include "FormWindowTestSupport.h"

#include "preferences/forms/PVLFormConfigBaseCell.h"
#include "preferences/forms/PVLFormConfigurationVC.h"

#include <QLayout>
#include <QVariant>

#include <ostream>

// One row of a configuration column as a test reads it: the cell's class, its item's
// field id, the value the column gave it (the form's current value) and whether it is
// disabled.
struct PvlFormRow
{
    QString cellClass;
    QString fieldID;
    QVariant value;
    bool disabled = false;

    bool operator==(const PvlFormRow& o) const
    {
        return cellClass == o.cellClass && fieldID == o.fieldID && value == o.value && disabled == o.disabled;
    }
};

inline void PrintTo(const PvlFormRow& r, std::ostream* os)
{
    *os << "{" << r.cellClass.toStdString() << ", " << r.fieldID.toStdString() << ", "
        << r.value.toString().toStdString() << (r.disabled ? ", disabled}" : "}");
}

// The harness of every cell kind's tests: a stored trigger filled by the test and a form
// builder go in, the rows of the real configuration column come out; values are set
// through the cells as a user would set them, saved with the column's save button, and
// the stored row is read back.
class FormCellHarness : public FormWindowTest
{
protected:
    // Shows the items' form for a new stored trigger (of the class and type given), after
    // fill has set its stored values; the column is built when this returns.
    Gesture* showForm(const std::function<QList<PVLFormItemPtr>()>& items,
                      const std::function<void(Gesture*)>& fill = {}, qint64 type = 101, qint64 triggerClass = 1)
    {
        useItems(items);
        Gesture* g = addStoredTrigger(type);
        g->setIsTouchpad(triggerClass);
        if (fill)
            fill(g);
        selectAndBuild(g);
        return g;
    }

    PVLFormConfigurationVC* pane() const { return qobject_cast<PVLFormConfigurationVC*>(root->configurationVC()); }

    QList<PVLFormConfigBaseCell*> cells() const
    {
        QList<PVLFormConfigBaseCell*> out;
        for (QWidget* row : pane()->rows())
            if (auto* cell = qobject_cast<PVLFormConfigBaseCell*>(row))
                out << cell;
        return out;
    }
    QList<PvlFormRow> rows() const
    {
        QList<PvlFormRow> out;
        for (PVLFormConfigBaseCell* cell : cells()) {
            const QString id = cell->formItem() ? cell->formItem()->formFieldID : QString();
            out << PvlFormRow{QString::fromLatin1(cell->metaObject()->className()), id,
                              bridge->service().currentFormValues().value(id), cell->disabled()};
        }
        return out;
    }
    PVLFormConfigBaseCell* cellFor(const QString& fieldID) const
    {
        for (PVLFormConfigBaseCell* cell : cells())
            if (cell->formItem() && cell->formItem()->formFieldID == fieldID)
                return cell;
        return nullptr;
    }
    // What a cell kind's own test does through its controls; here the plain report.
    void change(const QString& fieldID, const QVariant& value)
    {
        if (PVLFormConfigBaseCell* cell = cellFor(fieldID))
            cell->reportChange(value);
    }
    // The save button, then the rebuild that follows.
    void save()
    {
        pane()->saveButton()->click();
        advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    }
    bool edited() const { return bridge->service().currentFormValues().value(PVLFormDidEdit).toBool(); }
};
