#pragma once

#include "preferences/forms/PVLFormConfigBaseCell.h"

class QPushButton;

// The push button cell (field type "PVLFormButton"): pressing it runs the item's
// actionBlock (else sends its action to its target) and takes the result as the cell's
// value. A result dictionary sets the title ("PVLFormButtonDisplay", percent-encoded) and
// the image ("PVLFormButtonIcon") and stores "PVLFormButtonResult", or the whole
// dictionary with the option "SaveAsDict"; any other value is stored as it is. Options
// "DoNotHighlight" (not the default button) and "Mini" (mini size).
class PVLFormButton : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormButton(QWidget* parent = nullptr);

    static inline const QString kDisplay = QStringLiteral("PVLFormButtonDisplay");
    static inline const QString kIcon = QStringLiteral("PVLFormButtonIcon");
    static inline const QString kResult = QStringLiteral("PVLFormButtonResult");

    void setupWithFieldDictionary() override;
    // Shows the value and reports it back to the form service (see the class comment).
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;
    void setDisabled(bool disabled) override;

    void triggerButtonAction();
    QPushButton* theButton() const { return m_button; }
    // "regular", "small" or "mini".
    QString controlSize() const { return m_controlSize; }

private:
    void applyImage(const QVariant& image);
    void setControlSize(const QString& size);

    QPushButton* m_button = nullptr;
    QString m_controlSize = QStringLiteral("regular");
};
