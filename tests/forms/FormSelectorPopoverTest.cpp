// The selector cell in a real (offscreen) preferences window with its form service, and
// the window's shared selector popover: values shown, the popover opened from the cell,
// the initial selection per mode on the virtual clock, search, keys, and the three kinds
// of choice as the form service receives them; the legacy window's side through a
// recording window.

#include "FormCellHarness.h"

#include "app/PVLSystemVersion.h"
#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLPluginRegistry.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/forms/PVLActionSelectorViewController.h"
#include "preferences/forms/PVLLegacySelectorWindow.h"
#include "preferences/forms/PVLSelectorItemGesture.h"
#include "preferences/forms/PVLSelectorPopoverCell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class TwoPlugins : public pvl::PVLPluginRegistry
{
public:
    QList<Plugin> registeredPlugins() const override { return {}; }
    QString pluginNameForBundleIdentifier(const QString& id) const override
    {
        return id == "com.example.ticker" ? "Stocks Ticker" : id == "com.example.chart" ? "Stocks Chart" : QString();
    }
    QList<TouchBarBundle> touchBarPluginBundles() const override
    {
        return {{"Stocks Ticker", "com.example.ticker", {}}, {"Stocks Chart", "com.example.chart", {}}};
    }
};

// The legacy window as the selector drives it: every call is written down.
class RecordingLegacyWindow : public QObject, public PVLLegacySelectorWindow
{
public:
    QStringList calls;
    bool allowClose = true;
    bool performHandlerWithTag(const QString& handler, qint64 tag) override
    {
        calls << handler + " " + QString::number(tag);
        return true;
    }
    bool performHandlerWithItem(const QString& handler, const PVLSelectorItem& item) override
    {
        calls << handler + " item " + QString::number(item.tag);
        return true;
    }
    void resetGestureForGesture(Gesture*) override { calls << "resetGesture"; }
    void resetActionForGesture(Gesture*) override { calls << "resetAction"; }
    void shortcutRecorded(const QString& binding) override { calls << "shortcutRecorded " + binding; }
    bool allowPopoverClose() const override { return allowClose; }
    void closeActionSelectorPopover() override { calls << "close"; }
    void endEditingShortcutFields() override { calls << "endEditing"; }
    void showInformationForGestureWithButton(QAbstractButton*) override { }
};

class SelectorPopoverTest : public FormCellHarness
{
protected:
    void SetUp() override
    {
        FormCellHarness::SetUp();
        PVLKeyCodeTransformer::registerTransformer();
        pvl::PVLData::setPluginRegistry(&plugins);
        // A system as new as the running program reports on Linux: the whole action tree.
        PVLSystemVersion::Rule newest;
        newest.flags = ~0u;
        PVLSystemVersion::applyFlags(*delegate, newest);
    }
    void TearDown() override
    {
        pvl::PVLData::setPluginRegistry(nullptr);
        FormCellHarness::TearDown();
    }

    // A form of one selector item of the mode on the key path, for a stored trigger.
    Gesture* showSelector(int mode, const QString& keyPath, const std::function<void(Gesture*)>& fill,
                          qint64 type = 101, qint64 triggerClass = 1)
    {
        Gesture* g = showForm(
            [mode, keyPath] {
                PVLFormItemPtr item = field("SelectedAction", keyPath, PVLFormTypeSelectorPopover);
                item->formOption = QVariantMap{{"SelectorType", mode}};
                return QList<PVLFormItemPtr>{item};
            },
            fill, type, triggerClass);
        // The deferred wiring that makes the window's popover and selector.
        advance(PVLSelectorPopoverCell::kWiringDelay);
        return g;
    }
    PVLSelectorPopoverCell* cell() const { return qobject_cast<PVLSelectorPopoverCell*>(cellFor("SelectedAction")); }
    PVLActionSelectorViewController* selector() const
    {
        return qobject_cast<PVLActionSelectorViewController*>(root->actionSelectorVC());
    }
    PVLSelectorPopover* popover() const { return qobject_cast<PVLSelectorPopover*>(root->actionSelectorPopover()); }
    void open()
    {
        ASSERT_TRUE(cell());
        cell()->popupButton()->click();
        ASSERT_TRUE(popover() && popover()->isVisible());
    }
    // The list index of the first node with the tag (categories: by name).
    QModelIndex indexOf(qint64 tag, const QString& identifier = {}) const
    {
        QAbstractItemModel* m = selector()->outlinView()->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex top = m->index(r, 0);
            QList<QModelIndex> candidates{top};
            for (int c = 0; c < m->rowCount(top); ++c)
                candidates << m->index(c, 0, top);
            for (const QModelIndex& i : candidates) {
                const PVLSelectorItem* n = selector()->representedAction(i);
                if (n->tag == tag && (identifier.isEmpty() || n->itemIdentifier == identifier))
                    return i;
            }
        }
        return {};
    }
    const PVLSelectorItem* selected() const { return selector()->representedAction(selector()->selectedIndex()); }
    QVariant chosen() { return bridge->service().currentFormValues().value("SelectedAction"); }

    TwoPlugins plugins;
};

