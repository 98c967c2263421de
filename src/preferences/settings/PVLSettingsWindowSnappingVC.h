#pragma once

#include "preferences/settings/PVLSettingsBaseVC.h"

class PVLSettingsColorWell;
namespace pvl {
class ObjectContext;
}

// The "Window Snapping & Moving" page: snapping switches bound to the window manager's
// keys, the snap preview's colours (tag 1 background, tag 2 border), the import of snap
// areas and the deletion of all snap areas.
class PVLSettingsWindowSnappingVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsWindowSnappingVC(QWidget* parent = nullptr);

    static void setColor(const PVLSettingsColorWell& well);
    // Asks first; then deletes every snap area, its apps and the display records,
    // rebuilds the snap-area windows, saves and reports it. NO when the user cancelled.
    static bool resetSnapAreas();
    // Deletes every snap area, then every snap-area app, then every display record.
    static void deleteAllSnapAreas(pvl::ObjectContext& context);

    PVLSettingsColorWell* backgroundWell() const { return m_background; }
    PVLSettingsColorWell* borderWell() const { return m_border; }

private:
    PVLSettingsColorWell* m_background = nullptr;
    PVLSettingsColorWell* m_border = nullptr;
};
