/*
 * Checks how the configuration column builds a form's cells, passes their changes to the form
 * service and copes with saving, resetting, undo, rebuilding and undocking. The fixture registers
 * a probe cell under the text field's layout name, so text set in a row can be followed into the
 * service's values and on into the stored gesture. Loads and rebuilds are delayed: a test advances
 * the clock past the matching delay and then fetches its cells again by id, because a rebuild
 * replaces them. A few tests leave the form out and work on a swatch or a single cell directly.
 */
#include "FormCellHarness.h"

#include "PvlLogLines.h"
#include "app/ui/PVLTransparencyView.h"
#include "platform/store/UndoManager.h"
#include "preferences/PVLBasicFormElements.h"
#include "preferences/PVLNewPreferencesWindow.h"
#include "preferences/PVLPopoutWindow.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLUndockedConfigWC.h"
#include "preferences/forms/PVLFormCellRegistry.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A cell kind as the cell issues write them: a text field that reports every text
// change (also the ones setValue makes) and a button as its first-focus control; it
// records the order of the hooks the column calls.
class ProbeCell : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit ProbeCell(QWidget* parent) : PVLFormConfigBaseCell(parent)
    {
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("Go"), this);
        layout->addWidget(field);
        layout->addWidget(button);
        applyBaseFontSize({field});
        // textChanged fires for setText as well, while textEdited fires only for real typing. The
        // tests rely on that: text set from code counts as a user's edit, and setValue causes a
        // report too, which the column has to swallow while it builds.
        connect(field, &QLineEdit::textChanged, this, [this](const QString& t) { reportChange(t); });
        connect(button, &QPushButton::clicked, this, [] { ++clicks; });
    }
    void setupWithFieldDictionary() override { hooks << "setup"; }
    void setValue(const QVariant& value) override
    {
        hooks << "value";
        field->setText(value.toString());
    }
    // Follows the item's doubleClickFocus, so the item must be set before the key view is asked
    // for. The cast is needed because QPushButton* and QLineEdit* have no common pointer type for
    // the conditional.
    QWidget* keyView() const override { return formItem()->doubleClickFocus ? static_cast<QWidget*>(button) : field; }
    void setDisabled(bool on) override
    {
        PVLFormConfigBaseCell::setDisabled(on);
        // Recorded for false as well: an enabled row still ends its hooks with "disabled", so the
        // entry means that the hook ran, not that the row is off.
        hooks << "disabled";
        field->setEnabled(!on);
    }

    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
    QStringList hooks;
    // Clicks on the first-focus buttons of every probe cell.
    static inline int clicks = 0;
};

const QString kProbe = QStringLiteral("PVLFormTextField");

} // namespace

class FormPaneTest : public FormCellHarness
{
protected:
    void SetUp() override
    {
        FormCellHarness::SetUp();
        PVLFormCellRegistry::shared().registerCell(kProbe, [](QWidget* p) { return new ProbeCell(p); });
    }
    void TearDown() override
    {
        // The registry is shared, so a kind registered by one test would leak into the next. The
        // script kind is registered by a single test but removed after each, so unregisterCell
        // also runs for a name the test itself did not register.
        for (const QString& name : {kProbe, PVLFormTypeAppleScript})
            PVLFormCellRegistry::shared().unregisterCell(name);
        FormCellHarness::TearDown();
    }

    // Null when the id has no cell or its cell is of another kind. Fetch it again after a rebuild:
    // the column then has new cells, and an old pointer no longer belongs to the form.
    ProbeCell* probe(const QString& id) const { return qobject_cast<ProbeCell*>(cellFor(id)); }
    static PvlFormRow row(const QString& id, const QVariant& value, bool disabled = false)
    {
        return {QStringLiteral("ProbeCell"), id, value, disabled};
    }
    void focusPane()
    {
        root->window()->activateWindow();
        pane()->setFocus(Qt::OtherFocusReason);
        processEvents();
    }
};

