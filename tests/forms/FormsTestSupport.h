/*
 * Runs a PVLFormService against an in-memory object context and a fake window, so form tests need
 * no real preferences UI. A test sets the window's selection fields, registers a form with useForm
 * or useItems, and then drives the service. The service reads the selection through the window's
 * overrides, and what it calls back ends up in the window's counters and flag. The builder slots
 * are shared by the whole process and hold lambdas pointing into the fixture, so the order in
 * SetUp and TearDown matters.
 */
#pragma once

#include "PvlTest.h"
#include "StoreRows.h"

#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/store/ObjectContext.h"
#include "preferences/forms/PVLFormConfigBase.h"
#include "preferences/forms/PVLFormService.h"

#include <QStringList>

#include <memory>

// A preferences window and its configuration column as the form service sees them: the
// selection is set by the test, and every call the service makes is counted.
class FakeFormWindow : public PVLFormWindow, public PVLFormPane
{
public:
    qint64 level = 1;
    pvl::ManagedObject* app = nullptr;
    Gesture* trigger = nullptr;
    Gesture* actionRow = nullptr;
    QList<Gesture*> multiTriggers;
    QList<Gesture*> multiActions;
    // Optional hook run inside saveStore, after storeSaves has been raised, so the hook already
    // sees the new count.
    std::function<void()> onSaveStore;

    int storeSaves = 0;
    int cellUpdates = 0;
    int endEditingCalls = 0;
    int contextChecks = 0;
    int formChanges = 0;
    // Counts the null calls only, and these are in formChanges too: two edits and one reset give
    // formChanges 3 and resetFormChanges 1.
    int resetFormChanges = 0;
    bool saveButtonsShown = false;

    qint64 lastSelectedTableViewLevel() const override { return level; }
    pvl::ManagedObject* selectedApp() const override { return app; }
    Gesture* selectedOverallTrigger() const override { return trigger; }
    Gesture* selectedAction() const override { return actionRow; }
    QList<Gesture*> multiSelectedOverallTriggers() const override { return multiTriggers; }
    QList<Gesture*> multiSelectedActions() const override { return multiActions; }
    // The window is its own pane. The interface asks for a mutable pane from a const method, hence
    // the cast, which is defined because the fixture's window is not a const object.
    PVLFormPane* formPane() const override { return const_cast<FakeFormWindow*>(this); }
    void endEditing() override { ++endEditingCalls; }
    void updateSelectedCells() override { ++cellUpdates; }
    void saveStore() override
    {
        ++storeSaves;
        if (onSaveStore)
            onSaveStore();
    }
    void checkActivatedGesturesForCurrentApp() override { ++contextChecks; }

    void activeFormChanged(const PVLFormValues* values) override
    {
        ++formChanges;
        if (!values)
            ++resetFormChanges;
    }
    void showSaveButtons() override { saveButtonsShown = true; }
    void hideSaveButtons() override { saveButtonsShown = false; }
};

// An in-memory store, a fake window and a service; the builder slots are emptied before
// and after each test.
class FormsTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        PVLFormBuilders::shared().clear();
        // The null second argument is the place of the persistent store, so the rows live in
        // memory and nothing is written to disk.
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
        preset = PvlRows::addPreset(*store, "Default", 2);
        global = PvlRows::addApp(*store, "PV.G", {preset}, "Global");
        service = std::make_unique<PVLFormService>();
        service->setWindow(&window);
    }
    void TearDown() override
    {
        // The service goes first because it holds the window's address and works on rows of the
        // store; the store can only follow once nothing uses its rows.
        service.reset();
        PVLFormBuilders::shared().clear();
        store.reset();
        PvlTest::TearDown();
    }

    Gesture* addTrigger(qint64 type = 1, qint64 triggerClass = 1)
    {
        return PvlRows::addTrigger(*store, global, preset, type, triggerClass);
    }

    // Gives every trigger family the same builder (tests choose the form, not the family).
    void useForm(const std::function<PVLFormDescription(pvl::ManagedObject*, bool)>& builder)
    {
        // Walks the slots by number, so this relies on the slot values running from 0 without gaps
        // and on Count staying last.
        for (int s = 0; s < int(PVLFormBuilderSlot::Count); ++s)
            PVLFormBuilders::shared().setBuilder(PVLFormBuilderSlot(s),
                                                 [this, builder](pvl::ManagedObject* row, bool a) {
                                                     // Counts builder calls over all slots together. The
                                                     // lambda keeps this, which is why TearDown must
                                                     // clear the slots before the fixture goes; the
                                                     // builder is captured by value because the caller's
                                                     // function may be a temporary.
                                                     ++builds;
                                                     return builder(row, a);
                                                 });
    }
    // A form of the given items, built anew on every selection.
    void useItems(const std::function<QList<PVLFormItemPtr>()>& items)
    {
        useForm([items](pvl::ManagedObject*, bool) {
            auto form = std::make_shared<PVLFormDictionary>();
            form->items = items();
            return PVLFormDescription(form);
        });
    }

    static PVLFormItemPtr field(const QString& id, const QString& keyPath = {},
                                const QString& type = PVLFormTypeTextField)
    {
        PVLFormItemPtr i = PVLFormItem::item();
        i->formFieldID = id;
        i->formFieldKeyPath = keyPath;
        i->formFieldType = type;
        return i;
    }
    static PVLFormItemPtr group(const QList<PVLFormItemPtr>& children)
    {
        PVLFormItemPtr g = PVLFormItem::groupItem();
        QVariantList options;
        // A group carries its children as form options, so each child item is wrapped in one
        // before it is handed over.
        for (const PVLFormItemPtr& c : children)
            options << PVLFormItem::option(c);
        g->setFormOptions(options);
        return g;
    }

    // The item the service shows with that id.
    PVLFormItemPtr shown(const QString& id) const { return service->formItemWithID(id); }
    QStringList visibleIDs() const
    {
        QStringList ids;
        // Keeps the service's order and filters nothing, so the list has one entry per visible
        // element and can be compared as a whole.
        for (const PVLFormItemPtr& i : service->currentlyVisibleFormElements())
            ids << i->formFieldID;
        return ids;
    }

    std::unique_ptr<pvl::ObjectContext> store;
    // Plain pointers to rows of the store, not to be used after TearDown has reset it.
    Preset* preset = nullptr;
    APP* global = nullptr;
    FakeFormWindow window;
    std::unique_ptr<PVLFormService> service;
    int builds = 0;
};
