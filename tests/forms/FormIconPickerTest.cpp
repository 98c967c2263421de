/*
 * Drives the icon picker through its search field, menu, buttons and index paths, and reads the
 * outcome from the grid or from the image view of a picture cell set as its delegate. The
 * catalogue gives one section per set; a search filters the icons but keeps the sections, and the
 * menu scrolls to a set within whatever is left. Pictures from the grid, the disk and the
 * clipboard all reach the delegate the same way. The icon cache is static and shared by all
 * pickers, so each test resets it when it ends.
 */
#include "FormsTestSupport.h"
#include "PvlWaitUntil.h"

#include "app/ui/PVLImageHelpers.h"
#include "platform/pasteboard/Pasteboard.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLEditableImageView.h"
#include "preferences/forms/PVLFormImagePickerCell.h"
#include "preferences/forms/PVLIconPickerCollectionViewItem.h"
#include "preferences/forms/PVLIconPickerHeaderView.h"
#include "preferences/forms/PVLIconPickerPopover.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

namespace {

// The shipped catalogue: three sets of 12, 11 and 11 icons.
const QList<int> kShippedCounts = {12, 11, 11};

// Asks the picker and not the grid, so the numbers follow the current search.
QList<int> counts(const PVLIconPickerPopover& picker)
{
    QList<int> out;
    for (int s = 0; s < picker.numberOfSections(); ++s)
        out << picker.numberOfItemsInSection(s);
    return out;
}

} // namespace

// The picker over the program's own catalogue; the well of a picture cell (made outside
// any form) stands in for the delegate.
class FormIconPickerTest : public PvlTest
{
protected:
    // The cache outlives the pickers that filled it; without the reset, one test's icons and pass
    // count would carry over into the next.
    void TearDown() override
    {
        PVLIconPickerPopover::resetIconCacheForTesting();
        PvlTest::TearDown();
    }
    // 34 is the whole catalogue, 12 + 11 + 11. A failed assertion returns from this helper only,
    // so the calling test still runs its remaining checks.
    void waitForCacheFill()
    {
        ASSERT_TRUE(pvlWaitUntil([] { return PVLIconPickerPopover::iconCacheCount() == 34; }, 20000))
            << PVLIconPickerPopover::iconCacheCount();
    }
    // Returns the full path. The file is closed when the local QFile goes out of scope, so the
    // bytes are on disk before a caller hands the path to the open panel.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(homePath() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // The colour doesn't matter: tests tell pictures apart by size, so each source needs its own
    // width and height.
    static QByteArray png(int w, int h)
    {
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return PVLImageHelpers::pngData(image);
    }

    // A member, so that it outlives the pickers of a test body, which are given its address. Each
    // test gets a new fixture and so starts with an empty well.
    PVLFormImagePickerCell delegateCell;
};

TEST_F(FormIconPickerTest, CatalogueBuildsSectionsHeadersAndTheIconSetMenu)
{
    PVLIconPickerPopover picker;
    ASSERT_EQ(counts(picker), kShippedCounts);
    PVLIconPickerCollectionView* grid = picker.iconPickerCollectionView();
    EXPECT_EQ(grid->numberOfSections(), 3);
    PVLIconPickerHeaderView* header = grid->headerForSection(1);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->iconsetNameField()->text(), QStringLiteral("Tango Devices"));
    EXPECT_EQ(header->licenseLinkButton()->property("representedObject").toString(),
              picker.iconBundles().at(1).toObject().value("license").toString());
    // Index paths are section, then item, both from 0: this is the seventh icon of the third set.
    PVLIconPickerCollectionViewItem* item = grid->itemAtIndexPath({2, 6});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip(), QStringLiteral("weather-clear.png"));
    EXPECT_FALSE(item->image().isNull()) << "every shipped icon reads";

    EXPECT_EQ(picker.iconsetMenu()->title(), QStringLiteral("Icon Set"));
    QList<PVLIconPickerIndexPath> paths;
    QStringList titles;
    for (QAction* action : picker.iconsetMenu()->actions()) {
        titles << action->text();
        paths << action->data().value<PVLIconPickerIndexPath>();
    }
    EXPECT_EQ(titles, QStringList({"Tango Actions", "Tango Devices", "Tango Status"}));
    // Each entry carries the last icon of the set before it, so scrolling there leaves the wanted
    // header just below: 12 icons in the first set give {0, 11}, 11 in the second give {1, 10}.
    // Nothing precedes the first set, hence section -1.
    EXPECT_EQ(paths, QList<PVLIconPickerIndexPath>({{-1, 0}, {0, 11}, {1, 10}}));

    // A catalogue that does not parse leaves grid and menu empty.
    const QString folder = homePath() + "/broken/";
    QDir().mkpath(folder);
    QFile broken(folder + "icons.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[{\"bundle\": ");
    // Closing flushes the cut-off JSON, so the picker below finds a file that exists but does not
    // parse, not a missing or empty one.
    broken.close();
    PVLIconPickerPopover empty(nullptr, folder);
    EXPECT_EQ(empty.numberOfSections(), 0);
    EXPECT_TRUE(empty.iconsetMenu()->actions().isEmpty());
}