TEST_F(SelectorPopoverTest, ValueShownOnTheButtons)
{
    struct Case
    {
        std::optional<qint64> action;
        QString title;
        bool actionsShown;
        int bottom;
    };
    const QList<Case> cases{
        {5, pvl::PVLData::getActionNameForID(5), true, 32},
        // An absent value shows the name of action 0.
        {std::nullopt, pvl::PVLData::getActionNameForID(0), false, 10},
        {-1, pvl::PVLData::getActionNameForID(-1), false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        showSelector(0, "action", [&](Gesture* g) { g->setAction(c.action); });
        ASSERT_TRUE(cell());
        EXPECT_EQ(cell()->popupButton()->text(), c.title);
        EXPECT_EQ(cell()->actionsButton()->isVisibleTo(cell()), c.actionsShown);
        EXPECT_EQ(cell()->actionsButton()->text(), "Add additional action");
        EXPECT_EQ(cell()->bottomSpace(), c.bottom);
    }
    // A binding string shows its display text and is kept.
    showSelector(0, "shortcut", [](Gesture* g) { g->setShortcut("55,40"); });
    EXPECT_EQ(cell()->shortcut(), "55,40");
    EXPECT_EQ(cell()->popupButton()->text(), PVLKeyCodeTransformer::displayString("55,40").value_or("55,40"));
    EXPECT_NE(cell()->popupButton()->text(), "55,40");
    // Trigger modes show the trigger's name.
    showSelector(1, "gestureType", {}, 173);
    EXPECT_EQ(cell()->popupButton()->text(), pvl::PVLData::getGestureNameForID(173, true));
    // A new row has no trigger yet: the button invites the choice instead of standing blank.
    for (const qint64 type : {-1, 0}) {
        showSelector(1, "gestureType", {}, type, 0);
        EXPECT_FALSE(cell()->popupButton()->text().isEmpty()) << type;
    }
    showSelector(6, "gestureType", {}, -1, 11);
    EXPECT_EQ(cell()->popupButton()->text(), "Please select a trigger");
}

TEST_F(SelectorPopoverTest, OpenedByTheWindowsOwnAddFirstActionAndOnlyOnScreen)
{
    showSelector(0, "action", [](Gesture* g) { g->setAction(5); });
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    const QString name = PVLPreferencesNotifications::kAddFirstAction;
    QWidget other;
    center.post(name, &other);
    EXPECT_FALSE(popover()->isVisible());
    center.post(name, root->window());
    ASSERT_TRUE(popover()->isVisible());
    EXPECT_EQ(popover()->preferredEdge(), PVLSelectorPopoverCell::kEdgeMinY);
    popover()->close();
    cell()->popupButton()->click();
    EXPECT_EQ(popover()->preferredEdge(), PVLSelectorPopoverCell::kEdgeMaxY);
    popover()->close();

    // A button off screen opens nothing.
    cell()->hide();
    cell()->showActionSelectorPopover(cell()->popupButton(), PVLSelectorPopoverCell::kEdgeMaxY);
    EXPECT_FALSE(popover()->isVisible());
}

TEST_F(SelectorPopoverTest, ActionsButtonCountsActionsOrGroupItems)
{
    Gesture* group = showSelector(
        1, "gestureType",
        [this](Gesture* g) {
            for (int i = 0; i < 2; ++i)
                g->addChildrenObject(delegate->managedObjectContext()->insert<Gesture>());
            g->setAction(-1);
        },
        630);
    advance(0);
    EXPECT_EQ(cell()->actionsButton()->text(), "2 items in group ▶︎");
    Q_UNUSED(group);
    // A trigger with its own action and one attached action.
    showSelector(
        1, "gestureType",
        [this](Gesture* g) {
            g->addChildrenObject(delegate->managedObjectContext()->insert<Gesture>());
            g->setAction(5);
        },
        101);
    advance(0);
    EXPECT_EQ(cell()->actionsButton()->text(), "2 actions assigned +");
}

TEST_F(SelectorPopoverTest, InitialSelectionPerModeOnTheClock)
{
    // Action tree, action 5: selected 0.1 s later.
    showSelector(0, "action", [](Gesture* g) { g->setAction(5); });
    open();
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->tag, -2); // the first row, until the row's action is selected
    advance(PVLActionSelectorViewController::kInitialSelectionDelay);
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->tag, 5);
    popover()->close();

    // Action -1, or none at all (an action just added with the list's add button):
    // nothing selected, the first category opened 0.1 s later, the search takes the keys.
    for (const std::optional<qint64> action : {std::optional<qint64>(-1), std::optional<qint64>()}) {
        SCOPED_TRACE(action ? "-1" : "none");
        showSelector(0, "action", [action](Gesture* g) { g->setAction(action); });
        open();
        const QModelIndex first = selector()->outlinView()->model()->index(0, 0);
        EXPECT_FALSE(selector()->outlinView()->isExpanded(first));
        advance(PVLActionSelectorViewController::kInitialSelectionDelay);
        EXPECT_TRUE(selector()->outlinView()->isExpanded(first));
        EXPECT_EQ(selected()->tag, -2);
        EXPECT_EQ(popover()->focusWidget(), selector()->findChild<QWidget*>("searchField"));
        popover()->close();
    }

    // Trigger catalogue: the row's type on the next turn.
    showSelector(1, "gestureType", {}, 173);
    open();
    advance(0);
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->tag, 173);
    popover()->close();

    // A plug-in trigger: the entry of its identifier, not the first 657.
    showSelector(
        1, "gestureType", [](Gesture* g) { g->setGestureConfig("com.example.chart"); }, 657, 12);
    open();
    advance(0);
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->itemIdentifier, "com.example.chart");
}

