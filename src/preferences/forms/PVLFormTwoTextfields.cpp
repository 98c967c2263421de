/*
 * Builds two label and field pairs in a row and reports the text of whichever field was edited.
 * Both fields feed the same reportChange, so the latest edit replaces the other field's text as
 * the item's value.
 */
#include "preferences/forms/PVLFormTwoTextfields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

PVLFormTwoTextfields::PVLFormTwoTextfields(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* layout = new QHBoxLayout(this);
    int tag = 1;
    // The pairs hold the addresses of the members, so each pass fills in one label and one field,
    // with tags 1 and 2, then 3 and 4.
    for (auto [label, field] : {std::pair{&m_label1, &m_textField1}, std::pair{&m_label2, &m_textField2}}) {
        *label = new QLabel(this);
        (*label)->setProperty("tag", tag++);
        *field = new QLineEdit(this);
        (*field)->setProperty("tag", tag++);
        layout->addWidget(*label);
        layout->addWidget(*field, 1);
        QLineEdit* f = *field;
        connect(f, &QLineEdit::textEdited, this, [this, f] { controlTextDidChange(f); });
        connect(f, &QLineEdit::returnPressed, this, [this, f] { controlTextDidChange(f); });
    }
}

void PVLFormTwoTextfields::setupWithFieldDictionary()
{
    if (!formItem())
        return;
    m_label1->setText(formItem()->formLabel1);
    m_label2->setText(formItem()->formLabel2);
}

void PVLFormTwoTextfields::controlTextDidChange(QObject* sender)
{
    // The comparison comes first because it is what makes the static_cast valid.
    if (sender == m_textField1 || sender == m_textField2)
        reportChange(static_cast<QLineEdit*>(sender)->text());
}
