/*
 * Builds one window holding the UI kit's controls with sample data and checks that it renders
 * offscreen at a plausible size. The Gallery constructor fills two form columns, and its tree
 * reports row orders back into a map that the test reads afterwards. When an environment variable
 * names a file, the test goes on to show the window, wait until it is exposed and save a picture
 * of it.
 */
#include "PvlTest.h"

#include "app/ui/FullMenuItemView.h"
#include "app/ui/MIRSliderCell.h"
#include "app/ui/OTTreeController.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLImageTextAttachment.h"
#include "app/ui/PVLMenuHoverButton.h"
#include "app/ui/PVLScalingBezierPathView.h"
#include "app/ui/PVLSharedControls.h"
#include "app/ui/PVLVerticalAlignTextCell.h"
#include "app/ui/PVLWrappingCheckbox.h"
#include "app/ui/ThinButtonBar.h"
#include "app/ui/VQColorPicker.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The corner radius is half the height, so an 8 x 6 bar gets round ends of radius 3. The image is
// cleared first because a new QImage holds undefined pixels, and the corners must stay
// transparent.
QImage bar(QColor colour, int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(0, 0, w, h), h / 2.0, h / 2.0);
    return image;
}

QImage knob()
{
    QImage image(18, 18, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(QColor(250, 250, 250));
    // The 1.5 pen reaches 0.75 outside the circle. Starting at 1 leaves a margin of 0.25, so the
    // outline is not cut off at the image's edge.
    p.drawEllipse(QRectF(1, 1, 16, 16));
    return image;
}

// An open path of two curves and a line, so the previews show curved strokes as well as straight
// ones.
QPainterPath spiral()
{
    QPainterPath path;
    path.moveTo(10, 80);
    path.cubicTo(10, 10, 120, 10, 120, 60);
    path.cubicTo(120, 100, 50, 100, 60, 60);
    path.lineTo(90, 50);
    return path;
}

// One window with every control of the UI kit, as the later windows will use them.
class Gallery : public QWidget
{
public:
    // A member, not a child widget: it is destroyed before the QWidget base deletes the tree view
    // that shows it. The view must therefore never own it.
    OTTreeController tree;
    // Last order reported for each node, keyed by the node's text. Nodes with equal text would
    // share one entry.
    QMap<QString, qint64> orders;

    // Widgets are created without a parent. The layouts are attached to the window first, so each
    // addRow or addWidget below them hands the widget to the window, which then deletes it.
    Gallery()
    {
        setWindowTitle(QStringLiteral("Pivolan UI kit"));
        auto* columns = new QHBoxLayout(this);
        auto* left = new QFormLayout();
        auto* right = new QFormLayout();
        columns->addLayout(left);
        columns->addLayout(right);

        auto* picker = new VQColorPicker();
        picker->setSelectedColor(QColor(255, 96, 94));
        left->addRow(QStringLiteral("VQColorPicker"), picker);

        auto* previews = new QHBoxLayout();
        auto* drawing = new PVLScalingBezierPathView();
        drawing->setFixedSize(100, 60);
        drawing->setBezierPath(spiral());
        auto* selected = new PVLScalingBezierPathView();
        selected->setFixedSize(100, 60);
        selected->setBezierPath(spiral());
        // Same path and size as the preview beside it, so the selection is the only difference
        // between the two.
        selected->setSelected(true);
        previews->addWidget(drawing);
        previews->addWidget(selected);
        previews->addStretch();
        left->addRow(QStringLiteral("PVLScalingBezierPathView"), previews);

        MIRSliderCell* pictures =
            MIRSliderCell::initWithKnobImage(knob(), bar(QColor(53, 124, 163), 8, 6), bar(QColor(200, 200, 200), 8, 6));
        pictures->setRange(0, 100);
        pictures->setValue(35);
        pictures->setMinimumWidth(200);
        left->addRow(QStringLiteral("MIRSliderCell (pictures)"), pictures);
        // Made from a knob picture alone, to show the slider without the two bar pictures given to
        // the one above.
        MIRSliderCell* knobOnly = MIRSliderCell::initWithKnobImage(knob());
        knobOnly->setRange(0, 100);
        knobOnly->setValue(70);
        knobOnly->setDrawKnobBackground(true);
        left->addRow(QStringLiteral("MIRSliderCell (knob)"), knobOnly);

        auto* buttons = new ThinButtonBar();
        buttons->addButtonWithImageResource(QStringLiteral("questionmark"), QStringLiteral("questionmark"), 1,
                                            QStringLiteral("Settings"));
        buttons->addButtonWithImageResource(QStringLiteral("dummypic.png"), QStringLiteral("dummypic.png"), 2,
                                            QStringLiteral("Appearance"));
        // Sets the hover state directly with a point in the bar, so the picture shows it without a
        // real pointer.
        buttons->changeState(ThinButton::PointerOver, QPointF(60, 10));
        auto* barHolder = new QWidget();
        // The button bar is parented by hand and not put in a layout, so it keeps its own size.
        // The holder gets no size from it and would collapse in the form without this minimum,
        // here 4 more than the bar each way.
        barHolder->setMinimumSize(buttons->width() + 4, buttons->height() + 4);
        buttons->setParent(barHolder);
        left->addRow(QStringLiteral("ThinButtonBar"), barHolder);

        auto* wrapping = new PVLWrappingCheckbox();
        // The fixed width is what forces the long title to wrap; the minimum height below leaves
        // room for the extra lines.
        wrapping->setFixedWidth(220);
        wrapping->setTitle(QStringLiteral("Show the trigger's name in the heads-up display when it runs, "
                                          "also for triggers inside groups"));
        wrapping->setMinimumHeight(60);
        left->addRow(QStringLiteral("PVLWrappingCheckbox"), wrapping);

        auto* title = new FullMenuItemView(QStringLiteral("Trackpad Gestures"));
        title->setFixedSize(220, 19);
        right->addRow(QStringLiteral("FullMenuItemView"), title);

        auto* search = new PVLSearchField();
        right->addRow(QStringLiteral("PVLSearchField"), search);

        // New pixmaps hold undefined pixels until filled. The two plain colours make it easy to
        // see which icon the button is showing.
        QPixmap plain(16, 16), lit(16, 16);
        plain.fill(QColor(120, 120, 120));
        lit.fill(QColor(0, 122, 255));
        auto* hover = new PVLMenuHoverButton(QIcon(plain), QIcon(lit));
        hover->setText(QStringLiteral("Hover me"));
        auto* scrolling = new PVLScrollingButton(QStringLiteral("hidden title"));
        scrolling->setIcon(QIcon(QPixmap::fromImage(PVLImageHelpers::imageNamed(QStringLiteral("questionmark")))));
        auto* buttonRow = new QHBoxLayout();
        buttonRow->addWidget(hover);
        buttonRow->addWidget(scrolling);
        buttonRow->addStretch();
        right->addRow(QStringLiteral("Hover / title-less button"), buttonRow);

        auto* text = new PVLPerformanceTextView();
        // The document's layout asks a registered handler for the size and drawing of an inline
        // object, so the handler is in place before the icon is inserted.
        PVLImageTextAttachment::registerHandler(*text->document());
        QTextCursor cursor(text->document());
        cursor.insertText(QStringLiteral("Run "));
        // The icon is a single object replacement character; what is drawn in its place comes from
        // the character format passed with it.
        cursor.insertText(
            QString(QChar::ObjectReplacementCharacter),
            PVLImageTextAttachment(PVLImageHelpers::imageNamed(QStringLiteral("questionmark")), -3, 16).format());
        // A new format, not a change to the cursor's current one, which after the icon still
        // carries the inline object's properties.
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        cursor.insertText(QStringLiteral(" Open Finder"), bold);
        text->setFixedHeight(60);
        right->addRow(QStringLiteral("Icon in text"), text);

        // The getters and the setter are installed before setContent, so that the tree has them
        // from the first node on.
        tree.setOrderSetter([this](const QVariant& o, qint64 n) { orders[o.toString()] = n; });
        // The slash marks the second level and ends the nesting: "Trigger A" gets "Trigger A /
        // action 1" and "Trigger A / action 2", and these contain a slash, so they get no
        // children.
        tree.setChildrenGetter([](const QVariant& o) {
            return !o.toString().contains(QLatin1Char('/')) ? QVariantList{o.toString() + QStringLiteral(" / action 1"),
                                                                           o.toString() + QStringLiteral(" / action 2")}
                                                            : QVariantList();
        });
        // A node without a reported order shows 0, the map's default value.
        tree.setLabelGetter([this](const QVariant& o) {
            return QStringLiteral("%1  (order %2)").arg(o.toString()).arg(orders.value(o.toString()));
        });
        tree.setContent({QStringLiteral("Trigger A"), QStringLiteral("Trigger B")});
        // Takes the second top-level row to the first place, so Trigger B gets order 0 and Trigger
        // A order 1.
        tree.moveNode({1}, {0});
        auto* view = new QTreeView();
        view->setModel(&tree);
        view->setHeaderHidden(true);
        // A view does not take ownership of its delegate, so the delegate is made a child of the
        // view and deleted with it.
        view->setItemDelegate(new PVLVerticalAlignTextCell(view));
        // Comes after the model is set and filled, because it expands the rows that exist at the
        // time of the call.
        view->expandAll();
        view->setFixedHeight(130);
        right->addRow(QStringLiteral("OTTreeController"), view);

        auto* icons = new QHBoxLayout();
        for (const QImage& image :
             {PVLImageHelpers::iconWithBundleIdentifier(QStringLiteral("org.example.none")),
              PVLImageHelpers::resizedImage(PVLImageHelpers::imageNamed(QStringLiteral("dummypic.png")), QSizeF(32, 32),
                                            true)}) {
            auto* label = new QLabel();
            // Both pictures are brought to a height of 32 with their proportions kept, so they
            // line up whatever size the helper returned.
            label->setPixmap(QPixmap::fromImage(image.scaledToHeight(32, Qt::SmoothTransformation)));
            icons->addWidget(label);
        }
        icons->addStretch();
        right->addRow(QStringLiteral("Image helpers"), icons);
    }
};

} // namespace

