#pragma once

#include "preferences/forms/PVLFormConfigBaseCell.h"

class QLabel;
class QLineEdit;

// Two labelled fields in one row (field type "PVLFormTwoTextFields"): tag 1 label1, 2
// textField1, 3 label2, 4 textField2. Both edit the item's one value: each change sends
// the edited field's text. The fields show no stored value and stay editable when the
// item is disabled.
class PVLFormTwoTextfields : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormTwoTextfields(QWidget* parent = nullptr);

    void setupWithFieldDictionary() override;
    // A change of either field (the field itself).
    void controlTextDidChange(QObject* sender);

    QLabel* label1() const { return m_label1; }
    QLineEdit* textField1() const { return m_textField1; }
    QLabel* label2() const { return m_label2; }
    QLineEdit* textField2() const { return m_textField2; }

private:
    QLabel* m_label1 = nullptr;
    QLineEdit* m_textField1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLineEdit* m_textField2 = nullptr;
};
