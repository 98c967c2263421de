#pragma once

#include "preferences/PVLPreferencesBaseVC.h"
#include "preferences/PVLWindowFormService.h"

#include <QPointer>

// The configuration column of a preferences window: it shows the form the window's form
// service chose. The window has one in each split view and a third one while the column
// is undocked; the one in use is the root's PVLConfigurationVC. The form engine provides
// the real column; this class is the part the window relies on.
class PVLConfigurationVC : public PVLPreferencesBaseVC
{
    Q_OBJECT
public:
    using PVLPreferencesBaseVC::PVLPreferencesBaseVC;

    // Shows the form.
    virtual void activeFormChanged(const PVLFormDescription& form) = 0;
    // The view inside the column that last had the keyboard focus.
    virtual QWidget* currentKeyView() const { return m_currentKeyView; }
    void setCurrentKeyView(QWidget* view) { m_currentKeyView = view; }
    // YES while the column rebuilds its key-view loop: the window then refuses focus
    // changes.
    virtual bool currentlyRecalculatingKeyViewLoop() const { return false; }
    // One-shot: after the next form build for another trigger, the column performs the
    // double-click action of its first-focus cell.
    virtual void setTriggerDoubleClickActionAfterLoading(bool on) { m_doubleClickAfterLoading = on; }
    virtual void setDoNotTriggerDoubleClickActionAfterLoadingForUUID(const QString& uuid) { m_skipDoubleClickUUID = uuid; }
    bool triggerDoubleClickActionAfterLoading() const { return m_doubleClickAfterLoading; }
    // Moves the focus back to the action list.
    virtual void moveLeft() {}

protected:
    QPointer<QWidget> m_currentKeyView;
    bool m_doubleClickAfterLoading = false;
    QString m_skipDoubleClickUUID;
};
