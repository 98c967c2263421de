/*
 * Exercises the shared widgets through synthetic events and direct calls, then reads back what
 * they did: their text, scroll position, notifications, log lines or opened addresses. Two helpers
 * stand at the receiving end. A parent widget counts the wheel and key events its children let
 * through, and a URL handler collects addresses that would otherwise go to a browser. Sent events
 * are handled before the call returns, so most results can be checked at once; window placement
 * needs the event loop to run first.
 */
#include "PvlTest.h"

#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/FullMenuItemView.h"
#include "app/ui/PVLAboutWC.h"
#include "app/ui/PVLDarkModeView.h"
#include "app/ui/PVLMenuHoverButton.h"
#include "app/ui/PVLModalWithOneTextfieldWC.h"
#include "app/ui/PVLScreenFit.h"
#include "app/ui/PVLScrollBlockingScrollView.h"
#include "app/ui/PVLSharedControls.h"
#include "app/ui/PVLVerticalAlignTextCell.h"
#include "app/ui/PVLWrappingCheckbox.h"

#include <QDesktopServices>
#include <QDir>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A page that records the scroll-wheel and key events that reach it.
class Page : public QWidget
{
public:
    int wheels = 0;
    int keys = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        ++wheels;
        // Accepting ends the event's way up the parents. Qt hands a wheel or key event that a
        // child ignored to its parent, which is how it gets here and is counted.
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        ++keys;
        e->accept();
    }
};

// Sends one wheel step straight to the target, which for a scroll area must be its viewport. A
// delta of 120 is one notch; negative values scroll towards the end.
void wheel(QWidget* target, int deltaY)
{
    const QPointF at(10, 10);
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, deltaY), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &e);
}

} // namespace

class UiSharedControls : public PvlTest
{ };

// A window that settles is brought back onto the screen when it is moved partly off it
// shortly after it showed with its decoration (a window manager placing it by its
// client); later moves are the user's and stay. A window that does not settle is fitted
// once.
TEST_F(UiSharedControls, ASettlingWindowIsBroughtBackOntoTheScreenForAShortTime)
{
    // The first round has a settling time, the second has none, and the same moves are made in
    // both.
    for (const double settle : {1.5, 0.0}) {
        SCOPED_TRACE(settle);
        QWidget window;
        window.resize(200, 100);
        PVLScreenFit::keepOnScreen(&window, {}, settle);
        window.show();
        processEvents();
        ASSERT_FALSE(window.windowHandle()->frameMargins().isNull()) << "no decoration: nothing to settle";
        const QRect free = window.screen()->availableGeometry();
        window.move(free.left() - 30, free.top() - 40);
        processEvents();
        // Still within the settling time of 1.5 the window must be back on the screen; with 0 it
        // must have stayed where it was moved.
        EXPECT_EQ(free.contains(window.frameGeometry()), settle > 0);
        // Goes past the settling time, by 2.5 in the first round and 1 in the second, so that the
        // repeated move has to stand in both.
        advance(settle + 1);
        window.move(free.left() - 30, free.top() - 40);
        processEvents();
        EXPECT_FALSE(free.contains(window.frameGeometry()));
    }
}

TEST_F(UiSharedControls, WrappingCheckboxBreaksAtItsWidth)
{
    QStringList words;
    for (int i = 0; i < 50; ++i)
        words.append(i % 7 == 0 ? QStringLiteral("configuration") : QStringLiteral("word%1").arg(i));
    // The width is set before the title, and no layout is asked for until later, so setting the
    // title must already break the text at the current width.
    PVLWrappingCheckbox box;
    box.resize(122, 400);
    box.setTitle(words.join(QLatin1Char(' ')));
    const QStringList lines = box.text().split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 5);
    const QFontMetricsF metrics(box.font());
    for (const QString& line : lines)
        EXPECT_LE(int(metrics.horizontalAdvance(line)), 100) << line.toStdString();
    // Each break takes the place of exactly one blank, so joining the lines with blanks must give
    // the title back.
    EXPECT_EQ(lines.join(QLatin1Char(' ')), words.join(QLatin1Char(' '))); // nothing lost
    const QString once = box.text();
    // Laying out again at the same width must start from the title's words and not add breaks to
    // text that is already broken.
    box.layout();
    EXPECT_EQ(box.text(), once);

    // A word wider than the room stands alone; line breaks of the text become blanks.
    const QString longWord(40, QLatin1Char('m'));
    // Forty letters are far wider than 50, yet the word is not cut. It fills a line alone, which
    // pushes "a" and "b" onto lines of their own.
    EXPECT_EQ(PVLWrappingCheckbox::splitString(QStringLiteral("a ") + longWord + QStringLiteral("\nb"), 50, box.font()),
              (QStringList{QStringLiteral("a"), longWord, QStringLiteral("b")}));
    EXPECT_EQ(PVLWrappingCheckbox::wrapString(QStringLiteral(" \n "), 100, box.font()), QString());
}