TEST_F(SelectorPopoverTest, ThreeKindsOfChoiceReachTheFormService)
{
    // A number.
    showSelector(0, "action", [](Gesture* g) { g->setAction(5); });
    open();
    selector()->clicked(indexOf(129));
    EXPECT_FALSE(chosen() == QVariant(qint64(129))); // reported on the main queue
    advance(0);
    EXPECT_EQ(chosen().toLongLong(), 129);
    EXPECT_FALSE(popover()->isVisible());

    // A category row only opens or closes.
    showSelector(0, "action", [](Gesture* g) { g->setAction(5); });
    open();
    selector()->clicked(indexOf(-2));
    advance(0);
    EXPECT_FALSE(edited());
    EXPECT_TRUE(popover()->isVisible());
    popover()->close();

    // A plug-in trigger: tag and identifier.
    showSelector(1, "gestureType", {}, 629, 12);
    open();
    selector()->clicked(indexOf(657, "com.example.chart"));
    advance(0);
    EXPECT_EQ(chosen(), QVariant(QVariantMap{{"tag", qint64(657)}, {"itemIdentifier", "com.example.chart"}}));

    // An entry with a legacy handler of its own reports its tag in this window.
    showSelector(6, "gestureType", {}, 605, 11);
    open();
    selector()->clicked(indexOf(643));
    advance(0);
    EXPECT_EQ(chosen().toLongLong(), 643);

    // A binding recorded in the inline recorder row (the forms' shortcut recorder).
    showSelector(0, "action", [](Gesture* g) { g->setAction(-1); });
    open();
    const QModelIndex recorderRow = indexOf(PVLActionSelectorViewController::kRecorderEntry);
    auto* row = qobject_cast<PVLFormShortcutRecorderCell*>(selector()->outlinView()->indexWidget(recorderRow));
    ASSERT_TRUE(recorderRow.isValid());
    ASSERT_NE(selector()->shortcutRecorder(), nullptr);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(selector()->shortcutRecorder(), row);
    EXPECT_EQ(recorderRow.data(Qt::SizeHintRole).toSize().height(), 50);
    // A click while the search field edits only ends the editing.
    ASSERT_TRUE(selector()->searchField()->hasFocus());
    selector()->clicked(recorderRow);
    EXPECT_FALSE(row->keyboardShortcutRecorder()->isRecording());
    selector()->outlinView()->setFocus();
    selector()->clicked(recorderRow);
    EXPECT_TRUE(row->keyboardShortcutRecorder()->isRecording());
    row->shortcutRecorderDidChangeCombination(row->keyboardShortcutRecorder(), 0x100000, 40); // command-K
    const QString binding = PVLFormShortcutRecorderCell::bindingString(0x100000, 40);
    advance(0);
    EXPECT_EQ(chosen(), QVariant(binding));
    EXPECT_FALSE(popover()->isVisible());
    // The same binding again is no change.
    EXPECT_TRUE(edited());
}

