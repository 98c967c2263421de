// The windows as a new user sees them, on a real X display (Xvfb with openbox, Qt's own
// style): the preferences window with trigger rows, an action row and the action selector
// open; the legacy window on two tabs; the settings sidebar; a strip with the month and
// emoji widgets. Each window is checked by the rectangles of its own widgets (nothing past
// the window's edge, pictures in every row, texts in line, titles that fit) and by its
// screenshot (the pictures drawn), and the shots are kept in PVL_PROBE_DIR as
// layout-<name>.png. Run by X11WindowLayoutTest.

#include "../forms/FormCellHarness.h"
#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "../settings/SettingsTestSupport.h"
#include "../widgets/CalendarTestSupport.h"
#include "../widgets/WidgetTestSupport.h"
#include "PvlWaitUntil.h"

#include "app/ui/PVLFittedText.h"
#include "app/ui/PVLIconCatalogue.h"
#include "legacyprefs/DBPrefsWindowController.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/PVLScrollableMenuVC.h"
#include "model/PVLData.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLLevel3VC.h"
#include "preferences/PVLTriggerCellView.h"
#include "preferences/forms/PVLActionSelectorViewController.h"
#include "preferences/forms/PVLFormShortcutRecorderCell.h"
#include "preferences/forms/PVLSelectorPopoverCell.h"
#include "preferences/forms/PVLShortcutRecorder.h"
#include "preferences/settings/PVLSettingsContainerVC.h"
#include "preferences/settings/PVLSettingsLeft.h"
#include "touchbar/PVLTouchBarButton.h"
#include "widgets/PVLCalendarWidgetVC.h"
#include "widgets/PVLEmojiWidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <gmock/gmock.h>

namespace {

QByteArray settingsJson(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// The shot of the screen cut to the rectangle (screen coordinates), kept under the name.
QImage shoot(const QRect& area, const QString& name)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    const QString dir = qEnvironmentVariable("PVL_PROBE_DIR", QDir::tempPath());
    shot.save(QDir(dir).filePath(QStringLiteral("layout-%1.png").arg(name)));
    return shot;
}

QRect onScreen(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The window in front at the screen's corner, drawn.
void present(QWidget* window, const QSize& size)
{
    window->resize(size);
    window->move(0, 0);
    window->show();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(pvlWaitUntil([&] { return window->isVisible() && window->windowHandle()->isExposed(); }, 20000));
    QApplication::processEvents();
}

// The visible controls of the window that are not inside a scrolled list: each must lie
// inside the window.
void expectControlsInside(const QWidget* window)
{
    const QRect inside = QRect(QPoint(0, 0), window->size());
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow() ||
            !(qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w)))
            continue;
        bool scrolled = false;
        for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<const QAbstractScrollArea*>(p);
        if (scrolled)
            continue;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(at)) << w->metaObject()->className() << " " << w->objectName().toStdString()
                                         << " at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height()
                                         << " in " << inside.width() << "x" << inside.height();
    }
}

// Pixels of the shot's area that are neither near white nor the ground colour: something
// is drawn there.
int inkIn(const QImage& shot, const QRect& area, QColor ground = Qt::white)
{
    int ink = 0;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            const int distance = std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                std::abs(c.blue() - ground.blue());
            ink += distance > 120;
        }
    return ink;
}

// Share of pure black pixels: a window that was mapped before it was painted.
double blackShare(const QImage& shot)
{
    int black = 0;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            black += (shot.pixel(x, y) & 0xffffff) == 0;
    return black * 4.0 / std::max(1, shot.width() * shot.height());
}

// ---- the preferences window

class PreferencesWindowLayout : public FormCellHarness
{ };

