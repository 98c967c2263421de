/*
 * Records a keyboard shortcut in a read-only line edit. A mouse press starts recording; the next
 * key press that keyForEvent can translate becomes m_key, ends the recording and emits
 * keyRecorded. Losing the focus or the resign notification ends it too and keeps the earlier key.
 * showKey derives the text from m_recording and m_key, so it must run after either changes.
 */
#include "preferences/standin/PVLStandInKeyField.h"

#include "actions/PVLKeyNames.h"
#include "model/PVLData.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLPreferencesNotifications.h"

#include <QKeyEvent>

PVLStandInKeyField::PVLStandInKeyField(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setPlaceholderText(QStringLiteral("Click to record a shortcut"));
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_resignObserver = pvl::ScopedObserver(
        center, center.addObserver(QLatin1String(PVLPreferencesNotifications::kResignMainWindow), nullptr,
                                   [this](const pvl::Notification&) { stopRecording(); }));
}

void PVLStandInKeyField::setKey(qint64 keyCode, qint64 modifierFlags)
{
    // A negative key code stands for no key. Setting a key emits no signal, unlike recording one.
    if (keyCode < 0)
        m_key.reset();
    else
        m_key = Key{keyCode, modifierFlags};
    showKey();
}

void PVLStandInKeyField::showKey()
{
    if (m_recording) {
        setText(QStringLiteral("Type the shortcut…"));
        return;
    }
    if (!m_key) {
        clear();
        return;
    }
    setText(pvl::PVLData::getModifierKeyForID(m_key->modifierFlags)
            + PVLKeyNames::createStringForKey(quint16(m_key->keyCode)));
}

void PVLStandInKeyField::startRecording()
{
    m_recording = true;
    showKey();
}

void PVLStandInKeyField::stopRecording()
{
    if (!m_recording)
        return;
    m_recording = false;
    showKey();
}

std::optional<PVLStandInKeyField::Key> PVLStandInKeyField::keyForEvent(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_AltGr:
        // A modifier pressed alone is not a shortcut yet; the field goes on recording until
        // another key arrives.
        return std::nullopt;
    default:
        break;
    }
    const PVLPreferencesEnvironment& env = PVLPreferencesEnvironment::shared();
    if (!env.virtualKeyForNativeScanCode)
        return std::nullopt;
    const int keyCode = env.virtualKeyForNativeScanCode(event.nativeScanCode());
    if (keyCode < 0)
        return std::nullopt;
    // Without a modifier table the key is still recorded, with flags 0.
    const quint64 flags = env.modifierFlagsForNativeModifiers ? env.modifierFlagsForNativeModifiers(event.nativeModifiers()) : 0;
    return Key{keyCode, qint64(flags)};
}

void PVLStandInKeyField::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    startRecording();
}

void PVLStandInKeyField::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Accepted even when no key results, so that a press during recording does not travel on to
    // the parent widget.
    event->accept();
    const auto key = keyForEvent(*event);
    if (!key)
        return;
    m_key = key;
    // Cleared before showKey, which would otherwise show the prompt instead of the key.
    m_recording = false;
    showKey();
    emit keyRecorded();
}

void PVLStandInKeyField::focusOutEvent(QFocusEvent* event)
{
    stopRecording();
    QLineEdit::focusOutEvent(event);
}