// Return on the recorder row begins recording; the fetch may hand over that same Return
// only afterwards (its stamp is the key's own): it is not the shortcut. A later Return is.
TEST_F(SelectorPopoverTest, TheReturnThatBeginsRecordingIsNotRecorded)
{
    showSelector(0, "action", [](Gesture* g) { g->setAction(-1); });
    open();
    const QModelIndex recorderRow = indexOf(PVLActionSelectorViewController::kRecorderEntry);
    auto* row = qobject_cast<PVLFormShortcutRecorderCell*>(selector()->outlinView()->indexWidget(recorderRow));
    ASSERT_TRUE(row);
    PVLShortcutRecorder* recorder = row->keyboardShortcutRecorder();
    selector()->outlinView()->setFocus();
    selector()->outlinView()->selectionModel()->select(recorderRow,
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    constexpr quint64 kPressedAtMs = 7000;
    constexpr quint64 kMs = 1000000;
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    returnKey.setTimestamp(kPressedAtMs);
    selector()->keyMonitorDown(&returnKey);
    ASSERT_TRUE(recorder->isRecording());

    const struct
    {
        const char* what;
        quint64 stamp;
        bool records;
    } presses[] = {
        {"the Return that began it", kPressedAtMs * kMs, false},
        {"a key pressed before", (kPressedAtMs - 1) * kMs, false},
        {"Return pressed again", (kPressedAtMs + 150) * kMs, true},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        ASSERT_TRUE(recorder->isRecording());
        recorder->keyDown(36, 0, p.stamp);
        EXPECT_EQ(recorder->isRecording(), !p.records);
        EXPECT_EQ(recorder->keyCode(), p.records ? 36 : -1);
    }
}

TEST_F(SelectorPopoverTest, SearchFiltersAndRestores)
{
    showSelector(1, "gestureType", {}, 173);
    open();
    // The list as names (category names, then the entries' names).
    auto names = [this] {
        QStringList out;
        for (const PVLSelectorItem& n : selector()->nodes()) {
            out << n.actionName;
            for (const PVLSelectorItem& e : n.children)
                out << e.actionName;
        }
        return out;
    };
    const QStringList full = names();
    selector()->searchField()->setText("zzqx");
    EXPECT_EQ(names(), full); // nothing matches: the list stays
    selector()->searchField()->setText("two finger");
    ASSERT_FALSE(selector()->nodes().isEmpty());
    for (const PVLSelectorItem& n : selector()->nodes())
        EXPECT_TRUE(n.children.isEmpty());
    selector()->searchField()->setText("zzqx");
    EXPECT_TRUE(selector()->nodes().isEmpty()); // a result shown: the empty one replaces it
    selector()->searchField()->setText("");
    EXPECT_EQ(names(), full);
}

TEST_F(SelectorPopoverTest, RowHeightsByKind)
{
    showSelector(1, "gestureType", {}, 173);
    open();
    auto height = [](const QModelIndex& i) { return i.data(Qt::SizeHintRole).toSize().height(); };
    EXPECT_EQ(height(indexOf(-2)), 28); // a category
    EXPECT_EQ(height(indexOf(183)), 50); // an entry with details
    EXPECT_EQ(height(indexOf(182)), 22); // a plain entry
}

TEST_F(SelectorPopoverTest, KeyTable)
{
    showSelector(0, "action", [](Gesture* g) { g->setAction(5); });
    enum Focus
    {
        Search,
        Outline
    };
    struct Case
    {
        const char* name;
        Focus focus;
        int selectRow; // top-level row selected first; -1 none
        Qt::Key key;
        bool consumed;
        Focus after;
        bool expandsFirst;
    };
    const QList<Case> cases{
        {"up on the first row", Outline, 0, Qt::Key_Up, true, Search, false},
        {"up on the second row", Outline, 1, Qt::Key_Up, false, Outline, false},
        {"down in the search field", Search, -1, Qt::Key_Down, true, Outline, false},
        {"return on a category", Search, 0, Qt::Key_Return, false, Search, true},
        {"space in the search field", Search, 0, Qt::Key_Space, false, Search, false},
        {"space in the list", Outline, 0, Qt::Key_Space, false, Outline, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        advance(PVLActionSelectorViewController::kInitialSelectionDelay);
        auto* outline = selector()->outlinView();
        outline->collapseAll();
        outline->selectionModel()->clearSelection();
        if (c.selectRow >= 0)
            outline->selectionModel()->setCurrentIndex(outline->model()->index(c.selectRow, 0),
                                                       QItemSelectionModel::ClearAndSelect);
        QWidget* target = c.focus == Search ? static_cast<QWidget*>(selector()->searchField()) : outline;
        target->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), target);
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.key == Qt::Key_Space ? " " : "");
        EXPECT_EQ(selector()->keyMonitorDown(&press), c.consumed);
        QWidget* after = c.after == Search ? static_cast<QWidget*>(selector()->searchField()) : outline;
        EXPECT_EQ(QApplication::focusWidget(), after);
        EXPECT_EQ(outline->isExpanded(outline->model()->index(0, 0)), c.expandsFirst);
        popover()->close();
    }
    // Return on an entry chooses it.
    open();
    advance(PVLActionSelectorViewController::kInitialSelectionDelay);
    ASSERT_EQ(selected()->tag, 5);
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_FALSE(selector()->keyMonitorDown(&ret));
    advance(0);
    EXPECT_EQ(chosen().toLongLong(), 5);
    EXPECT_TRUE(edited());
}

