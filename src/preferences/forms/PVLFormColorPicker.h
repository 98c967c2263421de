#pragma once

#include "preferences/forms/PVLFormConfigBaseCell.h"

#include <QColor>

class QLabel;
class QToolButton;
class VQColorPicker;

// The colour row of a form ("PVLFormColorPicker"): a label (tag 1) and the kit's colour
// picker, with a reset button. Every colour the picker takes (palette, colour panel,
// load, reset) is reported as a colour string when the item's option "SaveAsString" is
// set, else as a colour; no colour and the clear colour are reported as no value.
class PVLFormColorPicker : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormColorPicker(QWidget* parent = nullptr);

    void setupWithFieldDictionary() override;
    // A colour string (parsed as colour strings are; one that does not parse changes
    // nothing) or a colour becomes the picker's colour; any other value leaves it.
    void setValue(const QVariant& value) override;

    // The picker's action: reports its colour and remembers it as the previous colour.
    void changeColor();
    // The item's default colour when it has one; else the previous colour, or the clear
    // colour when there is none (so a second reset in a row clears the value).
    void resetColor();

    QLabel* colorLabel() const { return m_colorLabel; }
    VQColorPicker* colorPicker() const { return m_colorPicker; }
    QToolButton* resetButton() const { return m_resetButton; }
    bool saveAsString() const { return m_saveAsString; }
    QColor previousColor() const { return m_previousColor; }

    // The colour reported for a colour: none for no colour and for the clear colour, the
    // colour string with asString, else the colour.
    static QVariant reportedValue(const QColor& color, bool asString);

private:
    QLabel* m_colorLabel = nullptr;
    VQColorPicker* m_colorPicker = nullptr;
    QToolButton* m_resetButton = nullptr;
    bool m_saveAsString = false;
    QColor m_previousColor;
};
