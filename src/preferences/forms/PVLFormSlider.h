#pragma once

#include "preferences/forms/PVLFormConfigBaseCell.h"

class QLabel;
class QLineEdit;
class QSlider;

// The slider cell (field type "PVLFormSlider"): tag 1 label, tag 2 slider, tag 3 an
// editable value text. The value is a number at single precision within the item's
// minValue and maxValue (the slider's own range otherwise); the text shows it with the
// unit formLabel2 ("%@ %@") and reads typed numbers with the unit stripped. A typed
// number outside the range is still reported; the slider then shows the nearest end.
class PVLFormSlider : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormSlider(QWidget* parent = nullptr);

    // The slider is an integer control: values are kept in hundredths.
    static constexpr double kScale = 100;
    // The layout's range when the item gives none.
    static constexpr double kDefaultMinimum = 0;
    static constexpr double kDefaultMaximum = 100;

    void setupWithFieldDictionary() override;
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;
    void setDisabled(bool disabled) override;

    void sliderChanged();
    // A change of the value text (the field itself); other senders are ignored.
    void controlTextDidChange(QObject* sender);
    QString formattedValue(double value) const;

    // The slider's value, minimum and maximum as numbers at single precision.
    float sliderValue() const;
    float sliderMinimum() const;
    float sliderMaximum() const;
    bool triggeredByInput() const { return m_triggeredByInput; }
    QLabel* label() const { return m_label; }
    QSlider* slider() const { return m_slider; }
    QLineEdit* editableValueLabel() const { return m_valueText; }

private:
    // Moves the slider without reporting.
    void moveSlider(double value);
    void setRange(double minimum, double maximum);

    QLabel* m_label = nullptr;
    QSlider* m_slider = nullptr;
    QLineEdit* m_valueText = nullptr;
    bool m_triggeredByInput = false;
    bool m_moving = false;
};