TEST_F(UiSharedControls, ScrollBlockingViewPassesScrollingOnAtItsEnds)
{
    Page page;
    page.resize(200, 200);
    // The page is the view's parent, so wheel events the view does not keep arrive there.
    auto* view = new PVLScrollBlockingScrollView(&page);
    view->setGeometry(0, 0, 200, 100);
    auto* content = new QWidget;
    content->setMinimumSize(180, 1000);
    view->setWidget(content);
    page.show();
    QScrollBar* bar = view->verticalScrollBar();
    // The range is known only once the window is shown and laid out. With a maximum of 0, start,
    // middle and end would be one place and the cases would mean nothing.
    ASSERT_GT(bar->maximum(), 0);

    struct Case
    {
        const char* where;
        int value;
        int delta;
        // How many wheel events the page must receive: 1 where the view cannot move further in
        // that direction, 0 where it can.
        int forwarded;
    };
    const Case cases[] = {
        {"at the end, scrolling on", bar->maximum(), -120, 1},
        {"at the end, scrolling back", bar->maximum(), 120, 0},
        {"in the middle", bar->maximum() / 2, -120, 0},
        {"at the start, scrolling back", 0, 120, 1},
    };
    for (const Case& c : cases) {
        // The counter adds up across cases, so it is cleared before each one; otherwise the event
        // forwarded by the first would fail the second.
        page.wheels = 0;
        bar->setValue(c.value);
        wheel(view->viewport(), c.delta);
        EXPECT_EQ(page.wheels, c.forwarded) << c.where;
    }
    // In the middle it still scrolls itself.
    bar->setValue(bar->maximum() / 2);
    wheel(view->viewport(), -120);
    EXPECT_GT(bar->value(), bar->maximum() / 2);

    // With a control of its content focused it scrolls only itself.
    auto* field = new QLineEdit(content);
    field->setFocus();
    QApplication::setActiveWindow(&page);
    // A widget gets focus only in an active window, which some platforms do not grant, so this
    // step runs only if the focus arrived.
    if (QApplication::focusWidget() == field) {
        page.wheels = 0;
        bar->setValue(bar->maximum());
        wheel(view->viewport(), -120);
        // The same step at the same end was forwarded above; the focused field alone makes the
        // difference.
        EXPECT_EQ(page.wheels, 0);
    }
}