class UiGallery : public PvlTest
{ };

// Every control renders offscreen inside one window. With PVL_GALLERY_PNG set (and the
// test run with "-platform xcb" under a virtual X server) the window is also shown on the
// screen and captured from it into that file.
TEST_F(UiGallery, RendersEveryControl)
{
    Gallery gallery;
    // Takes the size the layouts ask for. The window has not been shown yet, so nothing else has
    // fitted it to its contents.
    gallery.adjustSize();
    const QImage offscreen = gallery.grab().toImage();
    ASSERT_FALSE(offscreen.isNull());
    EXPECT_GT(offscreen.width(), 400);
    EXPECT_GT(offscreen.height(), 300);
    EXPECT_EQ(gallery.orders.value(QStringLiteral("Trigger B")), 0);
    // The map also gives 0 for a missing key, so it is this 1 that shows the move was reported.
    EXPECT_EQ(gallery.orders.value(QStringLiteral("Trigger A")), 1);

    // Unset and empty are treated alike: the test ends here as passed, with the offscreen checks
    // done.
    const QString target = qEnvironmentVariable("PVL_GALLERY_PNG");
    if (target.isEmpty())
        return;
    // Must come before the wait below: windowHandle() is null until the native window exists, and
    // showing the window creates it.
    gallery.show();
    gallery.raise();
    // Waits for the server's events, not for time.
    while (!gallery.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Paints at once, and the events that follow are handled before the screen is read, so the
    // capture does not show a window still waiting to be drawn.
    gallery.repaint();
    processEvents();
    QScreen* screen = gallery.screen();
    QPixmap shot = screen->grabWindow(gallery.winId());
    // Screen capture can return a null pixmap, and the offscreen platform has no real screen to
    // read. In both cases the widget draws itself into the picture instead.
    if (shot.isNull() || QGuiApplication::platformName() == QStringLiteral("offscreen"))
        shot = gallery.grab();
    // The format is given explicitly, so the file is a PNG whatever extension the variable's path
    // has.
    ASSERT_TRUE(shot.save(target, "PNG"));
}
