#pragma once

#include "preferences/PVLConfigurationVC.h"
#include "preferences/forms/PVLFormItem.h"

#include <QPointer>

class PVLFormConfigBaseCell;
class PVLFormService;
class PVLPopoutWindow;

// The configuration column with the form engine's rows: it turns the visible items of
// its window's form service into cells (one layout per field type), names the
// first-focus cell and the key views, and pops the script editors out into a window of
// their own. The program registers it as the "PVLConfigurationVC" scene, in place of the
// column without rows; the window addresses it as its PVLConfigurationVC.
class PVLFormConfigurationVC : public PVLConfigurationVC
{
    Q_OBJECT
public:
    explicit PVLFormConfigurationVC(QWidget* parent = nullptr);
    ~PVLFormConfigurationVC() override;

    // The pop-out window is inset this far into the column's window on each side.
    static constexpr int kPopoutInset = 40;
    // The shell-script editor's height in the pop-out window.
    static constexpr int kPopoutShellScriptHeight = 200;

    // Makes and fills the row of an item (null for a field type without a layout); the
    // item's loading closure runs either way.
    PVLFormConfigBaseCell* configureBaseCellForFormItem(const PVLFormItemPtr& item, QWidget* parent = nullptr);
    // A new cell of the named layout; null when there is none.
    PVLFormConfigBaseCell* viewForIdentifier(const QString& layoutName, QWidget* parent = nullptr);

    // The script items of the current form, remembered while building.
    PVLFormItemPtr appleScriptItem() const { return m_appleScriptItem; }
    PVLFormItemPtr shellScriptItem() const { return m_shellScriptItem; }
    // Pops the script editor out into a modal window over the column's window; closing
    // it saves pending edits.
    void undockAppleScript();
    void undockShellScript();
    PVLPopoutWindow* appleScriptWindow() const;

protected:
    QList<QWidget*> buildRows() override;
    QWidget* keyViewOfRow(QWidget* row) const override;
    void willRebuild() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PVLFormService* service() const;
    void popOut(const PVLFormItemPtr& item, bool shellScript);
    void windowWillClose();

    PVLFormItemPtr m_appleScriptItem;
    PVLFormItemPtr m_shellScriptItem;
    QPointer<PVLPopoutWindow> m_appleScriptWindow;
};