TEST_F(PreferencesWindowLayout, RowsWithPicturesTitlesThatFitAndTheSelectorOpen)
{
    // Triggers of the trackpad list: plain ones, one with very long notes, one named by a
    // very long description.
    pvl::ObjectContext& store = *delegate->managedObjectContext();
    const QString longText =
        QStringLiteral("A very long note that goes on and on about what this gesture does ").repeated(4);
    for (const qint64 type : {104, 173, 102}) {
        Gesture* g = PvlRows::addTrigger(store, global, master, type, kTrackpadClass, 2);
        g->setModifierKeys(0);
    }
    Gesture* noted = PvlRows::addTrigger(store, global, master, 110, kTrackpadClass, 137);
    noted->setModifierKeys(0);
    noted->setDesc(longText);
    noted->setNotesInstead(true);
    ASSERT_TRUE(store.save());

    showForm(
        [] {
            PVLFormItemPtr item = field("SelectedAction", "action", PVLFormTypeSelectorPopover);
            item->formOption = QVariantMap{{"SelectorType", 0}};
            return QList<PVLFormItemPtr>{item};
        },
        [](Gesture* g) { g->setAction(137); }, 111);
    advance(PVLSelectorPopoverCell::kWiringDelay);
    auto* cell = qobject_cast<PVLSelectorPopoverCell*>(cellFor("SelectedAction"));
    ASSERT_NE(cell, nullptr);
    QWidget* window = cell->window();
    ASSERT_NO_FATAL_FAILURE(present(window, QSize(1000, 640)));
    advance(0.5);

    // Every trigger row shows a picture; its texts stay left of the corner icons.
    auto* level1 = dynamic_cast<PVLLevel1VC*>(root->level1());
    ASSERT_NE(level1, nullptr);
    QTableView* table = level1->tableView();
    auto* source = dynamic_cast<const PVLTriggerCellSource*>(table->model());
    ASSERT_NE(source, nullptr);
    const int rows = table->model()->rowCount();
    ASSERT_GE(rows, 5);
    // The picture box of a row: 36 points from the row's left edge (8 in), centred; the
    // picture 20 x 20 inside it.
    const auto pictureBox = [&](int row) {
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        return QRect(table->viewport()->mapTo(window, rect.topLeft() + QPoint(16, rect.height() / 2 - 10)),
                     QSize(20, 20));
    };
    QList<int> triggerRowNumbers;
    for (int row = 0; row < rows; ++row)
        if (const PVLTriggerCellContent* content = source->cellAt(row)) { // not the add row
            triggerRowNumbers << row;
            EXPECT_FALSE(content->icon.isNull()) << "row " << row;
        }
    // Shots until the list has settled (it scrolls to the selected row after loading).
    QImage shot;
    QString undrawn;
    pvlWaitUntil(
        [&] {
            QApplication::processEvents();
            shot = shoot(onScreen(window), "new-window");
            undrawn.clear();
            for (const int row : triggerRowNumbers) {
                const QRect box = pictureBox(row);
                if (inkIn(shot, box, shot.pixelColor(box.topLeft())) <= 8)
                    undrawn += QStringLiteral(" %1").arg(row);
            }
            return undrawn.isEmpty();
        },
        10000);
    EXPECT_TRUE(undrawn.isEmpty()) << "no picture drawn in rows" << undrawn.toStdString();
    const int triggerRows = int(triggerRowNumbers.size());
    EXPECT_EQ(triggerRows, 5);

    // The action row's title wraps as far as the bubble holds and is elided after that.
    auto* level3 = dynamic_cast<PVLLevel3VC*>(root->level3());
    ASSERT_NE(level3, nullptr);
    const PVLLevel3Cell action = level3->cellForRow(0);
    EXPECT_EQ(action.title, pvl::PVLData::actionNameForGesture(root->selectedOverallTrigger()));
    EXPECT_FALSE(action.icon.isNull());
    const QRect bubble = level3->actionsTableView()->visualRect(level3->actionsTableView()->model()->index(0, 0));
    const QRectF texts = QRectF(bubble).adjusted(14 + 26 + 8, 8, -14, -12);
    const QStringList lines =
        PVLFittedText::lines(action.title, level3->actionsTableView()->font(), texts.width(), texts.height());
    EXPECT_LE(lines.size() * QFontMetricsF(level3->actionsTableView()->font()).lineSpacing(), texts.height() + 1);
    for (const QString& line : lines)
        EXPECT_LE(QFontMetricsF(level3->actionsTableView()->font()).horizontalAdvance(line), texts.width() + 1);

    expectControlsInside(window);
    // The chosen action's name, longer than its button, keeps its whole text for the
    // tooltip and the accessibility name; the button stays inside its column.
    EXPECT_EQ(cell->popupButton()->text(), pvl::PVLData::getActionNameForID(137));
    EXPECT_LE(cell->popupButton()->mapTo(window, QPoint(cell->popupButton()->width(), 0)).x(), window->width());

    // The selector: open, inside the screen, a picture on every row.
    cell->popupButton()->click();
    auto* popover = qobject_cast<PVLSelectorPopover*>(root->actionSelectorPopover());
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(pvlWaitUntil([&] { return popover->isVisible(); }, 20000));
    advance(PVLActionSelectorViewController::kInitialSelectionDelay);
    // Its first paint: no black ground. Taken once the server has shown the window: until
    // then the screen below shows through, for as long as a busy machine takes.
    ASSERT_TRUE(pvlWaitUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }, 20000));
    QApplication::processEvents();
    const QImage first = shoot(onScreen(popover), "selector-first-paint");
    EXPECT_LT(blackShare(first), 0.05);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(onScreen(popover)));
    QTreeView* tree = popover->selector()->outlinView();
    ASSERT_NE(tree, nullptr);
    QAbstractItemModel* model = tree->model();
    int pictured = 0, entries = 0;
    for (int category = 0; category < model->rowCount(); ++category) {
        const QModelIndex parent = model->index(category, 0);
        EXPECT_FALSE(parent.data(Qt::DecorationRole).value<QImage>().isNull()) << category;
        for (int entry = 0; entry < model->rowCount(parent); ++entry, ++entries)
            pictured += !model->index(entry, 0, parent).data(Qt::DecorationRole).value<QImage>().isNull();
    }
    EXPECT_GT(entries, 50);
    EXPECT_EQ(pictured, entries);
    shoot(screen.intersected(onScreen(window).united(onScreen(popover))), "new-window-selector");
    popover->close();
}

