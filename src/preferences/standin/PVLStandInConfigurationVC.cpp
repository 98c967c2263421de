/*
 * Shows one trigger in a small form and writes the edits back when Save is clicked. showTrigger
 * fills the fields, while showApp and showMultiSelection fall back to showNothing, which shows a
 * title over disabled fields. Two flags keep track of edits: m_filling is set while code changes
 * the fields, and m_dirty is set by changes made outside that time. Saving updates the trigger,
 * stores it through the application delegate and registers the hot keys anew.
 */
#include "preferences/standin/PVLStandInConfigurationVC.h"

#include "actions/PVLPredefinedAction.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "preferences/standin/PVLStandInKeyField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Compared with a trigger's isTouchpad() value. On a match the shortcut field is shown, filled and
// saved; for other triggers it stays hidden and their key code is left alone.
constexpr qint64 kKeyboardShortcutClass = 9;
// Item data of the "No Action" row, and so the value save() stores when that row is chosen.
constexpr qint64 kNoAction = -1;
} // namespace

PVLStandInConfigurationVC::PVLStandInConfigurationVC(QWidget* parent) : PVLConfigurationVC(parent)
{
    setObjectName(QStringLiteral("PVLConfigurationVC"));
    auto* outer = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    outer->addWidget(m_title);
    auto* form = new QFormLayout;
    m_notes = new QLineEdit(this);
    m_notes->setObjectName(QStringLiteral("notesField"));
    form->addRow(QStringLiteral("Notes"), m_notes);
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("actionPopup"));
    // The catalogue's long names must not widen the column.
    m_action->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_action->setMinimumContentsLength(12);
    form->addRow(QStringLiteral("Action"), m_action);
    m_key = new PVLStandInKeyField(this);
    m_key->setObjectName(QStringLiteral("keyField"));
    m_keyLabel = new QLabel(QStringLiteral("Shortcut"), this);
    form->addRow(m_keyLabel, m_key);
    outer->addLayout(form);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("saveButton"));
    outer->addWidget(m_save, 0, Qt::AlignRight);
    outer->addStretch(1);

    // Comes before the connections and before showNothing: filling the list sends no change to the
    // form, and row 0 exists when it is selected.
    fillActions();
    // The combo box reports index changes made by code as well as by the user, so without the
    // m_filling test merely showing a trigger would mark the form as edited.
    const auto changed = [this] {
        if (!m_filling)
            m_dirty = true;
    };
    connect(m_notes, &QLineEdit::textEdited, this, changed);
    connect(m_action, &QComboBox::currentIndexChanged, this, changed);
    connect(m_key, &PVLStandInKeyField::keyRecorded, this, changed);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    showNothing(QStringLiteral("No Selection"));
}

void PVLStandInConfigurationVC::fillActions()
{
    // Has to be row 0, because showNothing and showTrigger select index 0 when there is no action
    // to show.
    m_action->addItem(QStringLiteral("No Action"), kNoAction);
    // An action listed under several categories is added once, by its tag, so that findData leads
    // to a single row for it.
    for (const PVLSelectorItem& category : PVLPredefinedAction::configuredArrayForGesture(nullptr, true))
        for (const PVLSelectorItem& item : category.children)
            if (m_action->findData(item.tag) < 0)
                m_action->addItem(QStringLiteral("%1 (%2)").arg(item.actionName).arg(item.tag), item.tag);
}

void PVLStandInConfigurationVC::activeFormChanged(const PVLFormDescription&)
{
    // Fills the form again from the current trigger, or shows the empty state when there is none.
    showTrigger(m_trigger);
}

void PVLStandInConfigurationVC::showNothing(const QString& title)
{
    m_filling = true;
    // With no trigger held, save() returns at once, so a form without a selection cannot write to
    // the trigger shown before.
    m_trigger = nullptr;
    m_dirty = false;
    m_title->setText(title);
    m_notes->clear();
    m_action->setCurrentIndex(0);
    m_key->setKey(-1, 0);
    for (QWidget* w : {static_cast<QWidget*>(m_notes), static_cast<QWidget*>(m_action), static_cast<QWidget*>(m_save)})
        w->setEnabled(false);
    m_key->hide();
    m_keyLabel->hide();
    m_filling = false;
}

void PVLStandInConfigurationVC::showTrigger(Gesture* trigger)
{
    if (!trigger) {
        showNothing(QStringLiteral("No Selection"));
        return;
    }
    m_filling = true;
    m_trigger = trigger;
    m_dirty = false;
    m_title->setText(pvl::PVLData::gestureDescriptionForGesture(trigger, true));
    m_notes->setText(trigger->desc());
    int index = m_action->findData(trigger->action());
    // An action that the list lacks gets a row of its own at the end. Otherwise row 0 would be
    // shown, and saving an unrelated change to the notes would replace the action with -1. A
    // negative action without a row does fall back to row 0.
    if (index < 0 && trigger->action() >= 0) {
        m_action->addItem(QStringLiteral("%1 (%2)").arg(pvl::PVLData::getActionNameForID(trigger->action())).arg(trigger->action()),
                          trigger->action());
        index = m_action->count() - 1;
    }
    m_action->setCurrentIndex(index < 0 ? 0 : index);
    const bool keyboard = trigger->isTouchpad() == kKeyboardShortcutClass;
    m_key->setVisible(keyboard);
    m_keyLabel->setVisible(keyboard);
    m_key->setKey(keyboard ? trigger->keycode() : -1, trigger->modifierKeys());
    for (QWidget* w : {static_cast<QWidget*>(m_notes), static_cast<QWidget*>(m_action), static_cast<QWidget*>(m_save)})
        w->setEnabled(true);
    setCurrentKeyView(m_notes);
    // Cleared last, after all fields are set, so that the next change counts as the user's.
    m_filling = false;
}

void PVLStandInConfigurationVC::showApp(APP* app)
{
    showNothing(app ? app->name() : QStringLiteral("No Selection"));
}

void PVLStandInConfigurationVC::showMultiSelection(int count)
{
    showNothing(QStringLiteral("%1 triggers selected").arg(count));
}

void PVLStandInConfigurationVC::save()
{
    if (!m_trigger)
        return;
    m_trigger->setDesc(m_notes->text());
    // The row's data is the action's number, so the label and the position of the row do not
    // matter.
    m_trigger->setAction(m_action->currentData().toLongLong());
    // recordedKey() can be empty; the trigger then keeps its key code and modifiers.
    if (m_trigger->isTouchpad() == kKeyboardShortcutClass)
        if (const auto key = m_key->recordedKey()) {
            m_trigger->setKeycode(key->keyCode);
            m_trigger->setModifierKeys(key->modifierFlags);
        }
    m_dirty = false;
    PVLLog("FORM", "saved the form of %1", m_trigger->uniqueIdentifier());
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        // The trigger's new values are set before this call, so they are part of what is stored.
        delegate->saveAction();
        if (PVLHotKeyRegistration* hotKeys = delegate->storeEngines().hotKeys) {
            // All hot keys are dropped first, so that a shortcut changed from one key to another
            // does not stay registered under the old one.
            hotKeys->unregisterAll();
            hotKeys->registerAllHotKeys();
        }
    }
}
