/*
 * Turns window and subview rectangles into the texts kept in the user defaults, and back. Reading
 * goes through one strict path: the text is split, its first four fields become bounded finite
 * numbers, and each reader adds its own size rule, so a bad text gives nothing rather than a
 * partial frame. The split view functions build on the subview texts, one per child widget in
 * index order.
 */
#include "preferences/PVLSavedFrames.h"

#include "app/ui/PVLScreenFit.h"
#include "platform/core/UserDefaults.h"

#include <QSplitter>
#include <QStringList>

#include <array>
#include <cmath>

namespace PVLSavedFrames {

namespace {

// The largest coordinate or size taken from the file: beyond it a value is garbage.
constexpr double kLimit = 100000;

std::optional<double> number(const QString& field)
{
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > kLimit)
        return std::nullopt;
    return v;
}

// The first four fields as x, y, width and height.
std::optional<std::array<double, 4>> rectangle(const QStringList& fields)
{
    if (fields.size() < 4)
        return std::nullopt;
    std::array<double, 4> v{};
    for (int i = 0; i < 4; ++i) {
        const auto n = number(fields.at(i));
        if (!n)
            return std::nullopt;
        v[i] = *n;
    }
    return v;
}

// A text read as a boolean: "YES", "true", "1" and the like.
bool boolValue(const QString& field)
{
    const QString t = field.trimmed();
    if (t.isEmpty())
        return false;
    const QChar c = t.at(0).toLower();
    // Only the first character counts: "YES" and "1" are true, "NO", "0" and "-1" are false.
    return c == QLatin1Char('y') || c == QLatin1Char('t') || (c.isDigit() && c != QLatin1Char('0'));
}

} // namespace

QString windowFrameString(const QRect& frame, const QRect& screenArea)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(screenArea.x())
        .arg(screenArea.y())
        .arg(screenArea.width())
        .arg(screenArea.height());
}

std::optional<QRect> windowFrameFromString(const QString& text, const QList<QRect>& screenAreas)
{
    const QStringList fields = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto v = rectangle(fields);
    // A size below 1 would be cut to 0 by the int conversion below: a width of 0.5 is refused, one
    // of 640.9 becomes 640.
    if (!v || (*v)[2] < 1 || (*v)[3] < 1)
        return std::nullopt;
    const QRect frame{int((*v)[0]), int((*v)[1]), int((*v)[2]), int((*v)[3])};
    if (screenAreas.isEmpty())
        return frame;
    return PVLScreenFit::fittedInto(frame, PVLScreenFit::areaFor(frame, screenAreas));
}

QString subviewFrameString(const QRect& frame, bool hidden)
{
    // The sixth field is a constant that subviewFrameFromString does not read.
    return QStringLiteral("%1, %2, %3, %4, %5, NO")
        .arg(double(frame.x()), 0, 'f', 6)
        .arg(double(frame.y()), 0, 'f', 6)
        .arg(double(frame.width()), 0, 'f', 6)
        .arg(double(frame.height()), 0, 'f', 6)
        .arg(hidden ? QStringLiteral("YES") : QStringLiteral("NO"));
}

std::optional<SubviewFrame> subviewFrameFromString(const QString& text)
{
    const QStringList fields = text.split(QStringLiteral(", "));
    const auto v = rectangle(fields);
    // rectangle() vouches for four fields only; the fifth is needed for the hidden flag. Unlike a
    // window, a subview may have size 0.
    if (fields.size() < 5 || !v || (*v)[2] < 0 || (*v)[3] < 0)
        return std::nullopt;
    return SubviewFrame{(*v)[0], (*v)[1], (*v)[2], (*v)[3], boolValue(fields.at(4))};
}

QString splitViewKey(const QString& autosaveName)
{
    return QStringLiteral("NSSplitView Subview Frames %1").arg(autosaveName);
}

void saveSplitView(const QSplitter& split, const QString& autosaveName)
{
    QStringList frames;
    for (int i = 0; i < split.count(); ++i) {
        const QWidget* w = split.widget(i);
        // isHidden() tells whether the widget itself was hidden, so panes are not stored as hidden
        // merely because their window is closed.
        frames << subviewFrameString(w->geometry(), w->isHidden());
    }
    pvl::UserDefaults::standard().setObject(splitViewKey(autosaveName), frames);
}

void restoreSplitView(QSplitter& split, const QString& autosaveName)
{
    const QStringList stored = pvl::UserDefaults::standard().stringArrayForKey(splitViewKey(autosaveName));
    // Starting from the present sizes lets skipped entries keep theirs.
    QList<int> sizes = split.sizes();
    bool changed = false;
    for (int i = 0; i < stored.size() && i < split.count(); ++i) {
        const auto frame = subviewFrameFromString(stored.at(i));
        if (!frame)
            continue;
        split.widget(i)->setHidden(frame->hidden);
        const double size = split.orientation() == Qt::Horizontal ? frame->width : frame->height;
        // A size below 1 is not applied, though the hidden flag already was. In a horizontal
        // split, a stored width of 200 and height of 400 gives 200.
        if (size >= 1) {
            sizes[i] = int(size);
            changed = true;
        }
    }
    if (changed)
        split.setSizes(sizes);
}

} // namespace PVLSavedFrames