TEST_F(FormPaneTest, MixedItemsBuildInOrderWithoutRowsOrGapsForItemsWithoutCells)
{
    showForm(
        [] {
            PVLFormItemPtr disabled = field("b", "notes");
            // The block looks at another field's value: "a" loads "first" from the description, so
            // "b" must come out disabled. That works only if the form's values are loaded before
            // the column settles the disabled state.
            disabled->isDisabledBlock = [](const PVLFormValues& v, pvl::ManagedObject*) {
                return v.value("a").toString() == "first";
            };
            PVLFormItemPtr loaded = field("c");
            loaded->loadingBlock = [](PVLFormValues& v, pvl::ManagedObject*) { v.insert("c", "from loading"); };
            return QList<PVLFormItemPtr>{field("a", "desc"),
                                         field("info", {}, PVLFormTypeDescription),
                                         disabled,
                                         field("sep", {}, PVLFormTypeSeparator),
                                         loaded,
                                         field("d")};
        },
        [](Gesture* g) {
            g->setDesc("first");
            g->setNotes("second");
        });
    EXPECT_EQ(rows(),
              (QList<PvlFormRow>{row("a", "first"), row("b", "second", true), row("c", "from loading"),
                                 row("d", QVariant())}));
    // Configured in the fixed order; an item without value gets "nothing".
    EXPECT_EQ(probe("a")->hooks, (QStringList{"setup", "value", "disabled"}));
    EXPECT_EQ(probe("d")->field->text(), "");
    EXPECT_TRUE(probe("a")->explicitRoot() == root.get());

    // Rows touch: no gap where the description and the separator have no cell.
    QWidget* container = pane()->rowsView();
    container->resize(400, 600);
    container->layout()->activate();
    const QList<QWidget*> shown = pane()->rows();
    ASSERT_EQ(shown.size(), 4);
    // QRect::bottom() is top plus height minus one, so touching rows differ by exactly one: a row
    // 30 high at 0 has its bottom at 29 and the next one starts at 30.
    for (int i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->geometry().top(), shown[i - 1]->geometry().bottom() + 1) << i;
    EXPECT_EQ(shown[0]->geometry().right(), container->width() - 1 - PVLConfigurationVC::kRowsTrailingSpace);
    // The key views follow the rows; the first is the column's way in from the lists.
    EXPECT_EQ(pane()->currentKeyView(), probe("a")->field);
    EXPECT_EQ(probe("a")->field->nextInFocusChain(), probe("b")->field);
}

