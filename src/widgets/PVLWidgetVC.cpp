/*
 * Holds a widget's settings and the view built for it. The constructor subscribes to settings
 * changes, and each notice goes through the virtual updateJSON(), which replaces the stored map
 * only when the reload yields one. The view is built on demand, while the icon rule uses only its
 * arguments and the user defaults.
 */
#include "widgets/PVLWidgetVC.h"

#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarItemSettings.h"

#include <cmath>

PVLWidgetVC::PVLWidgetVC()
{
    QPointer<PVLWidgetVC> self(this);
    m_observer = PVLTouchBarItemSettings::observeChanges([self](const QString& uuid) {
        if (self)
            self->updateJSON(uuid);
    });
}

PVLWidgetVC::PVLWidgetVC(Gesture* row) : PVLWidgetVC()
{
    m_gesture = row;
    m_json = PVLTouchBarItemSettings::parse(row);
}

PVLWidgetVC::~PVLWidgetVC()
{
    // Also out of the bar that holds it (a view whose parent went is gone already).
    delete m_view.data();
}

bool PVLWidgetVC::updateJSON(const QString& uniqueIdentifier)
{
    const std::optional<QVariantMap> settings = PVLTouchBarItemSettings::reloaded(m_gesture, uniqueIdentifier);
    if (!settings)
        return false;
    m_json = *settings;
    return true;
}

QWidget* PVLWidgetVC::view()
{
    // The pointer clears itself when a parent deletes the view, so the next call builds a new one;
    // release() leaves the deletion to the destructor or to such a parent.
    if (!m_view)
        m_view = makeView().release();
    return m_view;
}

std::unique_ptr<QWidget> PVLWidgetVC::makeView()
{
    auto view = std::make_unique<QWidget>();
    view->resize(0, 30);
    return view;
}

QImage PVLWidgetVC::sizedItemIcon(const QImage& source, const QVariantMap& json)
{
    if (source.isNull())
        return {};
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const PVLTouchBarItemSettings s(json);
    const double width =
        s.iconWidth() > 0 ? s.iconWidth() : double(defaults.integerForKey(QStringLiteral("PVLDefaultTBIconWidth")));
    const double height =
        s.iconHeight() > 0 ? s.iconHeight() : double(defaults.integerForKey(QStringLiteral("PVLDefaultTBIconHeight")));
    QImage out = source;
    // A box of 22.7 by 30.2 becomes 22 by 30. If either side floors to 0, or the picture already
    // has that size, it is not resampled.
    const QSizeF want(std::floor(width), std::floor(height));
    if (want.width() > 0 && want.height() > 0 && PVLImageHelpers::pointSize(source) != want)
        out = PVLImageHelpers::resizedImage(source, want,
                                            defaults.boolForKey(QStringLiteral("PVLTouchBarKeepIconRatio")));
    if (PVLImageHelpers::isGrayScale(out))
        out.setText(QStringLiteral("template"), QStringLiteral("1"));
    return out;
}
