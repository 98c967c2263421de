/*
 * Builds a popup of colour swatches placed by hand, without a layout. reloadColors() empties the
 * view, places the fixed palette, then the recently used colours below it, and sizes the popup to
 * fit; top carries the height used so far from one part to the next. addSwatch() ties a swatch's
 * click to selectColor(), which passes the colour to the function given to setTarget(). Closing
 * the popup deletes it, so whoever keeps a pointer to it needs a guarded one.
 */
#include "app/ui/VQColorControllerPopove.h"

#include "app/PVLColor.h"
#include "app/ui/PVLTransparencyView.h"
#include "platform/core/UserDefaults.h"

#include <QLabel>

namespace {

constexpr int kSwatchWidth = 40;
constexpr int kSwatchHeight = 20;
// A step is the swatch's size plus a gap of 2 points.
constexpr int kStepX = 42;
constexpr int kStepY = 22;
constexpr int kMargin = 2;
constexpr int kPerRow = 6;

// The fixed palette, column by column (blues, greens, yellows, oranges, reds, purples).
const QList<QColor>& fixedPalette()
{
    static const QList<QColor> colors = [] {
        const int rgb[6][4][3] = {
            {{100, 178, 233}, {73, 155, 201}, {53, 124, 163}, {23, 87, 120}},
            {{156, 226, 90}, {110, 193, 56}, {122, 174, 61}, {87, 135, 38}},
            {{255, 224, 97}, {241, 208, 48}, {226, 184, 1}, {198, 147, 0}},
            {{255, 192, 114}, {255, 170, 58}, {237, 159, 46}, {210, 127, 21}},
            {{255, 96, 94}, {255, 45, 33}, {206, 35, 43}, {174, 25, 21}},
            {{157, 68, 184}, {108, 33, 133}, {85, 20, 108}, {60, 10, 73}},
        };
        const QColor lastRow[6] = {Qt::white, Qt::lightGray, Qt::gray, Qt::darkGray, Qt::black, Qt::black};
        QList<QColor> out;
        // Four shades and one colour of lastRow make five entries a column, the number
        // reloadColors() divides by.
        for (int c = 0; c < 6; ++c) {
            for (const auto& v : rgb[c])
                out.append(PVLColor::colorWithIntegerRed(v[0], v[1], v[2], 255));
            out.append(lastRow[c]);
        }
        return out;
    }();
    return colors;
}

} // namespace

VQColorControllerPopove::VQColorControllerPopove(QWidget* parent) : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_DeleteOnClose);
    reloadColors();
}

void VQColorControllerPopove::addSwatch(const QColor& color, const QRect& frame)
{
    // A borderless button without title that shows its colour over white and black.
    auto* swatch = new PVLTransparencyView(this);
    swatch->setGeometry(frame);
    swatch->setBackgroundColor(color);
    swatch->setToolTip(PVLColor::stringFromColorX(color));
    connect(swatch, &QPushButton::clicked, this, [this, swatch] { selectColor(swatch); });
    // A child added to a view already on screen stays hidden until it is shown.
    swatch->show();
}

void VQColorControllerPopove::reloadColors()
{
    // The children are deleted at once, not later, so that swatches() finds only the new ones. A
    // reload must therefore not be started from a swatch's own click.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;

    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    int top = 0;
    if (!defaults.boolForKey(QStringLiteral("PVLDisableDefaultColors"))) {
        const QList<QColor>& colors = fixedPalette();
        for (int i = 0; i < colors.size(); ++i) {
            // Entry 7 goes to column 1, row 2, at x = 2 + 42 = 44 and y = 2 + 44 = 46. The bottom
            // row lies at y = 90 and leaves top at 112.
            const int column = i / 5;
            const int row = i % 5;
            const QRect frame(kMargin + kStepX * column, kMargin + kStepY * row, kSwatchWidth, kSwatchHeight);
            addSwatch(colors.at(i), frame);
            top = std::max(top, frame.y() + kStepY);
        }
    }
    const QVariantList recent = defaults.arrayForKey(QStringLiteral("VQColorRecentlyUsed"));
    int completedRows = 0;
    if (!recent.isEmpty()) {
        auto* label = new QLabel(tr("Recently Used"), this);
        label->setGeometry(3, top + 3, 240, 17);
        label->setForegroundRole(QPalette::PlaceholderText);
        label->show();
        // Below the fixed palette the label sits at y = 115 and the recent swatches start at 132;
        // without the palette these are 3 and 20.
        top += 20;
        int k = 0;
        for (const QVariant& entry : recent) {
            const QColor color = PVLColor::colorWithRGBAStringX(entry);
            if (!color.isValid())
                continue; // an unreadable entry takes no place
            addSwatch(color, QRect(kMargin + kStepX * k, top + kStepY * completedRows, kSwatchWidth, kSwatchHeight));
            if (++k == kPerRow) {
                k = 0;
                ++completedRows;
            }
        }
    }
    const int width = kMargin + kStepX * kPerRow;
    // The last 24 points hold a row that is begun but not full. With the palette and four recent
    // colours the height is 132 + 0 + 24 = 156, and that row ends at 152.
    setFixedSize(width, top + kStepY * completedRows + 24);
}

QList<QPair<QColor, QRect>> VQColorControllerPopove::swatches() const
{
    QList<QPair<QColor, QRect>> out;
    // children() keeps the order of creation, which is the layout order here; the cast drops the
    // label.
    for (QObject* child : children()) {
        if (auto* s = qobject_cast<PVLTransparencyView*>(child))
            out.append({s->backgroundColor(), s->geometry()});
    }
    return out;
}

void VQColorControllerPopove::selectColor(PVLTransparencyView* swatch)
{
    if (m_selector && swatch)
        m_selector(swatch->backgroundColor());
}