// A new build of the form shown (after a recording, a chosen icon, a change that reloads
// the form) keeps the place the user scrolled to: the control just used stays in view.
TEST_F(FormPaneTest, ARebuildOfTheSameFormKeepsItsScrolledPlace)
{
    showForm([] {
        QList<PVLFormItemPtr> items;
        for (int i = 0; i < 40; ++i)
            items << field(QStringLiteral("f%1").arg(i));
        PVLFormItemPtr last = field("last");
        last->canSaveWithoutKeyPath = true;
        // This is what makes the text change below rebuild the form; the 40 rows before it only
        // give the column enough height to scroll.
        last->shouldTriggerReload = true;
        return items << last;
    });
    root->window()->resize(1000, 500);
    root->window()->show();
    processEvents();
    QScrollBar* bar = pane()->rowsScrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the form fits: nothing to scroll";
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    ProbeCell* before = probe("last");
    ASSERT_TRUE(before);
    before->field->setText("recorded");
    advance(PVLConfigurationVC::kRebuildDelay);
    processEvents();
    advance(0);
    // Without this check the test could pass for nothing: had no rebuild taken place, the bar
    // would have stayed put anyway. The old pointer is only compared here, no longer used.
    ASSERT_NE(probe("last"), before) << "the form was not built again";
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(FormPaneTest, NoCellKindReportsWhileTheColumnBuildsIt)
{
    // Every registered cell kind, each given a value as the column shows a stored row.
    const QStringList kinds = PVLFormCellRegistry::shared().layoutNames();
    // The probe reports out of setValue, so with it in the list at least one cell would mark the
    // form edited if reports made during building got through.
    ASSERT_TRUE(kinds.contains(kProbe));
    showForm(
        [kinds] {
            QList<PVLFormItemPtr> items;
            for (const QString& kind : kinds) {
                PVLFormItemPtr item = field(kind + "Field", "desc", kind);
                items << item;
            }
            return items;
        },
        [](Gesture* g) { g->setDesc("stored"); });
    EXPECT_EQ(cells().size(), kinds.size());
    EXPECT_FALSE(edited());
    EXPECT_TRUE(bridge->service().changedFormValues().isEmpty());
    EXPECT_FALSE(pane()->saveButtonsVisible());
    // A user change afterwards does reach the service.
    probe(kProbe + "Field")->field->setText("typed");
    EXPECT_TRUE(edited());
    EXPECT_TRUE(pane()->saveButtonsVisible());
}

TEST_F(FormPaneTest, TheHeaderCentresTheTitleWithoutADetailLine)
{
    // With a detail line the title has 10 above it and the detail 10 below it. Without one the
    // title moves to 15 and is centred, and the space under the detail drops to 0.
    struct Case
    {
        QString detail;
        int titleTop;
        int detailBottom;
        bool centred;
    };
    for (const Case& c : {Case{"One finger", 10, 10, false}, Case{"", 15, 0, true}}) {
        useForm([c](pvl::ManagedObject*, bool) {
            auto form = std::make_shared<PVLFormDictionary>();
            form->header.insert(PVLFormTypeTitleField, "Title");
            if (!c.detail.isEmpty())
                form->header.insert(PVLFormTypeDetailTitleField, c.detail);
            return PVLFormDescription(form);
        });
        selectAndBuild(addStoredTrigger());
        EXPECT_EQ(pane()->titleTopSpace(), c.titleTop) << c.detail.toStdString();
        EXPECT_EQ(pane()->detailBottomSpace(), c.detailBottom);
        EXPECT_EQ(pane()->titleCentered(), c.centred);
        EXPECT_EQ(pane()->detailLabel()->isHidden(), c.detail.isEmpty());
        EXPECT_TRUE(pane()->rows().isEmpty());
    }
}

TEST_F(FormPaneTest, SaveAndResetFollowTheEditsOfTheCells)
{
    Gesture* g =
        showForm([] { return QList<PVLFormItemPtr>{field("a", "desc")}; }, [](Gesture* g) { g->setDesc("stored"); });
    probe("a")->field->setText("typed");
    EXPECT_TRUE(pane()->saveButtonsVisible());
    // Unsaved edits move the way into the column to the Save button; without them it is the key
    // view of the first row.
    EXPECT_EQ(pane()->currentKeyView(), pane()->saveButton());
    pane()->resetButton()->click();
    // A reset first reloads the values and then rebuilds the cells, each after its own delay, so
    // the clock must pass the sum of both before the row shows the stored text again.
    advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    EXPECT_FALSE(pane()->saveButtonsVisible());
    EXPECT_EQ(probe("a")->field->text(), "stored");
    EXPECT_EQ(g->desc(), "stored");

    probe("a")->field->setText("saved");
    save();
    EXPECT_FALSE(pane()->saveButtonsVisible());
    EXPECT_EQ(g->desc(), "saved");
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
    EXPECT_EQ(rows(), QList<PvlFormRow>{row("a", "saved")});
}

TEST_F(FormPaneTest, UndoWaitsForPendingEditsAndThenRestoresAndReloads)
{
    pvl::UndoManager* undo = delegate->windowWillReturnUndoManager(nullptr);
    ASSERT_TRUE(undo);
    Gesture* g =
        showForm([] { return QList<PVLFormItemPtr>{field("a", "desc")}; }, [](Gesture* g) { g->setDesc("stored"); });
    delegate->saveAction();
    processEvents();
    // The setup is saved and its undo steps are dropped, so the save of "first" is the one step
    // left to undo and the description cannot be taken back past "stored".
    undo->removeAllActions();

    probe("a")->field->setText("first");
    save();
    processEvents();
    ASSERT_TRUE(undo->canUndo());
    probe("a")->field->setText("pending");
    focusPane();
    // With "pending" unsaved the undo is held back: the gesture keeps "first", the edit stays, and
    // the step remains available for the undo after the reset.
    pane()->undo();
    EXPECT_EQ(g->desc(), "first");
    EXPECT_TRUE(edited());

    pane()->resetChanges();
    advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    focusPane();
    pane()->undo();
    EXPECT_EQ(g->desc(), "stored");
    advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(probe("a")->field->text(), "stored");

    focusPane();
    pane()->redo();
    EXPECT_EQ(g->desc(), "first");
    advance(PVLFormService::kLoadDelay + PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(probe("a")->field->text(), "first");

    auto logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
    PVLLogAddLogger(logger);
    focusPane();
    // The single undone step was already redone, so nothing is left to redo: the call must log
    // this and leave "first" alone. The logger is attached just around it, so it does not go on
    // collecting messages from later tests.
    pane()->redo();
    EXPECT_TRUE(pvlLoggedMessages(*logger, "NEWUI").contains("Can not redo"));
    PVLLogRemoveLogger(logger);
    EXPECT_EQ(g->desc(), "first");
}

TEST_F(FormPaneTest, ThePoppedOutScriptEditorReachesTheServiceAndSavesWhenClosed)
{
    PVLFormCellRegistry::shared().registerCell(PVLFormTypeAppleScript, [](QWidget* p) { return new ProbeCell(p); });
    Gesture* g = showForm([] { return QList<PVLFormItemPtr>{field("script", "desc", PVLFormTypeAppleScript)}; },
                          [](Gesture* g) { g->setDesc("old script"); });
    ASSERT_TRUE(pane()->appleScriptItem());
    root->window()->setGeometry(100, 100, 1000, 700);
    pane()->undockAppleScript();
    PVLPopoutWindow* popout = pane()->appleScriptWindow();
    ASSERT_TRUE(popout);
    EXPECT_TRUE(popout->isVisible());
    EXPECT_EQ(popout->windowModality(), Qt::ApplicationModal);
    // The pop-out lies 40 inside the window on every side: 100 + 40 = 140 for left and top, 1000 -
    // 80 = 920 wide and 700 - 80 = 620 high.
    EXPECT_EQ(popout->geometry(), QRect(140, 140, 920, 620));
    auto* cell = popout->findChild<ProbeCell*>();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->field->text(), "old script");
    EXPECT_FALSE(edited());

    cell->field->setText("new script");
    EXPECT_TRUE(edited());
    // Closing is what saves here: no Save button is pressed, yet afterwards the gesture holds the
    // new text and the context has no changes left.
    popout->close();
    EXPECT_FALSE(pane()->appleScriptWindow());
    EXPECT_EQ(g->desc(), "new script");
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
}

TEST_F(FormPaneTest, TheFirstFocusCellIsActivatedOnceAfterLoadingButNotForTheSuppressedTrigger)
{
    useItems([] {
        PVLFormItemPtr first = field("a", "desc");
        // Marks the second row as the one to focus and makes the probe's button its key view, so a
        // column that simply took the first row would fail the check below.
        first->doubleClickFocus = true;
        first->doubleClickActivate = false;
        return QList<PVLFormItemPtr>{field("z"), first};
    });
    Gesture* suppressed = addStoredTrigger();
    Gesture* other = addStoredTrigger();
    root->window()->activateWindow();
    processEvents();
    ASSERT_TRUE(root->window()->isActiveWindow());

    pane()->setTriggerDoubleClickActionAfterLoading(true);
    pane()->setDoNotTriggerDoubleClickActionAfterLoadingForUUID(suppressed->uniqueIdentifier());
    ProbeCell::clicks = 0;
    selectAndBuild(suppressed);
    advance(PVLConfigurationVC::kDoubleClickDelay + 0.01);
    EXPECT_EQ(ProbeCell::clicks, 0);
    EXPECT_EQ(pane()->firstFocusView(), probe("a"));

    // The suppressed build did not use up the request: it was set once, before that build, and
    // still takes effect for this trigger.
    build(other);
    ProbeCell* cell = probe("a");
    // Stops 0.01 before the delay ends and then steps 0.02, so the click is bracketed on both
    // sides of its deadline.
    advance(PVLConfigurationVC::kDoubleClickDelay - 0.01);
    EXPECT_EQ(ProbeCell::clicks, 0);
    advance(0.02);
    EXPECT_EQ(ProbeCell::clicks, 1);
    EXPECT_EQ(QApplication::focusWidget(), cell->button);
    // One shot: the next build activates nothing.
    pane()->activeFormChanged(bridge->currentForm());
    advance(PVLConfigurationVC::kRebuildDelay + PVLConfigurationVC::kDoubleClickDelay + 0.01);
    EXPECT_EQ(ProbeCell::clicks, 1);

    // "PVLActivateFirstFocus" for this window focuses without activating.
    root->window()->setFocus();
    center.post(PVLPreferencesNotifications::kActivateFirstFocus, root->window());
    EXPECT_EQ(QApplication::focusWidget(), probe("a")->button);
    EXPECT_EQ(ProbeCell::clicks, 1);
}

TEST_F(FormPaneTest, TheUndockedColumnStandsBesideTheWindowAndItsCellsReachTheService)
{
    EXPECT_EQ(PVLUndockedConfigWC::frameBesideParent(QRect(100, 200, 1200, 800)), QRect(1300, 200, 400, 800));

    Gesture* g =
        showForm([] { return QList<PVLFormItemPtr>{field("a", "desc")}; }, [](Gesture* g) { g->setDesc("stored"); });
    PVLConfigurationVC* docked = root->configurationVC();
    root->window()->setFrameByProgram(QRect(100, 200, 1200, 800));
    processEvents();
    root->undockConfiguration();
    processEvents();
    PVLUndockedConfigWC* undocked = root->undockedConfigWC();
    ASSERT_TRUE(undocked);
    const QRect parent = undocked->parentWindowFrame();
    EXPECT_EQ(undocked->geometry(), PVLUndockedConfigWC::frameBesideParent(parent));
    // From here the window's current column is the undocked one, and probe() finds its cells
    // there. It has to build them first, hence the wait for the rebuild delay.
    EXPECT_EQ(root->configurationVC(), undocked->configurationVC());
    advance(PVLConfigurationVC::kRebuildDelay);
    ProbeCell* cell = probe("a");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->window(), undocked);
    // Without its explicit root the cell still finds the window through the undocked one.
    cell->setExplicitRoot(nullptr);
    EXPECT_EQ(cell->rootWC(), root.get());
    cell->field->setText("undocked edit");
    EXPECT_TRUE(edited());

    // Undocking again closes the window and docks back once; the pending edit is saved.
    pane()->undock();
    processEvents();
    EXPECT_FALSE(root->undockedConfigWC());
    EXPECT_EQ(root->configurationVC(), docked);
    EXPECT_EQ(g->desc(), "undocked edit");
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(rows(), QList<PvlFormRow>{row("a", "undocked edit")});
}

