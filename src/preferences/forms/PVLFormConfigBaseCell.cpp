/*
 * Holds what the form cells share: the item they show, the way back to the form service and the
 * font adjustment. An edit passes through reportChange(), which looks up the service by way of the
 * cell's root, so a cell needs an item and a reachable root before its edits count.
 */
#include "preferences/forms/PVLFormConfigBaseCell.h"

#include "platform/core/UserDefaults.h"
#include "preferences/PVLNewPreferencesWindow.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/PVLUndockedConfigWC.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"

PVLFormConfigBaseCell::PVLFormConfigBaseCell(QWidget* parent) : QWidget(parent) { }

PVLFormConfigBaseCell::~PVLFormConfigBaseCell() = default;

void PVLFormConfigBaseCell::setFormItem(const PVLFormItemPtr& item)
{
    // Stored before the setup call because the cells' overrides read it through formItem(); it may
    // be null.
    m_formItem = item;
    setupWithFieldDictionary();
}

PVLRootPreferencesWC* PVLFormConfigBaseCell::explicitRoot() const
{
    return m_explicitRoot;
}

void PVLFormConfigBaseCell::setExplicitRoot(PVLRootPreferencesWC* root)
{
    m_explicitRoot = root;
}

PVLRootPreferencesWC* PVLFormConfigBaseCell::rootWC() const
{
    // An explicit root wins over the window. The window is looked up on each call, so a cell moved
    // to another window follows it.
    if (m_explicitRoot)
        return m_explicitRoot;
    QWidget* w = window();
    if (auto* undocked = qobject_cast<PVLUndockedConfigWC*>(w))
        return undocked->rootWC();
    return PVLNewPreferencesWindow::rootOf(w);
}

PVLFormService* PVLFormConfigBaseCell::formService() const
{
    return PVLWindowFormServiceBridge::formServiceOf(rootWC());
}

void PVLFormConfigBaseCell::reportChange(const QVariant& newValue)
{
    // Showing a value while the column configures the cell is no edit.
    if (m_configuring || !m_formItem)
        return;
    // Without a service the change is dropped silently.
    if (PVLFormService* service = formService())
        service->changeValueForFormElement(m_formItem, newValue);
}

std::optional<double> PVLFormConfigBaseCell::storedNumberForKey(const QString& key)
{
    // Missing, text, data, lists: not a number of points.
    const QVariant stored = pvl::UserDefaults::standard().objectForKey(key);
    return PVLFormIsNumber(stored) ? std::optional<double>(stored.toDouble()) : std::nullopt;
}

void PVLFormConfigBaseCell::applyBaseFontSize(const QList<QWidget*>& textControls)
{
    // Keeps the offset from being added twice: with +2, a 13-point font becomes 15 and stays
    // there.
    if (m_initializedFonts)
        return;
    const std::optional<double> delta = storedNumberForKey(kBaseFontSizeKey);
    if (!delta)
        return;
    // Set only once a number was found, so a call made without one does not block a later call.
    m_initializedFonts = true;
    for (QWidget* control : textControls) {
        if (!control)
            continue;
        QFont font = control->font();
        font.setPointSizeF(font.pointSizeF() + *delta);
        control->setFont(font);
    }
}