TEST_F(UiSharedControls, DroppedScrollingAndKeys)
{
    Page page;
    auto* dropsWheel = new PVLParentScrollingScrollview(&page);
    auto* content = new QWidget;
    content->setMinimumSize(100, 1000);
    dropsWheel->setWidget(content);
    dropsWheel->resize(100, 100);
    auto* dropsKeys = new PVLScrollView(&page);
    auto* tabs = new PVTabView(&page);
    // Two tabs are needed: with one, the index would stay 0 whether or not Ctrl+Tab is dropped.
    tabs->addTab(new QWidget, QStringLiteral("One"));
    tabs->addTab(new QWidget, QStringLiteral("Two"));
    page.show();

    wheel(dropsWheel->viewport(), -120);
    EXPECT_EQ(page.wheels, 0);
    // The event ends in this view: the page did not get it, and the view did not scroll by it
    // either.
    EXPECT_EQ(dropsWheel->verticalScrollBar()->value(), 0);
    QTest::keyClick(dropsKeys, Qt::Key_Down);
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    // An ignored key would have climbed to the page, so 0 means both widgets swallowed theirs.
    EXPECT_EQ(page.keys, 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(UiSharedControls, SmallBehaviours)
{
    EXPECT_EQ(PVLSplitView().handleWidth(), 0);
    // A null string stands for a missing translation and gets the notice, while an empty but
    // non-null one, as on the next line, stays empty. Code that tests only for emptiness would mix
    // them up.
    EXPECT_EQ(PVLMenuItemX(QString()).text(), QStringLiteral("Localization Missing"));
    EXPECT_EQ(PVLMenuItemX(QStringLiteral("")).text(), QString());
    EXPECT_EQ(PVLMenuItemX(QStringLiteral("Copy")).text(), QStringLiteral("Copy"));
    EXPECT_EQ(PVLResizeCursorView().cursor().shape(), Qt::SizeVerCursor);

    // Click-through text is skipped when looking for the widget under a point.
    QWidget parent;
    parent.resize(100, 100);
    auto* button = new QWidget(&parent);
    button->setGeometry(0, 0, 100, 100);
    // Created after the button, the label lies on top of it and would be the one found at this
    // point if it took the mouse.
    auto* label = new PVLClickThroughTextField(QStringLiteral("over"), &parent);
    label->setGeometry(0, 0, 100, 100);
    EXPECT_EQ(parent.childAt(50, 50), button);

    // The title-less button draws exactly what the same button without a title draws.
    PVLScrollingButton titled(QStringLiteral("Title"));
    QPushButton bare;
    titled.resize(80, 30);
    bare.resize(80, 30);
    EXPECT_EQ(titled.grab().toImage(), bare.grab().toImage());

    PVLSearchField search;
    EXPECT_FALSE(search.isActive());
    // The field is never shown, so the focus event is sent by hand and does not depend on an
    // active window.
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&search, &in);
    EXPECT_TRUE(search.isActive());
}

TEST_F(UiSharedControls, AppearanceChangesAreAnnouncedAfterTheFirst)
{
    int posts = 0;
    const void* sender = nullptr;
    // Declared after the counter and the sender, so it is destroyed before the variables its
    // callback writes to.
    pvl::ScopedObserver observer(
        center, center.addObserver(QStringLiteral("PVLAppearanceChanged"), nullptr, [&](const pvl::Notification& n) {
            ++posts;
            sender = n.object;
        }));
    PVLDarkModeView view;
    view.viewDidChangeEffectiveAppearance();
    // The first call only marks the view as initialized; from the second on, each change is posted
    // with the view as its sender.
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(view.initializedView());
    view.viewDidChangeEffectiveAppearance();
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(sender, &view);

    // Through events: entering a window is the first appearance, a palette change the next.
    PVLDarkModeView shown;
    shown.show();
    // The count is still the one from the first view: being shown was this view's own first
    // appearance, as the state is kept per view.
    EXPECT_EQ(posts, 1);
    QPalette dark = shown.palette();
    dark.setColor(QPalette::Window, Qt::black);
    shown.setPalette(dark);
    EXPECT_EQ(posts, 2);
}

TEST_F(UiSharedControls, CellsCentreTheirText)
{
    PVLVerticalAlignTextCell cell;
    PVLVerticalAlignTextFieldCell field;
    MiddleAlignedTextFieldCell middle;
    // The text is 14 high in a space of 30, leaving 16 to share: half of it below the top at 10
    // gives 18. The field cell returns exactly that, the other two sit half a point higher at
    // 17.5.
    EXPECT_EQ(cell.titleRectForBounds(QRectF(0, 10, 100, 30), 14), QRectF(0, 17.5, 100, 14));
    EXPECT_EQ(middle.titleRectForBounds(QRectF(0, 10, 100, 30), 14), QRectF(0, 17.5, 100, 14));
    EXPECT_EQ(field.titleRectForBounds(QRectF(0, 10, 100, 30), 14), QRectF(0, 18, 100, 14));
}

TEST_F(UiSharedControls, HoverButtonMenuTitleAndSheet)
{
    QPixmap a(8, 8), b(8, 8);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    PVLMenuHoverButton hover{QIcon(a), QIcon(b)};
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&hover, &enter);
    // Icons have no comparison of their own; equal cache keys show that the button carries the
    // very same icon.
    EXPECT_EQ(hover.icon().cacheKey(), hover.hoverImage().cacheKey());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&hover, &leave);
    EXPECT_EQ(hover.icon().cacheKey(), hover.mainImage().cacheKey());

    FullMenuItemView title(QStringLiteral("Trackpad"));
    title.resize(200, 20);
    const QImage drawn = title.grab().toImage();
    EXPECT_GT(drawn.pixelColor(2, 1).lightness(), drawn.pixelColor(2, 18).lightness()); // lighter at the top

    QWidget window;
    window.show();
    PVLModalWithOneTextfieldWC sheet(&window);
    sheet.setLabelString(QStringLiteral("Name of the group:"));
    sheet.setTextFieldString(QStringLiteral("Group"));
    int code = 0;
    QString text;
    // The call returns while the sheet is open, and the callback runs later, on saving or
    // cancelling. The variables it captures by reference must live until then.
    sheet.beginSheet([&](int c, const QString& t) {
        code = c;
        text = t;
    });
    // Replaces the preset "Group", so the callback must deliver the field's content at the time of
    // saving.
    sheet.textField()->setText(QStringLiteral("Renamed"));
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(text, QStringLiteral("Renamed"));
    EXPECT_FALSE(sheet.isVisible());
    // The same sheet is opened again with a new callback. The code is still 1 from before, so -1
    // proves that cancelling reached this one.
    sheet.beginSheet([&](int c, const QString&) { code = c; });
    sheet.cancel();
    EXPECT_EQ(code, -1);
}