TEST_F(FormPaneTest, TwoColumnsKeepTheirOwnPendingBuilds)
{
    showForm([] { return QList<PVLFormItemPtr>{field("a", "desc")}; });
    PVLFormConfigurationVC other;
    other.setRootWC(root.get());
    const int paneBuilds = pane()->buildCount();
    pane()->activeFormChanged(bridge->currentForm());
    // The pane's request is 0.05 old when the other column asks. After 0.06 more the pane's is
    // 0.11 old and has been built, while the other's, only 0.06 old, is still waiting; another
    // 0.05 brings that one to 0.11 too. With one pending build shared by both, the second request
    // would disturb the first.
    advance(0.05);
    other.activeFormChanged(bridge->currentForm());
    advance(0.06);
    EXPECT_EQ(pane()->buildCount(), paneBuilds + 1);
    EXPECT_EQ(other.buildCount(), 0);
    advance(0.05);
    EXPECT_EQ(other.buildCount(), 1);
}

TEST_F(FormPaneTest, TheBaseFontSizeAppliesOncePerCellAndOnlyAsANumber)
{
    const double laidOut = QLineEdit().font().pointSizeF();
    struct Case
    {
        QVariant stored;
        double expected;
    };
    // Only a number counts: -1.0 makes the font one point smaller, a removed key leaves it alone,
    // and so does the string "-1", although QVariant could convert it.
    for (const Case& c : {Case{-1.0, laidOut - 1}, Case{QVariant(), laidOut}, Case{"-1", laidOut}}) {
        if (c.stored.isValid())
            defaults->setObject(PVLFormConfigBaseCell::kBaseFontSizeKey, c.stored);
        else
            defaults->removeObjectForKey(PVLFormConfigBaseCell::kBaseFontSizeKey);
        ProbeCell cell(nullptr);
        EXPECT_DOUBLE_EQ(cell.field->font().pointSizeF(), c.expected) << c.stored.toString().toStdString();
        // The constructor has already applied the size, so a repeat that counted would end two
        // points below laidOut in the -1.0 case.
        cell.applyBaseFontSize({cell.field});
        EXPECT_DOUBLE_EQ(cell.field->font().pointSizeF(), c.expected);
    }
}

