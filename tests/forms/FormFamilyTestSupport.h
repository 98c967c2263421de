#pragma once

#include "FormCellHarness.h"
#include "PvlLogLines.h"

#include "app/PVLLogger.h"
#include "preferences/ConfigDicts/PVLConfigDicts.h"
#include "preferences/PVLTopMenuVC.h"
#include "preferences/forms/PVLFormSegments.h"

#include <QAbstractButton>

// The forms of the trigger families as the program registers them, in the real
// configuration column: a stored trigger of a class is listed (the top menu shows its
// class) and selected, and the column's rows are read back as a table. A logger keeps
// the "FORM" lines.
class FormFamilyTest : public FormCellHarness
{
protected:
    void SetUp() override
    {
        FormCellHarness::SetUp();
        PVLRegisterConfigDicts();
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
    }
    void TearDown() override
    {
        PVLLogRemoveLogger(logger);
        FormCellHarness::TearDown();
    }

    // A stored trigger of the class and type (filled by fill) with its form shown.
    Gesture* showTrigger(qint64 triggerClass, qint64 type, const std::function<void(Gesture*)>& fill = {})
    {
        Gesture* g = addStoredTrigger(type);
        g->setIsTouchpad(triggerClass);
        if (fill)
            fill(g);
        if (auto* menu = dynamic_cast<PVLTopMenuVC*>(root->topMenu()))
            menu->activateTriggerWithTag(triggerClass);
        advance(1.5);
        // One row selected, whatever modifier state an earlier test left behind.
        if (auto* list = dynamic_cast<PVLLevel1VC*>(root->level1()))
            list->tableView()->clearSelection();
        selectAndBuild(g);
        return g;
    }

    // A tab of the tab switch clicked, and the column rebuilt.
    void clickTab(const QString& tabID, int index)
    {
        auto* tabs = qobject_cast<PVLFormSegments*>(cellFor(tabID));
        ASSERT_TRUE(tabs);
        tabs->segments().at(index)->click();
        advance(PVLConfigurationVC::kRebuildDelay);
    }

    // The column's rows: each cell's field id, or for a row without one its label.
    QStringList shown() const
    {
        QStringList out;
        for (PVLFormConfigBaseCell* cell : cells()) {
            const PVLFormItemPtr& item = cell->formItem();
            if (!item)
                continue;
            out << (item->formFieldID.isEmpty() ? item->formFieldType + ":" + item->formLabel1 : item->formFieldID);
        }
        return out;
    }
    bool shows(const QString& fieldID) const { return cellFor(fieldID) != nullptr; }
    PVLFormValues& values() { return bridge->service().currentFormValues(); }
    // The form's header as the column shows it.
    PVLFormHeader header() const { return bridge->currentFormHeader(); }
    QStringList logged(const QString& tag = QStringLiteral("FORM")) const { return pvlLoggedMessages(*logger, tag); }

    std::shared_ptr<PVLLogger> logger;
};