TEST_F(UiSharedControls, GestureViewNotesItsRelease)
{
    const QString logs = homePath() + QStringLiteral("/Logs");
    auto logger = std::make_shared<PVLLogger>(logs);
    PVLLogAddLogger(logger);
    // Deleted as soon as it is made, because the line looked for is written on release.
    delete new PVLGestureView();
    PVLLogRemoveLogger(logger);
    // The local shared pointer keeps the logger alive after its removal, so it can still name its
    // files.
    const QStringList files = logger->sortedLogFilePaths();
    ASSERT_FALSE(files.isEmpty());
    QFile file(files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The line break in the pattern requires the message to end its line.
    EXPECT_TRUE(file.readAll().contains("|MEM|dealloc gestureview|\n"));
}

namespace {
// Receives the addresses the About window opens instead of a browser.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt calls the handler by the slot name given at registration, "open", so the name and the
    // QUrl parameter must not change alone.
    void open(const QUrl& url) { opened.append(url); }
};
} // namespace

TEST_F(UiSharedControls, AboutWindowOpensItsLinks)
{
    UrlSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
    PVLAboutWC about;
    PVLAboutVC* vc = about.contentViewController();
    QPushButton link;
    link.setProperty(PVLAboutVC::kAlternateTitleProperty, QStringLiteral("https://example.org/help page#Straße"));
    vc->openButtonURL(&link);
    // Neither a null button nor one without the property may open anything, so only the link and
    // the forum remain: two addresses.
    vc->openButtonURL(nullptr);
    QPushButton none;
    vc->openButtonURL(&none);
    vc->openCommunityForum();
    // URL handlers hold for the whole process, and this sink ends with the test, so the
    // registration is taken back.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(sink.opened.size(), 2);
    // The title is plain text; the blank becomes %20 and the letter ß its two UTF-8 bytes, %C3%9F.
    EXPECT_EQ(sink.opened.at(0).toEncoded(), QByteArray("https://example.org/help%20page#Stra%C3%9Fe"));
    EXPECT_EQ(sink.opened.at(1), QUrl(QString::fromLatin1(PVLAboutVC::kCommunityForumURL)));

    vc->exportDebugInfo(); // no application delegate: nothing happens

    PivolanAppDelegate delegate;
    QStringList revealed;
    // Records the folder instead of having it shown on the desktop.
    delegate.revealFolderHandler = [&](const QString& folder) { revealed.append(folder); };
    ASSERT_TRUE(delegate.managedObjectContext());
    vc->exportDebugInfo();
    EXPECT_EQ(revealed, QStringList{homePath() + QStringLiteral("/Desktop/PivolanDebug/")});
}

TEST_F(UiSharedControls, AboutWindowOpensOnlyWebAddressesWithAHost)
{
    // Every scheme a title might name gets a handler, so whatever the window hands on is seen.
    const QStringList schemes = {"http", "https", "file", "javascript", "smb", "mailto"};
    UrlSink sink;
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &sink, "open");
    PVLAboutWC about;
    PVLAboutVC* vc = about.contentViewController();
    const struct
    {
        QString title;
        QByteArray opened; // empty: refused
    } cases[] = {
        {"https://example.org/a b#Straße", "https://example.org/a%20b#Stra%C3%9Fe"},
        {"http://127.0.0.1:8080/x?y=1", "http://127.0.0.1:8080/x?y=1"},
        {"HTTPS://example.org/", "https://example.org/"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"smb://host/share", ""},
        {"mailto:someone@example.org", ""},
        {"/usr/bin/xterm", ""},
        {"example.org/page", ""},
        {"https:///no-host", ""},
        {"http:relative", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        // The sink serves all cases, so addresses from the one before must go first.
        sink.opened.clear();
        QPushButton button;
        button.setProperty(PVLAboutVC::kAlternateTitleProperty, c.title);
        // The return value, the static check and what really reached the handlers must agree in
        // every case.
        EXPECT_EQ(vc->openButtonURL(&button), !c.opened.isEmpty());
        EXPECT_EQ(PVLAboutVC::webURLForAlternateTitle(c.title).has_value(), !c.opened.isEmpty());
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(sink.opened.isEmpty()) << sink.opened.value(0).toString().toStdString();
        } else {
            // Stops before the first element is read from a list that may be empty.
            ASSERT_EQ(sink.opened.size(), 1);
            EXPECT_EQ(sink.opened.first().toEncoded(), c.opened);
        }
    }
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

#include "UiSharedControlsTest.moc"
