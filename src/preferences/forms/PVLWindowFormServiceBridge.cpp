/*
 * Joins one preferences window to the form service it owns. Calls from the window go straight on
 * to m_service, and when the service asks for the selection or the column, the same object answers
 * from the root controller. Saving the store and checking the activated gestures go to the
 * application delegate instead. m_root is a QPointer and turns null when the controller is
 * destroyed, so the answers fall back to a neutral value and the actions do nothing without it.
 */
#include "preferences/forms/PVLWindowFormServiceBridge.h"

#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLPreferencesColumns.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QApplication>
#include <QLineEdit>

PVLWindowFormServiceBridge::PVLWindowFormServiceBridge()
{
    // From here on the service may ask this object for a selection, although setRootWC() has not
    // run yet; this is one reason why the queries below must cope with a null m_root.
    m_service.setWindow(this);
}

PVLWindowFormServiceBridge::~PVLWindowFormServiceBridge()
{
    // The member m_service is destroyed only after this body, so its pointer back to the window is
    // cleared while the bridge is still whole.
    m_service.setWindow(nullptr);
}

PVLFormService* PVLWindowFormServiceBridge::formServiceOf(const PVLRootPreferencesWC* root)
{
    // The cast gives null both for a missing service and for one that is not a bridge, so callers
    // need a single null test.
    auto* bridge = root ? dynamic_cast<PVLWindowFormServiceBridge*>(root->windowFormService()) : nullptr;
    return bridge ? &bridge->service() : nullptr;
}

void PVLWindowFormServiceBridge::setRootWC(PVLRootPreferencesWC* root)
{
    m_root = root;
}

PVLRootPreferencesWC* PVLWindowFormServiceBridge::rootWC() const
{
    return m_root;
}

void PVLWindowFormServiceBridge::loadConfigurationForCurrentSelectionForceReload(bool force)
{
    m_service.loadConfigurationForCurrentSelectionForceReload(force);
}

void PVLWindowFormServiceBridge::forceReoadConfigurationForCurrentSelectionWithoutDebounce()
{
    m_service.forceReoadConfigurationForCurrentSelectionWithoutDebounce();
}

void PVLWindowFormServiceBridge::loadFormForTrigger(Gesture* trigger, bool showActionConfig)
{
    m_service.loadFormForTrigger(trigger, showActionConfig);
}

void PVLWindowFormServiceBridge::loadFormForMultiSelection(const QList<Gesture*>& triggers, bool showActionConfig)
{
    m_service.loadFormForMultiSelection(triggers, showActionConfig);
}

bool PVLWindowFormServiceBridge::saveIfNecessary()
{
    return m_service.saveIfNecessary();
}

void PVLWindowFormServiceBridge::save()
{
    m_service.save();
}

void PVLWindowFormServiceBridge::reset()
{
    m_service.reset();
}

PVLFormDescription PVLWindowFormServiceBridge::currentForm() const
{
    return m_service.currentForm();
}

PVLFormHeader PVLWindowFormServiceBridge::currentFormHeader() const
{
    PVLFormHeader header;
    const PVLFormDescription form = m_service.currentForm();
    // Without a form the header keeps its default values.
    if (!form)
        return header;
    // Tests for the key and not for its text, so a form whose title field is empty still counts as
    // having a title.
    header.hasTitle = form->header.contains(PVLFormTypeTitleField);
    header.title = form->title();
    header.detailTitle = form->detailTitle();
    // The picker's entry is a map with the keys "name", "template" and "image". If the entry is
    // absent the map is empty, which yields an empty name, false and a null image.
    const QVariantMap image = form->header.value(PVLFormTypeImagePicker).toMap();
    header.imageName = image.value(QStringLiteral("name")).toString();
    header.imageIsTemplate = image.value(QStringLiteral("template")).toBool();
    header.image = image.value(QStringLiteral("image")).value<QImage>();
    return header;
}