TEST_F(PreferencesWindowLayout, TheRecordersHintLeavesTheFormReadable)
{
    showForm([] {
        return QList<PVLFormItemPtr>{field("desc", "desc"), field("shortcut", "shortcut", PVLFormShortcutRecorder),
                                     field("notes", "notes")};
    });
    auto* cell = qobject_cast<PVLFormShortcutRecorderCell*>(cellFor("shortcut"));
    ASSERT_NE(cell, nullptr);
    QWidget* window = cell->window();
    ASSERT_NO_FATAL_FAILURE(present(window, QSize(1000, 640)));
    cell->showInstructionPopover();
    ASSERT_NE(cell->popover(), nullptr);
    ASSERT_TRUE(pvlWaitUntil([&] { return cell->popover()->isVisible(); }, 20000));
    // Beside the form, on the screen, level with the recorder: no row of the form under it.
    // The window manager may still place the window after the hint showed: the hint
    // follows its window.
    QRect hint, form, recorder;
    const auto besideTheForm = [&] {
        QApplication::processEvents();
        hint = onScreen(cell->popover());
        form = onScreen(root->configurationVC());
        recorder = onScreen(cell->keyboardShortcutRecorder());
        return !hint.intersects(form) && std::abs(hint.center().y() - recorder.center().y()) <= 1;
    };
    EXPECT_TRUE(pvlWaitUntil(besideTheForm, 10000))
        << hint.x() << "," << hint.y() << " beside the form at " << form.x() << " and the recorder at " << recorder.y();
    EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(hint));
    shoot(onScreen(window), "recorder-hint");

    // Moved by the user, the window takes the hint along.
    const QPoint before = hint.topLeft();
    window->move(window->pos() + QPoint(0, 40));
    EXPECT_TRUE(pvlWaitUntil([&] { return besideTheForm() && hint.topLeft() != before; }, 10000))
        << hint.x() << "," << hint.y() << " beside the form at " << form.x() << " and the recorder at " << recorder.y();

    // A column dragged wider moves the form within the window, which stays where it is:
    // the hint goes along, right beside the form.
    QSplitter* columns = nullptr;
    for (QSplitter* splitter : window->findChildren<QSplitter*>())
        if (splitter->isAncestorOf(root->configurationVC()) && splitter->count() > 1)
            columns = splitter;
    ASSERT_NE(columns, nullptr);
    QList<int> sizes = columns->sizes();
    const int last = int(sizes.size()) - 1;
    const int shift = std::min(80, sizes[last] / 4);
    sizes[0] += shift;
    sizes[last] -= shift;
    const QRect formBefore = form;
    columns->setSizes(sizes);
    EXPECT_TRUE(pvlWaitUntil(
        [&] { return besideTheForm() && form.left() != formBefore.left() && form.left() - hint.right() < 40; }, 10000))
        << hint.x() << "-" << hint.right() << "," << hint.y() << " beside the form at " << form.x() << " (before "
        << formBefore.x() << ") and the recorder at " << recorder.y();
    cell->popover()->close();
}

// ---- the legacy window

class LegacyWindowLayout : public LegacyPrefsTest
{ };

