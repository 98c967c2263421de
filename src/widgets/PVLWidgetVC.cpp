#include "widgets/PVLWidgetVC.h"

#include "model/Gesture.h"
#include "model/Trait.h"
#include "touchbar/PVLTouchBarItemSettings.h"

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