qint64 PVLWindowFormServiceBridge::lastSelectedTableViewLevel() const
{
    // Without a root the level reads as 1.
    return m_root ? m_root->lastSelectedTableViewLevel() : 1;
}

pvl::ManagedObject* PVLWindowFormServiceBridge::selectedApp() const
{
    return m_root && m_root->appList() ? m_root->appList()->selectedApp() : nullptr;
}

Gesture* PVLWindowFormServiceBridge::selectedOverallTrigger() const
{
    return m_root ? m_root->selectedOverallTrigger() : nullptr;
}

Gesture* PVLWindowFormServiceBridge::selectedAction() const
{
    return m_root ? m_root->selectedAction() : nullptr;
}

QList<Gesture*> PVLWindowFormServiceBridge::multiSelectedOverallTriggers() const
{
    return m_root ? m_root->multiSelectedOverallTriggers() : QList<Gesture*>();
}

QList<Gesture*> PVLWindowFormServiceBridge::multiSelectedActions() const
{
    return m_root ? m_root->multiSelectedActions() : QList<Gesture*>();
}

PVLFormPane* PVLWindowFormServiceBridge::formPane() const
{
    // The bridge is its own pane, handed out only while a configuration column exists to forward
    // to. The cast is needed because this query is const and the pane's methods are not.
    return m_root && m_root->configurationVC() ? const_cast<PVLWindowFormServiceBridge*>(this) : nullptr;
}

void PVLWindowFormServiceBridge::endEditing()
{
    // The text field being edited commits its text, as leaving it would.
    QWidget* focus = QApplication::focusWidget();
    // The focus is application-wide and may lie in another window, so both sides are compared by
    // their top-level window before a field is touched.
    if (!m_root || !m_root->window() || !focus || focus->window() != m_root->window()->window())
        return;
    // Emitting the signal runs the field's connected handlers without moving the focus. Widgets
    // other than line edits are left alone.
    if (auto* field = qobject_cast<QLineEdit*>(focus))
        emit field->editingFinished();
}

void PVLWindowFormServiceBridge::updateSelectedCells()
{
    if (!m_root)
        return;
    // The casts give the three columns one common type for the list; a null column stays null
    // through the cast and is skipped in the loop.
    for (PVLTriggerListColumn* list :
         {static_cast<PVLTriggerListColumn*>(m_root->level1()), static_cast<PVLTriggerListColumn*>(m_root->level2()),
          static_cast<PVLTriggerListColumn*>(m_root->level3())})
        if (list)
            list->reloadTableViewKeepingSelection();
    // The lists above are reloaded whole with their selection kept, while the outline redraws just
    // its selected cell.
    if (PVLOutlineColumn* outline = m_root->outline())
        outline->reloadSelectedCell();
}

void PVLWindowFormServiceBridge::saveStore()
{
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
}

void PVLWindowFormServiceBridge::checkActivatedGesturesForCurrentApp()
{
    // Both the delegate and its observer may be null, for instance when no delegate has been set
    // up; then nothing is checked.
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (PVLSwitchObserver* observer = delegate ? delegate->switchObserver() : nullptr)
        observer->checkActivatedGesturesForCurrentApp();
}

void PVLWindowFormServiceBridge::activeFormChanged(const PVLFormValues*)
{
    // The values passed in are not used: the column receives the complete form description, read
    // again from the service.
    if (PVLConfigurationVC* column = m_root ? m_root->configurationVC() : nullptr)
        column->activeFormChanged(m_service.currentForm());
}

void PVLWindowFormServiceBridge::showSaveButtons()
{
    if (PVLConfigurationVC* column = m_root ? m_root->configurationVC() : nullptr)
        column->showSaveButtons();
}

void PVLWindowFormServiceBridge::hideSaveButtons()
{
    if (PVLConfigurationVC* column = m_root ? m_root->configurationVC() : nullptr)
        column->hideSaveButtons();
}
