/*
 * Gives one button class several roles, chosen by its tag, and keeps its menu in step with the
 * window. Opening the menu first fills it if needed and then refreshes it: trigger pickers get
 * usage marks for the selected app, the action picker hides items that do not fit its companion's
 * trigger. Choosing an item goes through selectItemAtIndex(), which also serves callers that
 * select by code. Closing the menu saves at once and tidies the selected item's image a moment
 * later.
 */
#include "legacyprefs/PVLPopupButton.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLSwitchObserver.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/WindowController.h"
#include "model/APP.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <QMenu>

namespace {

constexpr const char* kImageProperty = "imageName";
constexpr const char* kVolumeWarningKey = "PVLRemoteVolumeButtonWarningShown";
constexpr double kRemoveImageDelay = 0.1;

// Items of the vocabulary menus that open one of the window's sheets.
struct SheetItem
{
    // Picker and type must both match, so the same number in another picker's menu opens no sheet.
    int picker;
    qint64 type;
    const char* operation;
};
constexpr SheetItem kSheetItems[] = {
    {PVLPopupButton::kTrackpadPicker, 164, "showTapSequenceSelector"},
    {PVLPopupButton::kOtherTriggersPicker, 607, "showReceiveNotificationSheet"},
    {PVLPopupButton::kOtherTriggersPicker, 643, "showNamedTriggerSheet"},
    {PVLPopupButton::kOtherTriggersPicker, 641, "showSerialNumberSheet"},
    {PVLPopupButton::kOtherTriggersPicker, 616, "showAppropriateSheetForSelectedGesture"},
    {PVLPopupButton::kOtherTriggersPicker, 617, "showAppropriateSheetForSelectedGesture"},
    {PVLPopupButton::kOtherTriggersPicker, 618, "showAppropriateSheetForSelectedGesture"},
    {PVLPopupButton::kOtherTriggersPicker, 619, "showAppropriateSheetForSelectedGesture"},
    // The four screen corners: whether a held button counts, and the delay.
    {PVLPopupButton::kOtherTriggersPicker, 609, "showMoveMouseToCornerSheet:"},
    {PVLPopupButton::kOtherTriggersPicker, 610, "showMoveMouseToCornerSheet:"},
    {PVLPopupButton::kOtherTriggersPicker, 611, "showMoveMouseToCornerSheet:"},
    {PVLPopupButton::kOtherTriggersPicker, 612, "showMoveMouseToCornerSheet:"},
};
// Triggers on the top edge offer only resizing (73) and moving (74).
const QList<qint64> kTopEdgeTriggers{38, 39, 40, 151};
const QList<qint64> kTopEdgeActions{73, 74};
constexpr qint64 kFullscreenAction = 112;

qint64 tagOf(const QAction* item)
{
    // No item gives -1, but an item without data, such as a separator, gives 0, which is also a
    // possible number; callers that care have to skip separators themselves.
    return item ? item->data().toLongLong() : -1;
}

void setImage(QAction* item, const QString& name)
{
    // The name is kept as a property even when no image is found for it, so it can be read back
    // although the icon is empty.
    item->setProperty(kImageProperty, name);
    const QImage image = name.isEmpty() ? QImage() : pvl::PVLData::imageNamed(name);
    item->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

} // namespace

// Returns a reference to one shared function, so assigning to it replaces the check for every
// button. The default answers false while there is no app delegate or switch observer.
PVLPopupButton::UsedCheck& PVLPopupButton::usedCheck()
{
    static UsedCheck check = [](qint64 type, const QString& bundleIdentifier) {
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        PVLSwitchObserver* tracker = d ? d->switchObserver() : nullptr;
        return tracker && tracker->checkIfGestureIsUsed(type, {bundleIdentifier}, true);
    };
    return check;
}

PVLPopupButton::PVLPopupButton(int tag, QWidget* parent) : QPushButton(parent), m_tag(tag), m_menu(new QMenu(this))
{
    setMenu(m_menu);
    // Filling comes before updating, so that the first opening already marks and hides the new
    // items.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        preparedMenu();
        menuNeedsUpdate();
    });
    connect(m_menu, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
    connect(m_menu, &QMenu::triggered, this,
            [this](QAction* item) { selectItemAtIndex(int(m_menu->actions().indexOf(item))); });
}

bool PVLPopupButton::isTriggerPicker() const
{
    // The remote picker is left out: its items are filled from the vocabulary but get no usage
    // marks and are not renamed on selection.
    return m_tag == kTrackpadPicker || m_tag == kMagicMousePicker || m_tag == kWindowFilledPicker ||
        m_tag == kOtherTriggersPicker;
}

qint64 PVLPopupButton::selectedTag() const
{
    return tagOf(m_selected);
}

QAction* PVLPopupButton::addItem(const QString& title, qint64 tag)
{
    QAction* item = m_menu->addAction(title);
    item->setData(tag);
    return item;
}

QMenu* PVLPopupButton::preparedMenu()
{
    // A menu that already has two or more items is taken as filled and left alone. The flag is set
    // before filling, so the vocabulary is read at most once, even if it yields nothing.
    if (m_tag != kActionPicker && !m_prepared && m_menu->actions().size() < 2) {
        m_prepared = true;
        if (m_tag == kTrackpadPicker || m_tag == kMagicMousePicker || m_tag == kRemotePicker ||
            m_tag == kWindowFilledPicker || m_tag == kOtherTriggersPicker) {
            fillFromVocabulary();
            for (QAction* item : m_menu->actions())
                if (tagOf(item) != kOwnImageTag)
                    item->setToolTip(QString());
        }
    }
    return m_menu;
}

