/*
 * Records a keyboard shortcut for a trigger in a read-only line edit. A click or startRecording
 * begins recording; the next key press that translates to a key code ends it, goes into the
 * trigger and is saved, after which the tracker and the list are refreshed. Losing the focus or
 * the resign notification ends recording and leaves the trigger as it was. The namespace functions
 * decide when the column gets such a field.
 */
#include "preferences/PVLStandInShortcutRow.h"

#include "actions/PVLKeyNames.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/PVLConfigurationVC.h"
#include "preferences/PVLLevel1VC.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QKeyEvent>

namespace {
// isTouchpad() is compared as a number, not a flag: rowsForColumn makes a field for this value
// alone.
constexpr qint64 kKeyboardShortcutClass = 9;
} // namespace

PVLStandInShortcutField::PVLStandInShortcutField(Gesture* trigger, PVLConfigurationVC* column, QWidget* parent)
    : QLineEdit(parent), m_column(column), m_trigger(trigger)
{
    setObjectName(QStringLiteral("standInShortcutField"));
    setReadOnly(true);
    setPlaceholderText(pvl::localizedString("Click to record a shortcut"));
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    // The callback captures this, so its registration is held in a member that lives as long as
    // the field.
    m_resignObserver = pvl::ScopedObserver(
        center, center.addObserver(QLatin1String(PVLPreferencesNotifications::kResignMainWindow), nullptr,
                                   [this](const pvl::Notification&) { stopRecording(); }));
    showKey();
}

void PVLStandInShortcutField::showKey()
{
    if (m_recording) {
        setText(pvl::localizedString("Type the shortcut…"));
        return;
    }
    // A negative key code means that no key is set; the cleared field then shows the placeholder.
    if (!m_trigger || m_trigger->isDeleted() || m_trigger->keycode() < 0) {
        clear();
        return;
    }
    setText(pvl::PVLData::getModifierKeyForID(m_trigger->modifierKeys())
            + PVLKeyNames::createStringForKey(quint16(m_trigger->keycode())));
}

void PVLStandInShortcutField::startRecording()
{
    m_recording = true;
    // Recording can also be started from code, without a click, and key presses arrive only with
    // the focus.
    setFocus(Qt::OtherFocusReason);
    PVLLog("NEWUI", "recording a shortcut");
    showKey();
}

void PVLStandInShortcutField::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    showKey();
}

std::optional<PVLStandInShortcutField::Key> PVLStandInShortcutField::keyForEvent(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
        // A lone modifier gives no key, so recording goes on: pressing Shift and then A records A
        // with Shift held.
        return std::nullopt;
    default:
        break;
    }
    const PVLPreferencesEnvironment& env = PVLPreferencesEnvironment::shared();
    if (!env.virtualKeyForNativeScanCode)
        return std::nullopt;
    // The key is looked up by its scan code, not by the character it types; a negative result
    // means that the table has no such key.
    const int keyCode = env.virtualKeyForNativeScanCode(event.nativeScanCode());
    if (keyCode < 0)
        return std::nullopt;
    // Without a modifier table the key is still recorded, with no modifiers.
    const quint64 flags = env.modifierFlagsForNativeModifiers ? env.modifierFlagsForNativeModifiers(event.nativeModifiers()) : 0;
    return Key{keyCode, qint64(flags)};
}

void PVLStandInShortcutField::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    startRecording();
}

void PVLStandInShortcutField::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // While recording, presses that give no key are accepted too, so they do not travel on to the
    // parent widget.
    event->accept();
    if (const auto key = keyForEvent(*event)) {
        // Cleared before showKey, which would otherwise print the prompt instead of the new key.
        m_recording = false;
        save(*key);
        showKey();
    }
}

void PVLStandInShortcutField::focusOutEvent(QFocusEvent* event)
{
    stopRecording();
    QLineEdit::focusOutEvent(event);
}

void PVLStandInShortcutField::save(const Key& key)
{
    // The trigger may have been deleted while recording ran; the key is then dropped.
    if (!m_trigger || m_trigger->isDeleted())
        return;
    m_trigger->setKeycode(key.keyCode);
    m_trigger->setModifierKeys(key.modifierFlags);
    PVLLog("NEWUI", "recorded shortcut %1 %2", key.keyCode, key.modifierFlags);
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        // The trigger is changed and stored before the tracker refreshes, so the refresh meets the
        // new key.
        delegate->saveAction();
        if (PVLSwitchObserver* tracker = delegate->switchObserver())
            tracker->changedApp();
    }
    PVLRootPreferencesWC* root = m_column ? m_column->rootWC() : nullptr;
    if (auto* list = root ? dynamic_cast<PVLLevel1VC*>(root->level1()) : nullptr)
        list->updateSelectedCell();
}

QList<QWidget*> PVLStandInShortcutRow::rowsForColumn(PVLConfigurationVC& column)
{
    PVLRootPreferencesWC* root = column.rootWC();
    // Selection levels 0 and 3 get no row, whatever trigger is selected.
    if (!root || root->lastSelectedTableViewLevel() == 0 || root->lastSelectedTableViewLevel() == 3)
        return {};
    Gesture* trigger = root->selectedOverallTrigger();
    if (!trigger || trigger->isDeleted() || trigger->isTouchpad() != kKeyboardShortcutClass)
        return {};
    auto* field = new PVLStandInShortcutField(trigger, &column);
    column.setFirstFocusView(field);
    return {field};
}

void PVLStandInShortcutRow::installIfNoFormRows()
{
    PVLPreferencesEnvironment& env = PVLPreferencesEnvironment::shared();
    // A maker that is already set stays, so calling this again changes nothing.
    if (!env.makeFormRows)
        env.makeFormRows = [](PVLConfigurationVC& column) { return rowsForColumn(column); };
}
