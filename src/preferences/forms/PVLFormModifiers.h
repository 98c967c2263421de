#pragma once

#include "preferences/forms/PVLFormConfigBaseCell.h"

#include <QPointer>
#include <QToolButton>

#include <array>

// The row of required modifier keys ("PVLFormModifiers"): five toggles, each found by a
// tag equal to its modifier flag (shift, fn, control, option, command). Its value is the
// sum of the flags of the toggles that are on; -1 counts as none. With the item's option
// "DisableFN" the fn toggle stays disabled.
class PVLFormModifiers : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormModifiers(QWidget* parent = nullptr);

    void setupWithFieldDictionary() override;
    // A number (nil: 0); -1 turns every toggle off; other bits are ignored.
    void setValue(const QVariant& value) override;
    void setDisabled(bool disabled) override;
    // The toggles' action: reports the sum of the flags that are on.
    void changeModifierState();

    QToolButton* shift() const { return m_buttons[0]; }
    QToolButton* fn() const { return m_buttons[1]; }
    QToolButton* ctrl() const { return m_buttons[2]; }
    QToolButton* opt() const { return m_buttons[3]; }
    QToolButton* cmd() const { return m_buttons[4]; }
    // The toggle whose tag is the flag; null for another number.
    QToolButton* buttonWithTag(qint64 tag) const;

private:
    bool fnDisabledByOption() const;

    std::array<QPointer<QToolButton>, 5> m_buttons;
};