TEST_F(LegacyWindowLayout, AppListToolbarBarAndTablesFitTheWindow)
{
    constexpr int kTrackpadTab = 1, kMagicMouseTab = 0;
    for (const qint64 type : {3, 2, 9}) // "1 Finger Tap Right", "... Left", "3 Finger Tap"
        PvlRows::addTrigger(*context, global, master, type, 0, 2)->setModifierKeys(0);
    Gesture* longName = PvlRows::addTrigger(*context, global, master, 104, 1, 137);
    longName->setModifierKeys(0);
    longName->setDesc(QStringLiteral("A very long trigger name that no column could ever hold ").repeated(3));
    PvlRows::addTrigger(*context, global, master, 173, 1, 2)->setModifierKeys(0);
    APP* finder = PvlRows::addApp(*context, "org.example.not-installed", {master}, "Finder");
    Q_UNUSED(finder);
    for (const auto& key :
         {"showMagicMouseTab", "showTrackpadTab", "showKeyboardTab", "showDrawingsTab", "showNormalMiceTab",
          "showOtherTriggersTab", "showPVLRemoteTab", "showSiriRemoteTab", "showTouchBarTab"})
        pvl::UserDefaults::standard().setBool(key, true);
    ASSERT_TRUE(context->save());
    WindowController& window = open();
    settle();
    QMainWindow* main = window.window();
    ASSERT_NO_FATAL_FAILURE(present(main, QSize(1015, 700)));
    settle();

    // The toolbar: every item pictured, nothing in an overflow menu.
    auto* toolbar = main->findChild<QToolBar*>();
    ASSERT_NE(toolbar, nullptr);
    for (QAction* item : toolbar->actions())
        if (!item->objectName().isEmpty() && item->isVisible() && !toolbar->widgetForAction(item)) {
            EXPECT_FALSE(item->icon().isNull()) << item->objectName().toStdString();
        }
    const auto* overflow = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    EXPECT_TRUE(!overflow || !overflow->isVisible()) << "the toolbar overflows at 1015";

    // The app list: Global with its picture, rows of even height.
    QListView* apps = window.appsTableView();
    ASSERT_NE(apps, nullptr);
    ASSERT_GE(apps->model()->rowCount(), 2);
    EXPECT_FALSE(apps->model()->index(0, 0).data(Qt::DecorationRole).value<QImage>().isNull());
    for (int row = 0; row < apps->model()->rowCount(); ++row)
        EXPECT_LE(apps->visualRect(apps->model()->index(row, 0)).height(), 40) << "app row " << row;

    expectControlsInside(main);

    for (const int tab : {kTrackpadTab, kMagicMouseTab}) {
        SCOPED_TRACE(tab);
        window.pvlAppController()->selectApp(global);
        window.appSelectionChanged();
        window.selectTabWithIdentifier(tab);
        settle();
        QTreeView* table = window.tableView(tab);
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(pvlWaitUntil([&] { return table->isVisible() && table->model()->rowCount() > 0; }, 10000));
        // The picture column holds the indentation and the picture; the trigger column its
        // trigger names (the long one elided).
        const QHeaderView* header = table->header();
        EXPECT_GE(header->sectionSize(0), table->indentation() + PVLLegacyTriggerTables::kIconSide);
        const QFontMetrics metrics(table->font());
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QString name = table->model()->index(row, 1).data().toString();
            if (name.size() < 40) {
                EXPECT_LE(metrics.horizontalAdvance(name) + 12, header->sectionSize(1)) << name.toStdString();
            }
        }
        // The category bar's buttons end inside the window.
        for (const QAbstractButton* b : main->findChild<PVLScrollableMenuVC*>()->findChildren<QAbstractButton*>())
            if (b->isVisible()) {
                EXPECT_LE(b->mapTo(main, QPoint(b->width(), 0)).x(), main->width()) << b->text().toStdString();
            }
        shoot(onScreen(main), tab == kTrackpadTab ? "legacy-trackpads" : "legacy-magic-mouse");
    }
}

// ---- the settings sidebar

class SettingsSidebarLayout : public SettingsTest
{ };

TEST_F(SettingsSidebarLayout, EveryRowsTextStartsAtTheSamePlace)
{
    PVLSettingsLeft sidebar;
    ASSERT_NO_FATAL_FAILURE(present(&sidebar, QSize(240, 560)));
    QListWidget* list = sidebar.tableView();
    QList<int> textLefts;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualItemRect(item);
        option.text = item->text();
        option.features = QStyleOptionViewItem::HasDisplay;
        option.decorationSize = list->iconSize();
        if (!item->icon().isNull()) {
            option.features |= QStyleOptionViewItem::HasDecoration;
            option.icon = item->icon();
        }
        textLefts << list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list).left();
        // Page rows: a picture of the icon size.
        if (item->flags() & Qt::ItemIsSelectable) {
            EXPECT_EQ(item->icon().actualSize(PVLSettingsLeft::kIconSize), PVLSettingsLeft::kIconSize)
                << item->text().toStdString();
        }
    }
    ASSERT_EQ(textLefts.size(), 18);
    EXPECT_THAT(textLefts, ::testing::Each(textLefts.first()));
    const QImage shot = shoot(onScreen(&sidebar), "settings-sidebar");
    // The pictures are drawn: ink in the icon column of page rows.
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->flags() & Qt::ItemIsSelectable) {
            const QRect r = list->visualItemRect(list->item(row));
            const QRect icon(list->viewport()->mapTo(&sidebar, r.topLeft()) + QPoint(2, (r.height() - 18) / 2),
                             QSize(22, 18));
            EXPECT_GT(inkIn(shot, icon), 5) << list->item(row)->text().toStdString();
        }
}

