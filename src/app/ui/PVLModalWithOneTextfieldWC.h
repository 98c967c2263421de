#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// A sheet that asks for one line of text: an explanation, a text field, Cancel and
// Save. Save ends it with the return code 1, Cancel with -1.
class PVLModalWithOneTextfieldWC : public QDialog
{
    Q_OBJECT
public:
    explicit PVLModalWithOneTextfieldWC(QWidget* parent = nullptr);

    QString labelString() const { return m_labelString; }
    void setLabelString(const QString& text);
    QString textFieldString() const { return m_textFieldString; }
    void setTextFieldString(const QString& text);

    QLabel* label() const { return m_label; }
    QLineEdit* textField() const { return m_textField; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* saveButton() const { return m_saveButton; }

    // Shows the sheet on the parent window; the handler gets the return code and the
    // text of the field when the sheet ends.
    void beginSheet(std::function<void(int returnCode, const QString& text)> handler);

    void save();
    void cancel();

private:
    QLabel* m_label;
    QLineEdit* m_textField;
    QPushButton* m_cancelButton;
    QPushButton* m_saveButton;
    QString m_labelString;
    QString m_textFieldString;
};