TEST_F(FormPaneTest, ARememberedTabOfAnotherKindIsIgnored)
{
    struct Case
    {
        QVariant stored;
        QVariant loaded;
    };
    for (const Case& c : {Case{2, 2}, Case{"abc", QVariant()}, Case{QVariantMap{{"x", 1}}, QVariant()}}) {
        defaults->setObject("MainTab", c.stored);
        showForm([] {
            PVLFormItemPtr tabs = field("MainTab", {}, PVLFormTypeTabs);
            tabs->saveLastStateToUserDefaults = true;
            return QList<PVLFormItemPtr>{tabs};
        });
        EXPECT_EQ(bridge->service().currentFormValues().value("MainTab"), c.loaded)
            << c.stored.toString().toStdString();
    }
}

TEST_F(FormPaneTest, ASwatchShowsATranslucentColourOverWhiteAndOverBlack)
{
    struct Case
    {
        QColor colour;
        QColor originSide; // the top-left half
        QColor farSide; // the bottom-right half
    };
    // Red with alpha 128 of 255 leaves about 127 of red over black and lets about 127 of green and
    // blue through over white; the tolerance of 2 absorbs the rounding. An opaque colour looks the
    // same in both halves.
    for (const Case& c : {Case{QColor(255, 0, 0, 128), QColor(127, 0, 0), QColor(255, 127, 127)},
                          Case{QColor(0, 0, 255), QColor(0, 0, 255), QColor(0, 0, 255)}}) {
        PVLTransparencyView swatch;
        swatch.resize(40, 40);
        swatch.setBackgroundColor(c.colour);
        const QImage image = swatch.grab().toImage();
        const auto near = [](QColor a, QColor b) {
            return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
        };
        EXPECT_TRUE(near(image.pixelColor(5, 5), c.originSide)) << image.pixelColor(5, 5).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(34, 34), c.farSide)) << image.pixelColor(34, 34).name().toStdString();
    }
}

TEST_F(FormPaneTest, TheEmptyListCellRecoloursItsButtonWhenTheAppearanceChanges)
{
    QWidget* made = PVLInterfaceFiles::shared().makeCell("PVLBasicFormElements", "PVLFormTypeNoAction");
    auto* cell = qobject_cast<PVLFormNoActionCell*>(made);
    ASSERT_TRUE(cell);
    std::unique_ptr<QWidget> owner(made);
    QPalette light = cell->palette();
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Highlight, QColor("#3366cc"));
    cell->setPalette(light);
    EXPECT_TRUE(cell->addActionButton->styleSheet().contains("#3366cc"));
    QPalette dark = light;
    // The dark palette is a copy, so its Highlight is still #3366cc. That the colour leaves the
    // style sheet shows that the button's colours are chosen by the appearance and not just taken
    // from the palette.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    cell->setPalette(dark);
    EXPECT_FALSE(cell->addActionButton->styleSheet().contains("#3366cc"));
    EXPECT_TRUE(cell->addActionButton->styleSheet().contains("color: white"));
    EXPECT_EQ(cell->addActionButton->property("tag").toInt(), 2);
    EXPECT_EQ(cell->addTitleLabel->property("tag").toInt(), 1);
}

#include "FormPaneTest.moc"
