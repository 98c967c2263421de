/*
 * Builds the window snapping page and carries out its commands. The switches come from a table and
 * are bound to their keys, with one extra step for the corner switch. Both colour wells share one
 * callback that tells them apart by tag. Snap area buttons go through service slots, and deletion
 * runs as a fixed sequence: confirm, delete, rebuild the windows, save, report.
 */
#include "preferences/settings/PVLSettingsWindowSnappingVC.h"

#include "input/mouse/PVLDrawingArchive.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ObjectContext.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsPageParts.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QUrl>

namespace {

// Used both to load the wells and to store a picked colour, so the two sides cannot drift apart.
const QString kBackgroundKey = QStringLiteral("previewWindowBackgroundColor");
const QString kBorderKey = QStringLiteral("previewWindowBorderColor");

void call(const std::function<void()>& fn)
{
    if (fn)
        fn();
}

// One checkbox of the page: its title and the defaults key it is bound to. A further switch
// without side effects needs just another row in the table.
struct BoundSwitch
{
    const char* title;
    const char* key;
};

constexpr BoundSwitch kSwitches[] = {
    {"Enable Window Snapping", "windowSnappingEnabled"},
    {"Maximize when dragged to the top edge", "dragMaxTop"},
    {"Left half when dragged to the left edge", "dragMaxLeft"},
    {"Right half when dragged to the right edge", "dragMaxRight"},
    {"Snap to the left edge", "maxLeft"},
    {"Snap to the top edge", "maxTop"},
    {"Snap to the right edge", "maxRight"},
    {"Snap to the corners", "cornerSnap"},
    {"Snap to the corners with gestures", "cornerSnapViaGesture"},
    {"Bring the moving window to the front", "bringMovingWindowToFront"},
    {"Disable snap areas", "HLVDisableSnapAreas"},
};

// Must equal the key in the table above. The constructor compares against it to attach
// followCornerSnap, and with a mismatch the four corner keys would no longer follow the switch.
const QString kCornerSnapKey = QStringLiteral("cornerSnap");

// With "cornerSnap" off the window manager snaps to each corner whose own key is on, and
// those are on unless set: the one switch on this page sets all four with it, so that
// off means no corner.
void followCornerSnap()
{
    // Reads the stored value and not the checkbox, so the binding has to write "cornerSnap" before
    // this runs. After switching off, for example, all four corner keys are written as false.
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const bool on = defaults.boolForKey(kCornerSnapKey);
    for (const char* corner : {"snapTopLeft", "snapTopRight", "snapBottomLeft", "snapBottomRight"})
        defaults.setBool(QLatin1String(corner), on);
}

// Runs a command of the snap areas; while they are switched off, says how to switch them on.
void snapAreaCommand(const std::function<bool()>& command)
{
    // The command's own answer decides: true ends here, while false leads to the alert. An empty
    // slot is treated like false.
    if (command && command())
        return;
    pvl::AlertRequest off;
    off.messageText = pvl::localizedString("Snap Areas Are Off");
    off.informativeText = pvl::localizedString(
        "Snap areas are switched off. Untick \"Disable snap areas\" on this page, then try again.");
    off.buttons = {pvl::localizedString("OK")};
    off.style = pvl::AlertStyle::Informational;
    pvl::desktop().runModalAlert(off);
}

} // namespace

PVLSettingsWindowSnappingVC::PVLSettingsWindowSnappingVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "Window Snapping & Moving");
    for (const BoundSwitch& s : kSwitches) {
        const QString key = QLatin1String(s.key);
        // The row for "cornerSnap" gets the extra action; the other rows are plain bindings and
        // pass null.
        form.checkBox(s.title, key, key == kCornerSnapKey ? PVLSettingsForm::Action(followCornerSnap) : nullptr);
    }
    form.heading("Snap Preview");
    // The tags 1 and 2 are what setColor uses to choose the key, so they must change together with
    // it.
    m_background = form.colorWell("Preview Background Color", 1);
    m_border = form.colorWell("Preview Border Color", 2);
    // The stored colours go in before the callback is attached, so loading the page cannot write
    // them back. Black and white are the fallbacks passed for a missing colour.
    m_background->setColor(PVLDrawingArchive::colorForKey(kBackgroundKey, Qt::black));
    m_border->setColor(PVLDrawingArchive::colorForKey(kBorderKey, Qt::white));
    for (PVLSettingsColorWell* well : {m_background, m_border})
        well->onColorPicked = [](PVLSettingsColorWell& w) { setColor(w); };
    form.heading("Snap Areas");
    form.button("Snap Area Help",
                [] { pvl::desktop().openURL(QUrl(QStringLiteral("https://pivolan.app/pivolan-snap-areas/"))); });
    // Without a status area these are the ways to make and change snap areas.
    form.button("Create New Snap Area (Use Active Window As Template)",
                [] { snapAreaCommand(PVLSettingsServices::shared().createSnapArea); });
    form.button("Edit Snap Areas", [] { snapAreaCommand(PVLSettingsServices::shared().editSnapAreas); });
    form.button("Import Snap Areas from Halvora", [] { call(PVLSettingsServices::shared().importSnapAreas); });
    form.button("Delete All Snap Areas", [] { resetSnapAreas(); });
}

void PVLSettingsWindowSnappingVC::setColor(const PVLSettingsColorWell& well)
{
    // A well with any other tag is ignored, so nothing is stored under a wrong key.
    if (well.tag() == 1)
        PVLSettingsPageParts::storeColor(kBackgroundKey, well.color());
    else if (well.tag() == 2)
        PVLSettingsPageParts::storeColor(kBorderKey, well.color());
}

void PVLSettingsWindowSnappingVC::deleteAllSnapAreas(pvl::ObjectContext& context)
{
    // Objects are deleted in the context and not saved here. The caller has to save afterwards, as
    // resetSnapAreas does through saveStore.
    for (const char* entity : {"HLVDragPoint", "HLVDragPointApp", "HLVCDisplay"})
        for (pvl::ManagedObject* object : context.executeFetchRequest(pvl::FetchRequest(QLatin1String(entity))))
            context.deleteObject(object);
}

bool PVLSettingsWindowSnappingVC::resetSnapAreas()
{
    // Deleting cannot be undone: the user confirms first.
    pvl::AlertRequest ask;
    ask.messageText = pvl::localizedString("Delete All Snap Areas?");
    ask.informativeText = pvl::localizedString("All Snap Areas will be deleted. This cannot be undone.");
    ask.buttons = {pvl::localizedString("Cancel"), pvl::localizedString("Delete")};
    // The index follows the order of the buttons above: 0 is Cancel, 1 is Delete. Anything but 1
    // counts as a refusal, so swapping the buttons without changing this test would delete on
    // Cancel.
    if (pvl::desktop().runModalAlert(ask).buttonIndex != 1)
        return false;
    const PVLSettingsServices& s = PVLSettingsServices::shared();
    if (pvl::ObjectContext* context = s.managedObjectContext ? s.managedObjectContext() : nullptr)
        deleteAllSnapAreas(*context);
    // Runs after the deletion, so that the windows are rebuilt from what is left and not from the
    // old areas.
    call(s.rebuildSnapAreaWindows);
    call(s.saveStore);
    pvl::AlertRequest done;
    done.messageText = pvl::localizedString("Snap Areas Reset");
    done.informativeText = pvl::localizedString("All Snap Areas have been deleted.");
    done.buttons = {pvl::localizedString("OK")};
    done.style = pvl::AlertStyle::Informational;
    pvl::desktop().runModalAlert(done);
    return true;
}
