#pragma once

#include "preferences/forms/PVLFormConfigBaseCell.h"

class QComboBox;
class QLabel;

// The popup cell (field type "PVLFormPopupButton"): tag 1 label, tag 2 the popup whose
// menu ("Options") lists the item's option items in order, separator options as lines;
// each entry's tag is its option's formOption read as an integer, and the value is the
// chosen entry's tag. A loaded value selects the first entry with its tag (numeric text
// counts: "2" selects tag 2); nothing keeps the selection. The option "BackgroundColor"
// colours the cell.
class PVLFormPopupButton : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormPopupButton(QWidget* parent = nullptr);

    void setupWithFieldDictionary() override;
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;
    void setDisabled(bool disabled) override;

    // Builds the menu from option items.
    void setOptions(const QVariantList& options);
    // The user chose the entry at index.
    void selectOption(int index);

    QLabel* label() const { return m_label; }
    QComboBox* popupButton() const { return m_popup; }
    // The tag of an entry; none for a separator line.
    std::optional<qint64> tagAt(int index) const;
    bool isSeparatorAt(int index) const;
    int leadingConstraint() const { return m_leading; }
    QString menuTitle() const;

private:
    QLabel* m_label = nullptr;
    QComboBox* m_popup = nullptr;
    int m_leading = 0;
};
