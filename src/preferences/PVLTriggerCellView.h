#pragma once

#include "model/vocabulary/PVLRichText.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QModelIndex>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class Gesture;
class QAbstractItemView;
class QVariantAnimation;

// What one trigger row of the lists shows: its layout kind, texts, icons, colours and
// preset marker. Made once per row by PVLTriggerCellView::cellForTrigger (a pure function
// of the trigger and the list's context) and painted by PVLTriggerCellDelegate; nothing
// is filled in later, so a reused row never shows another trigger's texts.
struct PVLTriggerCellContent
{
    // The layouts of the cell file "PVLTriggerCellView".
    enum class Kind
    {
        Separator,
        Drawing,
        Group,
        Keyboard,
        WithoutDetails
    };
    // Where the icon came from (the first rule of the icon table that applied).
    enum class IconSource
    {
        None,
        OtherImage,
        StoredData,
        Resource,
        Plugin,
        NamedImage,
        TriggerClass // no rule applied: the picture of the kind of trigger
    };

    Kind kind = Kind::WithoutDetails;
    pvl::PVLRichText title;
    // The title is a shortcut's keys or a gesture's name (not notes): it is shown whole,
    // over the detail's line as well when its own line is too narrow for it.
    bool titleIsChord = false;
    pvl::PVLRichText detail; // empty: no detail line
    QFont titleFont;
    QFont detailFont;
    QColor detailColor; // separators: the text colour; invalid: the label colour
    QColor backgroundColor; // separators: the cell's background; invalid: none
    IconSource iconSource = IconSource::None;
    QString iconName; // the image name or resource path the icon came from
    QImage icon; // already inverted where the dark appearance asks for it
    bool iconCentered = false;
    bool iconInverted = false;
    bool showFolder = false;
    bool showDetailIndicator = false;
    QImage topRightIcon; // the disabled mark
    QImage bottomRightIcon; // the Touch Bar placement
    std::optional<QPainterPath> bezierPath; // drawings: the preview's path
    bool hasPresetMarker = false;
    QColor presetColor; // invalid: the marker's default colour
    QString presetText;
    qint64 level = 0; // 1 level one, 2 level two, 0 another list
    bool alwaysShowColorPresetIndicator = false;
    double opacity = 1.0;

    // The identifier under which the layout is registered.
    QString identifier() const;
    bool hasDetail() const { return !detail.isEmpty(); }
};

// The list a cell is made for.
struct PVLTriggerCellContext
{
    bool dark = false;
    qint64 level = 0;
    bool alwaysShowPresetIndicators = false;
    // Trigger type -> image name of the "other triggers" catalogue (the root window's
    // otherImages).
    QHash<qint64, QString> otherImages;
    // The list's font; "PVLNewUIBaseFontSize" is added to it.
    QFont baseFont;
};

// The trigger row cell: which layout a trigger gets and what it shows.
namespace PVLTriggerCellView {

inline constexpr qint64 kSeparatorType = 202;
inline constexpr qint64 kGroupType = 630;
inline constexpr qint64 kDrawingClass = 1000;
inline constexpr qint64 kOtherTriggersClass = 11;
inline constexpr double kDisabledOpacity = 0.55;
inline constexpr int kRowHeight = 46;

// The cell of a trigger row. Never fails: stored colours, icons and drawings that do not
// decode leave that element empty.
PVLTriggerCellContent cellForTrigger(const Gesture* trigger, const PVLTriggerCellContext& context);

// The picture of a trigger row by the icon table (its stored icon, its type's picture,
// the "other triggers" catalogue's, a plug-in's), else the picture of its trigger class.
QImage pictureForTrigger(const Gesture* trigger, const QHash<qint64, QString>& otherImages);

// The second line: "Items in Group: <n>" for a group, else the trigger's detail
// description; "-" when that is empty.
pvl::PVLRichText detailStringForTrigger(const Gesture* trigger, const QFont& font);

// A colour string that decodes (three or four numbers); invalid otherwise, so that a
// broken string of an imported preset gives no colour instead of a made-up one.
QColor colorFromString(const QString& colorString);

// The drawing paths of a trait's bezierPath data: one archived path, or the first of an
// archived list of paths. None for empty or unreadable data.
std::optional<QPainterPath> drawingPathFromData(const QByteArray& data);

// A bundle resource path ("/Contents/Resources/icons/...") in the program's resources.
QString resourcePath(const QString& bundlePath);

// The icon of a plug-in's Touch Bar item by the plug-in's identifier; set by the program
// (the plug-in handler), empty in tests.
void setPluginIconProvider(std::function<QImage(const QString& identifier)> provider);

// "PVLNewUIBaseFontSize": points added to the cell fonts (0 when absent).
double baseFontSizeDelta();

// A drawing's path scaled to fit the area, centred, in the drawing colour.
void paintDrawingPath(QPainter& painter, const QPainterPath& path, const QRectF& area);

// A grey-scale icon inverted for the dark appearance; alpha is kept.
QImage invertedIcon(const QImage& icon);

} // namespace PVLTriggerCellView