// ---- the strip with the month and emoji widgets

class StripLayout : public WidgetTest
{
protected:
    void TearDown() override
    {
        PVLCalendarWidgetVC::waitForLoads();
        month.reset();
        emoji.reset();
        service.reset();
        zone.reset();
        strip.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<PvlTimeZoneGuard> zone;
    RecordingWidgetCenter calendarEnv;
    pvl::SimCalendarStore calendars;
    std::unique_ptr<PVLCalendarService> service;
    std::unique_ptr<QWidget> strip = std::make_unique<QWidget>();
    std::unique_ptr<PVLCalendarWidgetVC> month;
    std::unique_ptr<PVLEmojiWidget> emoji;
};

TEST_F(StripLayout, TheMonthIsNamedInTheCLocaleAndEveryEmojiIsDrawn)
{
    // The locale the probe runs in is C (its environment says so): ICU has no month names
    // for it.
    zone = std::make_unique<PvlTimeZoneGuard>("Etc/UTC");
    defaults->setObject("PVLLanguageOverride", "C");
    PVLWidgetEnvironment::setShared(&calendarEnv);
    clock.setNow(double(QDateTime(QDate(2026, 12, 10), QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch()) / 1000);
    service = std::make_unique<PVLCalendarService>(calendars, [] { return false; });
    ASSERT_TRUE(pvlWaitUntil([this] { return service->hasEventCache(); }, 10000));
    month = std::make_unique<PVLCalendarWidgetVC>(
        widgetRow(PVLCalendarWidgetVC::kType, "Calendar", settingsJson({{"PVLTBWidgetWidth", 620}})), service.get());
    ASSERT_TRUE(pvlWaitUntil([this] { return !month->isLoading(); }, 10000));
    emoji = std::make_unique<PVLEmojiWidget>(
        widgetRow(PVLEmojiWidget::kType, "Emoji", settingsJson({{"PVLTBWidgetWidth", 1085 - 628}})));

    // The strip: the month widget at its width, the emoji widget beside it.
    QPalette black = strip->palette();
    black.setColor(QPalette::Window, Qt::black);
    strip->setPalette(black);
    strip->setAutoFillBackground(true);
    month->view()->setParent(strip.get());
    month->view()->setGeometry(0, 0, 620, 30);
    emoji->view()->setParent(strip.get());
    emoji->view()->setGeometry(628, 0, 1085 - 628, 30);
    month->view()->show();
    emoji->view()->show();
    ASSERT_NO_FATAL_FAILURE(present(strip.get(), QSize(1085, 30)));
    processEvents();
    advance(0.5);
    processEvents();

    ASSERT_NE(month->monthButton(), nullptr);
    EXPECT_EQ(month->monthButton()->title(), "Dec\n2026");
    EXPECT_THAT(month->monthButton()->title().toStdString(), ::testing::Not(::testing::HasSubstr("M12")));
    EXPECT_EQ(emoji->allEmoji(), PVLEmojiWidget::drawableEmoji(emoji->allEmoji(), PVLEmojiWidget::emojiFont()));
    EXPECT_GT(emoji->allEmoji().size(), 1000);
    const QImage shot = shoot(onScreen(strip.get()), "strip-month-emoji");
    // The emoji in sight are drawn in colour.
    const QRect emojiArea(emoji->view()->mapTo(strip.get(), QPoint(0, 0)), emoji->view()->size());
    int coloured = 0;
    for (int y = emojiArea.top(); y <= emojiArea.bottom(); ++y)
        for (int x = emojiArea.left(); x <= emojiArea.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            coloured += c.saturation() > 100 && c.value() > 100;
        }
    EXPECT_GT(coloured, 200);
}

} // namespace

// On the display the environment names (no offscreen platform here).
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