TEST_F(FormIconPickerTest, SearchIsCaseSensitiveAndKeepsEverySet)
{
    PVLIconPickerPopover picker;
    struct Case
    {
        QString text;
        QList<int> counts;
    };
    // The expected hits are per set, in catalogue order. A set without hits counts 0 and keeps its
    // place in the list.
    const Case cases[] = {
        {"CD", {0, 1, 0}}, // only a description holds it, in capitals
        {"cd", {0, 0, 0}}, // ... so the lower case finds nothing
        {"arrow", {4, 0, 0}}, // descriptions
        {"battery", {0, 1, 1}}, // file names
        {"no such word", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        picker.searchField()->setText(c.text);
        EXPECT_TRUE(picker.searchStarted());
        EXPECT_EQ(counts(picker), c.counts) << c.text.toStdString();
        // Because empty sets remain, section 2 is the third set during any of these searches, and
        // the menu's set numbers stay valid.
        EXPECT_EQ(picker.iconPickerCollectionView()->numberOfSections(), 3) << "headers stay";
        EXPECT_EQ(picker.iconPickerCollectionView()->headerForSection(2)->iconsetNameField()->text(),
                  QStringLiteral("Tango Status"));
    }
    picker.searchField()->clear();
    EXPECT_FALSE(picker.searchStarted());
    EXPECT_EQ(counts(picker), kShippedCounts);
}

TEST_F(FormIconPickerTest, SetJumpsLandInTheGridAsItIsShown)
{
    PVLIconPickerPopover picker;
    // The window is kept low so that the icons overflow it; with no scroll range, the bar would
    // clamp each value to 0 and the jumps could not be told apart.
    picker.resize(440, 200);
    picker.show();
    PVLIconPickerCollectionView* grid = picker.iconPickerCollectionView();
    auto jump = [&](int set) {
        // 17 is a marker that is no landing position: an offset still at 17 afterwards means that
        // the jump did not scroll.
        grid->verticalScrollBar()->setValue(17);
        picker.iconsetMenu()->actions().at(set)->trigger();
        return grid->contentOffset();
    };
    EXPECT_EQ(jump(0), 0);
    EXPECT_EQ(jump(2), grid->frameOfItem({1, 10}).top()); // the second set's last icon at the top
    // The third header isn't at the very top, because the row with the preceding icon is; it must
    // lie within one item height and two spacings of it.
    EXPECT_LT(grid->frameOfHeader(2).top() - jump(2),
              PVLIconPickerCollectionView::kItemSize + 2 * PVLIconPickerCollectionView::kSpacing);

    // While searching: a set that shows no icons has nowhere to land; the others land
    // in the filtered grid.
    picker.searchField()->setText(QStringLiteral("battery"));
    EXPECT_EQ(picker.jumpIndexPath(0), std::nullopt);
    EXPECT_EQ(jump(0), 17);
    // "battery" leaves 0, 1 and 1 icons. Nothing is shown before the second set, so it lands at
    // the top; the third lands on the second set's only icon, now item 0 and not item 10.
    EXPECT_EQ(picker.jumpIndexPath(1), PVLIconPickerIndexPath({-1, 0}));
    EXPECT_EQ(picker.jumpIndexPath(2), PVLIconPickerIndexPath({1, 0}));
    picker.searchField()->setText(QStringLiteral("Weather"));
    EXPECT_EQ(picker.jumpIndexPath(1), std::nullopt);
    // With the second set empty, the target is not an item of that set: the third set falls back
    // to the top.
    EXPECT_EQ(picker.jumpIndexPath(2), PVLIconPickerIndexPath({-1, 0}));
}

TEST_F(FormIconPickerTest, CacheIsFilledOnceInTheBackgroundForEveryPicker)
{
    // Starts the pass counter afresh, so that the single pass expected below is the one these
    // pickers cause.
    PVLIconPickerPopover::resetIconCacheForTesting();
    {
        PVLIconPickerPopover first;
        PVLIconPickerPopover second;
        // Chosen before the pass may have reached it: read from its file.
        first.setDelegate(&delegateCell);
        first.didSelectItemsAtIndexPaths({{2, 10}});
        EXPECT_EQ(delegateCell.iconView()->image().size(), QSize(32, 32));
        // Waiting inside the block keeps both pickers alive until the shared pass has finished.
        waitForCacheFill();
    }
    PVLIconPickerPopover later;
    // Three pickers, one pass: the second joined the pass of the first, and the third found the
    // cache full.
    EXPECT_EQ(PVLIconPickerPopover::iconCacheFillPasses(), 1);
    EXPECT_TRUE(PVLIconPickerPopover::iconCacheContains(
        later.iconPath(later.iconBundles().at(0).toObject(),
                       later.iconBundles().at(0).toObject().value("icons").toArray().at(0).toObject())));
}

TEST_F(FormIconPickerTest, DarkGridShowsIconsInverted)
{
    PVLIconPickerPopover picker;
    // Taken before the palette changes, as the reference for the inverted picture.
    const QImage light = picker.iconPickerCollectionView()->itemAtIndexPath({0, 0})->image();
    QPalette dark = picker.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    picker.setPalette(dark);
    picker.iconPickerCollectionView()->reloadData();
    QImage expected = light;
    // InvertRgb leaves the alpha channel alone, so transparent parts of an icon must stay
    // transparent.
    expected.invertPixels(QImage::InvertRgb);
    EXPECT_EQ(picker.iconPickerCollectionView()->itemAtIndexPath({0, 0})->image(), expected);
}

TEST_F(FormIconPickerTest, PicturesFromDiskKeepThePopoverOpenAndUnreadableFilesAlert)
{
    // The popover is the picker's parent, so deleting it at the end of the test deletes the picker
    // too.
    auto* popover = new PVLPopover;
    auto* picker = new PVLIconPickerPopover(popover);
    popover->setContentViewController(picker, picker->size());
    popover->show();
    picker->setDelegate(&delegateCell);

    // The answer is queued before the click because the panel takes it from the simulated desktop.
    // It arrives only when time advances, which lets the next check see the popover while the
    // panel is still open.
    desktop.queueOpenPanelResponse({true, {writeFile("icon.png", png(40, 20))}});
    picker->diskButton()->click();
    EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::ApplicationDefined); // stays while the panel is up
    advance(0.1);
    EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::Transient);
    EXPECT_EQ(delegateCell.iconView()->image().size(), QSize(40, 20));

    // A file that is no picture: no picture (the well empties).
    desktop.queueOpenPanelResponse({true, {writeFile("notes.png", "just text")}});
    // The name ends in .png but the content decides. The file can be read, so the delegate is
    // called, with a null image.
    picker->selectFromDisk();
    advance(0.1);
    EXPECT_TRUE(delegateCell.iconView()->image().isNull());

    // Nothing readable was chosen: the alert, and the delegate hears nothing.
    delegateCell.userDidSelectIcon(QImage::fromData(png(8, 8)));
    desktop.queueOpenPanelResponse({true, {homePath() + "/missing.png"}});
    picker->selectFromDisk();
    advance(0.1);
    // Exactly one alert in the whole test: the readable text file above raised none.
    ASSERT_EQ(desktop.alertsShown().size(), 1);
    EXPECT_EQ(desktop.alertsShown().first().messageText, QStringLiteral("File not accessible"));
    EXPECT_EQ(desktop.alertsShown().first().informativeText,
              QStringLiteral("For some unknown reason Pivolan can't access the selected file :-("));
    EXPECT_EQ(desktop.alertsShown().first().buttons, QStringList({"Ok"}));
    EXPECT_EQ(delegateCell.iconView()->image().size(), QSize(8, 8));
    // The failed choice must also restore the transient behaviour, or the popover would no longer
    // close on an outside click.
    EXPECT_EQ(popover->behavior(), PVLPopover::Behavior::Transient);
    delete popover;
}

TEST_F(FormIconPickerTest, ClipboardButtonTakesOnlyPictures)
{
    PVLIconPickerPopover picker;
    picker.setDelegate(&delegateCell);
    pvl::generalPasteboard().setString(QStringLiteral("text"));
    picker.clipboardButton()->click();
    // The well was empty from the start, so text on the pasteboard has put nothing into it.
    EXPECT_TRUE(delegateCell.iconView()->image().isNull());
    pvl::generalPasteboard().writeObjects({pvl::PasteboardItem{{pvl::Pasteboard::kPNG, png(30, 10)}}});
    picker.clipboardButton()->click();
    EXPECT_EQ(delegateCell.iconView()->image().size(), QSize(30, 10));
}