// The rounded light background behind a trigger icon (white at 0.134 in the dark
// appearance, 0.734 in the light one), inset by 5 with a corner radius of 5.
namespace PVLTriggerCellIconContainerView {
inline constexpr int kTag = 81234;
QColor backgroundColor(bool dark);
void paint(QPainter& painter, const QRectF& bounds, bool dark);
} // namespace PVLTriggerCellIconContainerView

// The preset marker: a thin coloured strip at the row's edge that widens into a label
// with the preset's name while the pointer is over it.
namespace PVLPresetColorCorner {
inline constexpr double kRestingWidth = 3;
inline constexpr double kExpandedWidth = 135;
// The marker's colour: the preset's, or a dark violet without one.
QColor cornerColor(const QColor& presetColor);
// Black or white, whichever reads better on the colour.
QColor textColor(const QColor& cornerColor);
// The width while hovered: the smaller of the row's width and 135.
double expandedWidth(double rowWidth);
void paint(QPainter& painter, const QRectF& bounds, const QColor& presetColor, const QString& presetName,
           bool expandToLeft, bool hovered);
} // namespace PVLPresetColorCorner

// The row backgrounds of level one and level two: an accent rule along the right edge
// of unselected rows, and the selection as a band whose right edge carries a notch 10
// deep pointing at the action column (level-one group rows have no notch).
namespace PVLLevel1RowView {
// The band colour: the selection colour in the focused column, else a translucent
// blue-grey.
QColor bandColor(const QPalette& palette, bool selected, bool focusedColumn);
void drawRect(QPainter& painter, const QRectF& bounds, const QPalette& palette, bool dark, bool selected);
void drawSelectionInRect(QPainter& painter, const QRectF& bounds, const QPalette& palette, bool dark, bool selected,
                         bool focusedColumn, bool groupRow);
// The band's outline, with or without the notch.
QPainterPath bandPath(const QRectF& bounds, bool notch);
} // namespace PVLLevel1RowView

namespace PVLLevel2RowView {
void drawRect(QPainter& painter, const QRectF& bounds, const QPalette& palette, bool dark, bool selected);
void drawSelectionInRect(QPainter& painter, const QRectF& bounds, const QPalette& palette, bool dark, bool selected,
                         bool focusedColumn);
} // namespace PVLLevel2RowView

// What a list model offers its trigger-cell delegate.
class PVLTriggerCellSource
{
public:
    virtual ~PVLTriggerCellSource() = default;
    // The cell of a trigger row; null for the other rows (placeholder, add row).
    virtual const PVLTriggerCellContent* cellAt(int row) const = 0;
};

// Paints the trigger rows of a list from their cells: the row background (band and
// notch), the separator background, the icon container, the folder, the drawing
// preview, the texts, the corner icons and the preset marker, at the cell's opacity.
// A selected row is emphasized only in the column that has the focus.
class PVLTriggerCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // focusedLevel: the window's lastSelectedTableViewLevel.
    PVLTriggerCellDelegate(QAbstractItemView* view, std::function<qint64()> focusedLevel, bool levelTwoRows = false);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The marker's area in a row.
    static QRectF presetCornerRect(const QRectF& row, double width);
    // Whether the row's marker is the hovered one, and its current width.
    int hoveredRow() const { return m_hoveredRow; }
    double hoveredWidth() const { return m_hoverWidth; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHovered(int row, double rowWidth);

    QPointer<QAbstractItemView> m_view;
    std::function<qint64()> m_focusedLevel;
    bool m_levelTwoRows;
    int m_hoveredRow = -1;
    double m_hoverWidth = PVLPresetColorCorner::kRestingWidth;
    QVariantAnimation* m_animation = nullptr;
};
