#pragma once

#include <functional>

#include "preferences/forms/PVLFormConfigBaseCell.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

// The small up/down control beside a number field: two arrow buttons that step a value
// within its bounds; valueChanged is emitted for the user's clicks only.
class PVLFormStepper : public QWidget
{
    Q_OBJECT
public:
    explicit PVLFormStepper(QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    void setMinimum(double v);
    void setMaximum(double v);
    double increment() const { return m_increment; }
    void setIncrement(double v) { m_increment = v; }
    // The user's step up or down (what the arrows do).
    void stepUp() { step(1); }
    void stepDown() { step(-1); }

signals:
    void valueChanged(double value);

private:
    void step(int direction);

    // The layout's range when the item gives none.
    double m_min = -1e9;
    double m_max = 1e9;
    double m_increment = 1;
    double m_value = 0;
};

// The one-line text cell (field type "PVLFormTextField"), and in its title form (layout
// "PVLFormTitleField", a label only) the title and hint rows. Controls by tag: 1 label,
// 2 textField, 4 emojiButton, 5 stepper, 6 afterLabel; a secure field beside the plain
// one. Options: "secureInput", "placeholder", "BackgroundColor", "showStepper", "step",
// "ShowEmojiPicker", "lightInfoText". With data type 2 the text is a number: shown with 0
// to 2 fraction digits and read with "." or "," as the separator.
class PVLFormTextField : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    // identifier names the layout: "PVLFormTextField" or the title rows' "PVLFormTitleField".
    explicit PVLFormTextField(const QString& identifier, QWidget* parent = nullptr);

    void setupWithFieldDictionary() override;
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;
    void setDisabled(bool disabled) override;

    // A change of the plain or the secure field (the field itself or its notification).
    void controlTextDidChange(QObject* sender);
    void stepperChanged();
    // Focuses the plain field, opens the emoji chooser beside the button and posts
    // "PVLShowEmojiPicker" with the window.
    void showEmoji();
    QString formattedValue(double value) const;

    const QString& identifier() const { return m_identifier; }
    bool triggeredByInput() const { return m_triggeredByInput; }
    QLabel* label() const { return m_label; }
    QLineEdit* textField() const { return m_textField; }
    QLineEdit* secureTextField() const { return m_secureTextField; }
    QToolButton* emojiButton() const { return m_emojiButton; }
    PVLFormStepper* stepper() const { return m_stepper; }
    QLabel* afterLabel() const { return m_afterLabel; }
    // The space after the text field, and before the label.
    int textFieldTrailingSpace() const { return m_trailing; }
    int leadingLabelSpace() const { return m_leading; }
    // The emoji chooser while open.
    QMenu* emojiChooser() const;

    static inline const QString kShowEmojiPicker = QStringLiteral("PVLShowEmojiPicker");
    // The emoji the chooser offers.
    static const QStringList& chooserEmoji();
    // A new emoji chooser (deleted when it closes): a grid of the emoji; a choice calls
    // chosen and closes it.
    static QMenu* makeEmojiChooser(QWidget* parent, std::function<void(const QString& emoji)> chosen);

private:
    void applySpacing();

    QString m_identifier;
    QLabel* m_label = nullptr;
    QLineEdit* m_textField = nullptr;
    QLineEdit* m_secureTextField = nullptr;
    QToolButton* m_emojiButton = nullptr;
    PVLFormStepper* m_stepper = nullptr;
    QLabel* m_afterLabel = nullptr;
    QPointer<QMenu> m_emojiChooser;
    bool m_triggeredByInput = false;
    bool m_secure = false;
    int m_trailing = 0;
    int m_leading = 0;
};

// Layout-only classes: a cell and a text field that add nothing to their bases.
class PVLFormScrollableTextView : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    using PVLFormConfigBaseCell::PVLFormConfigBaseCell;
};