void PVLPopupButton::fillFromVocabulary()
{
    // Clearing deletes the items the menu owns; m_selected is a QPointer and becomes null if it
    // pointed at one of them. The window-filled picker matches no list below, so its menu is only
    // cleared.
    m_menu->clear();
    QList<pvl::PVLMenuItem> items;
    if (m_tag == kTrackpadPicker)
        items = pvl::PVLData::trackpadMenuArray();
    else if (m_tag == kMagicMousePicker)
        items = pvl::PVLData::magicMouseMenuArray();
    else if (m_tag == kRemotePicker)
        items = pvl::PVLData::remoteMenuArray();
    else if (m_tag == kOtherTriggersPicker)
        items = pvl::PVLData::otherTriggersMenuArray();
    for (const pvl::PVLMenuItem& row : items) {
        if (row.kind == pvl::PVLMenuItem::Kind::Separator) {
            m_menu->addSeparator();
            continue;
        }
        // Title rows get -1, which keeps menuNeedsUpdate() from asking whether they are in use.
        QAction* item = addItem(row.title, row.kind == pvl::PVLMenuItem::Kind::Title ? -1 : row.tag);
        item->setEnabled(row.enabled && row.kind == pvl::PVLMenuItem::Kind::Item);
        item->setVisible(!row.hidden);
        setImage(item, row.imageName);
        for (const SheetItem& sheet : kSheetItems)
            if (sheet.picker == m_tag && sheet.type == row.tag && row.kind == pvl::PVLMenuItem::Kind::Item)
                connect(item, &QAction::triggered, this, [op = sheet.operation] {
                    // The window is looked up at the click, not when the menu is filled, as the
                    // items can outlive the window that was current then.
                    if (WindowController* wc = WindowController::current())
                        wc->operations().performAction(QLatin1String(op));
                });
    }
}

void PVLPopupButton::menuNeedsUpdate()
{
    if (isTriggerPicker()) {
        const WindowController* wc = WindowController::current();
        const APP* app = wc ? wc->pvlAppController()->selectedApp() : nullptr;
        const QString bundle = app ? app->bundleIdentifier() : QString();
        for (QAction* item : m_menu->actions()) {
            if (item->isSeparator())
                continue;
            const qint64 tag = tagOf(item);
            if (tag != kOwnImageTag) {
                // Without a selected app, for a negative tag or with an emptied check function,
                // the item counts as unused.
                const bool used = app && tag >= 0 && usedCheck() && usedCheck()(tag, bundle);
                setImage(item,
                         used                    ? QStringLiteral("inuse")
                             : item->isEnabled() ? QStringLiteral("menutree")
                                                 : QStringLiteral("pfeilchen"));
                item->setToolTip(used ? pvl::localizedString("already in use") : QString());
            }
            // The prompt item is no trigger, so the image it was just given is taken away again;
            // it is recognised by its text, ignoring case.
            if (item->text().compare(QLatin1String("Please select a gesture"), Qt::CaseInsensitive) == 0) {
                setImage(item, QString());
                item->setCheckable(false);
                item->setChecked(false);
            }
        }
        return;
    }
    if (m_tag != kActionPicker)
        return;
    // With trigger 38 chosen in the companion, only actions 73 and 74 stay visible. Without a
    // companion, or with another trigger, everything but the fullscreen action shows.
    const bool topEdge = m_theOtherOne && kTopEdgeTriggers.contains(m_theOtherOne->selectedTag());
    for (QAction* item : m_menu->actions()) {
        const qint64 tag = tagOf(item);
        bool visible = !topEdge || kTopEdgeActions.contains(tag);
        // Only older systems had the fullscreen action.
        if (tag == kFullscreenAction)
            visible = false;
        item->setVisible(visible);
    }
}

void PVLPopupButton::menuDidClose()
{
    if (m_tag == kActionPicker && m_selected)
        m_selected->setEnabled(true);
    // The button may be destroyed before the delay is over, hence the QPointer. removeImage()
    // reads the selection when it runs, not as it was when the menu closed.
    pvl::clock().callAfter(kRemoveImageDelay, [self = QPointer<PVLPopupButton>(this)] {
        if (self)
            self->removeImage();
    });
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->saveAction(this);
}

void PVLPopupButton::removeImage()
{
    if (!m_selected)
        return;
    setImage(m_selected, QString());
    const qint64 tag = tagOf(m_selected);
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // The hint for these two tags appears once: the flag is stored in the user defaults after the
    // alert has been closed.
    if ((tag == 305 || tag == 306) && !defaults.boolForKey(QLatin1String(kVolumeWarningKey))) {
        pvl::AlertRequest alert;
        alert.style = pvl::AlertStyle::Informational;
        alert.messageText = pvl::localizedString("Feature needs to be enabled in PVL Remote");
        alert.informativeText = pvl::localizedString(
            "In order to use this feature you have to enable it in the PVL Remote settings on your phone. It's called "
            "\"Volume Buttons\" there.");
        alert.buttons = {pvl::localizedString("OK")};
        pvl::desktop().runModalAlert(alert);
        defaults.setBool(QLatin1String(kVolumeWarningKey), true);
    }
}

void PVLPopupButton::selectItemAtIndex(int index)
{
    // Going through preparedMenu() fills the menu first, so an index can be selected before the
    // menu has ever been opened. An index out of range, such as the -1 of an unknown item, keeps
    // the old selection.
    const QList<QAction*> items = preparedMenu()->actions();
    if (index < 0 || index >= items.size())
        return;
    QAction* item = items.at(index);
    if (isTriggerPicker()) {
        setImage(item, QString());
        // The item itself is renamed to the trigger's name, so the button text set below and the
        // menu show the same wording. Other pickers keep the title their item was added with.
        item->setText(pvl::PVLData::getGestureNameForID(tagOf(item)));
        item->setChecked(false);
    }
    m_selected = item;
    setText(item->text());
}
