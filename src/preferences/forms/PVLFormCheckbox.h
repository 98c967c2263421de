#pragma once

#include "preferences/forms/PVLFormConfigBaseCell.h"

class PVLWrappingCheckbox;

// The check box cell (field type "PVLFormCheckbox"): tag 1 the box, titled with the
// item's first label, its title wrapping over several lines. Its value is 1 (on) or 0
// (off, also for a mixed state).
class PVLFormCheckbox : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormCheckbox(QWidget* parent = nullptr);

    void setupWithFieldDictionary() override;
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;
    void setDisabled(bool disabled) override;

    void checkboxChanged();
    PVLWrappingCheckbox* checkbox() const { return m_checkbox; }

private:
    PVLWrappingCheckbox* m_checkbox = nullptr;
};