TEST_F(SelectorPopoverTest, LegacyWindowGetsHandlersByName)
{
    Gesture* row = addStoredTrigger(173);
    row->setAction(5);
    RecordingLegacyWindow legacy;
    auto* selector = new PVLActionSelectorViewController();
    std::unique_ptr<QWidget> owner(selector);
    QPushButton button;
    auto openFor = [&](int mode) {
        button.setProperty("tag", mode);
        selector->setParentWC(&legacy);
        selector->setOpeningButton(&button);
        selector->setCurrentlySelectedGesture(row);
        selector->setup();
        legacy.calls.clear();
    };
    auto index = [&](qint64 tag) {
        QAbstractItemModel* m = selector->outlinView()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->rowCount(m->index(r, 0)); ++c)
                if (selector->representedAction(m->index(c, 0, m->index(r, 0)))->tag == tag)
                    return m->index(c, 0, m->index(r, 0));
        return QModelIndex();
    };

    openFor(1);
    selector->clicked(index(161));
    EXPECT_EQ(legacy.calls, QStringList({"resetGesture", "setGestureWithTag: 161", "close", "endEditing"}));
    EXPECT_EQ(row->gestureType(), 161);
    EXPECT_EQ(button.text(), pvl::PVLData::getGestureNameForID(161));

    openFor(1);
    selector->clicked(index(164));
    EXPECT_EQ(legacy.calls, QStringList({"resetGesture", "showTapSequenceSelector item 164", "close", "endEditing"}));

    openFor(0);
    selector->clicked(index(6));
    EXPECT_EQ(legacy.calls, QStringList({"resetAction", "setActionWithTag: 6", "close", "endEditing"}));
    openFor(0);
    selector->clicked(index(129));
    EXPECT_EQ(legacy.calls, QStringList({"resetAction", "showDelaySheet: item 129", "close", "endEditing"}));

    // The recorded binding goes to the window, which makes it the row's shortcut and action.
    legacy.calls.clear();
    selector->changeValueForFormElement(nullptr, QStringLiteral("55,40"));
    EXPECT_EQ(legacy.calls, QStringList({"shortcutRecorded 55,40"}));

    legacy.allowClose = false;
    EXPECT_FALSE(selector->popoverShouldClose());
    legacy.allowClose = true;
    EXPECT_TRUE(selector->popoverShouldClose());
}

} // namespace
