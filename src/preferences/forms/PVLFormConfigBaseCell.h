#pragma once

#include "preferences/forms/PVLFormItem.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class PVLFormService;
class PVLRootPreferencesWC;

// The base of every row of a configuration form. The configuration column makes one cell
// per visible item and configures it in a fixed order: the cell is made (its own
// constructor finds its controls and applies the base font size), setFormItem (which
// runs setupWithFieldDictionary), the item's loading closure, setValue with the current
// value, setDisabled, explicitRoot. A subclass shows the value in its controls and
// reports each user change with reportChange; while the column configures the cell,
// reports are dropped, so that showing a value never counts as an edit.
class PVLFormConfigBaseCell : public QWidget
{
    Q_OBJECT
public:
    explicit PVLFormConfigBaseCell(QWidget* parent = nullptr);
    ~PVLFormConfigBaseCell() override;

    const PVLFormItemPtr& formItem() const { return m_formItem; }
    // Stores the item, then runs setupWithFieldDictionary.
    void setFormItem(const PVLFormItemPtr& item);

    // The hooks of a cell kind.
    // Reads the item (labels, options, bounds) and sets up the controls.
    virtual void setupWithFieldDictionary() { }
    // Shows the value; an invalid QVariant means no value (the null object a cleared one).
    virtual void setValue(const QVariant& value) { Q_UNUSED(value); }
    // The control that takes the keyboard focus; null: none.
    virtual QWidget* keyView() const { return nullptr; }
    // Stores the flag; a subclass calls the base, then enables or disables its controls.
    // (Hides QWidget's slot of the same name on purpose: the column's disabled state is
    // the cell's own, not a disabled widget tree.)
    virtual void setDisabled(bool disabled) { m_disabled = disabled; }
    bool disabled() const { return m_disabled; }

    // An optional delegate a subclass may consult; the column never sets it.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    // The preferences window this cell works for when it is not (or not yet) inside that
    // window (a popped-out cell); the column sets it on every cell.
    PVLRootPreferencesWC* explicitRoot() const;
    void setExplicitRoot(PVLRootPreferencesWC* root);
    // explicitRoot, else the controller of the window the cell is in (for the undocked
    // configuration window: the preferences window it came from).
    PVLRootPreferencesWC* rootWC() const;
    // The window's form service; null outside a window.
    PVLFormService* formService() const;

    // Reports a user change of the value (an invalid QVariant: cleared) to the form
    // service; dropped while the column configures the cell and without a service.
    void reportChange(const QVariant& newValue);
    // The column configures the cell between these two calls.
    void setConfiguring(bool on) { m_configuring = on; }
    bool isConfiguring() const { return m_configuring; }

    // The base font size: when the user default "PVLNewUIBaseFontSize" holds a number and
    // the fonts were not adjusted yet, each control gets its font's point size plus that
    // number, once per cell. A value of another kind is ignored.
    void applyBaseFontSize(const QList<QWidget*>& textControls);
    bool initializedFonts() const { return m_initializedFonts; }
    void setInitializedFonts(bool on) { m_initializedFonts = on; }

    // A number stored in the user defaults (a stored height of a text or script area, the
    // base font size); none when the key is missing or holds another kind of value.
    static std::optional<double> storedNumberForKey(const QString& key);

    static inline const QString kBaseFontSizeKey = QStringLiteral("PVLNewUIBaseFontSize");

private:
    PVLFormItemPtr m_formItem;
    QPointer<QObject> m_delegate;
    QPointer<PVLRootPreferencesWC> m_explicitRoot;
    bool m_disabled = false;
    bool m_initializedFonts = false;
    bool m_configuring = false;
};
