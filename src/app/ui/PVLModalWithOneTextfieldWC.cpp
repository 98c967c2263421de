/*
 * Builds a small text-entry dialog and reports its outcome through a callback. beginSheet()
 * connects the handler and opens the dialog without waiting; both buttons end in done(), whose
 * finished signal then runs the handler.
 */
#include "app/ui/PVLModalWithOneTextfieldWC.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PVLModalWithOneTextfieldWC::PVLModalWithOneTextfieldWC(QWidget* parent)
    : QDialog(parent),
      m_label(new QLabel(this)),
      m_textField(new QLineEdit(this)),
      m_cancelButton(new QPushButton(tr("Cancel"), this)),
      m_saveButton(new QPushButton(tr("Save"), this))
{
    setObjectName(QStringLiteral("PVLModalWithOneTextfieldWC"));
    m_label->setWordWrap(true);
    // As the default button, Save also answers Return typed in the text field.
    m_saveButton->setDefault(true);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_textField);
    layout->addLayout(buttons);
    connect(m_saveButton, &QPushButton::clicked, this, &PVLModalWithOneTextfieldWC::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &PVLModalWithOneTextfieldWC::cancel);
}

void PVLModalWithOneTextfieldWC::setLabelString(const QString& text)
{
    m_labelString = text;
    m_label->setText(text);
}

void PVLModalWithOneTextfieldWC::setTextFieldString(const QString& text)
{
    // Keeps the text set by the program; typing changes only the widget, which is why the handler
    // reads m_textField.
    m_textFieldString = text;
    m_textField->setText(text);
}

void PVLModalWithOneTextfieldWC::beginSheet(std::function<void(int, const QString&)> handler)
{
    setWindowModality(parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    // The connection drops itself after one finish, so a dialog opened again does not call earlier
    // handlers. Escape ends a QDialog with code 0, which the handler receives too.
    connect(
        this, &QDialog::finished, this,
        [this, handler](int code) {
            if (handler)
                handler(code, m_textField->text());
        },
        Qt::SingleShotConnection);
    open();
}

void PVLModalWithOneTextfieldWC::save()
{
    done(1);
}

void PVLModalWithOneTextfieldWC::cancel()
{
    done(-1);
}
