/*
 * Shows a key combination and records a new one. A left click starts recording, which moves the
 * focus here, registers with the event handler's shortcut fetch and filters the application's own
 * key events. Fetched presses then arrive in keyDown(), which ignores them, cancels, or stores the
 * combination and ends the recording. Losing the focus also ends it, leaving the combination as it
 * was. The delegate is called last in each step, when the recorder's state is already up to date.
 */
#include "preferences/forms/PVLShortcutRecorder.h"

#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "input/mouse/PVLEventHandler.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/events/EventFlags.h"
#include "platform/events/ModifierKeys.h"
#include "preferences/forms/PVLFormShortcutRecorderCell.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// The device bits that tell the left and right modifier keys apart: they pass with
// every combination, whatever the allowed flags are.
constexpr quint64 kSideBits = 0x207f;
// The modifiers that make a key more than a plain key (caps lock does not).
constexpr quint64 kShortcutModifiers = pvl::EventFlags::kShift | pvl::EventFlags::kControl | pvl::EventFlags::kOption |
    pvl::EventFlags::kCommand | pvl::EventFlags::kFn;

// ShortcutOverride and Shortcut count as well, because Qt uses them to trigger window shortcuts
// apart from the plain key press.
bool isKeyEvent(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride ||
        type == QEvent::Shortcut;
}

} // namespace

PVLShortcutRecorder::PVLShortcutRecorder(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("keyboardShortcutRecorder"));
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateAccessibleName();
}

PVLShortcutRecorder::~PVLShortcutRecorder()
{
    // Gone while recording: the fetch must not hand keys to a dead control.
    setReceiving(false);
}

// Any negative key code is stored as -1 with flags 0, so a cleared recorder has one form. The
// delegate is told even when the combination is the same as before.
void PVLShortcutRecorder::setCombination(qint64 flags, qint64 keyCode)
{
    if (keyCode < 0) {
        m_flags = 0;
        m_keyCode = -1;
    } else {
        m_flags = quint64(flags);
        m_keyCode = keyCode;
    }
    updateAccessibleName();
    update();
    if (m_delegate)
        m_delegate->shortcutRecorderDidChangeCombination(this, m_flags, m_keyCode);
}

void PVLShortcutRecorder::updateAccessibleName()
{
    const QString shown = stringValue();
    setAccessibleName(pvl::localizedString("Shortcut:") + QLatin1Char(' ') +
                      (shown.isEmpty() ? pvl::localizedString("none") : shown));
}

// A combination the transformer has no text for gives an empty string too, so it is painted like
// an empty recorder.
QString PVLShortcutRecorder::stringValue() const
{
    if (m_keyCode < 0)
        return {};
    return PVLKeyCodeTransformer::displayString(PVLFormShortcutRecorderCell::bindingString(m_flags, m_keyCode))
        .value_or(QString());
}

void PVLShortcutRecorder::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    // The focus moves before the receiver is registered: another recorder that loses it ends its
    // recording and passes null to the event handler, which would otherwise wipe out this
    // registration.
    setFocus(Qt::OtherFocusReason);
    setReceiving(true);
    update();
    if (m_delegate)
        m_delegate->shortcutRecorderDidBeginRecording(this);
}

void PVLShortcutRecorder::endRecording()
{
    if (!m_recording)
        return;
    // Cleared first, so a focus loss or a delegate call that leads back here returns at the check
    // above.
    m_recording = false;
    // The time stamp holds for one recording only; left standing, it would carry over into the
    // next.
    m_armedAt = 0;
    setReceiving(false);
    update();
    if (m_delegate)
        m_delegate->shortcutRecorderDidEndRecording(this);
}

void PVLShortcutRecorder::keyDown(qint64 keyCode, quint64 flags, quint64 timestamp)
{
    if (!m_recording || keyCode < 0)
        return;
    // With a stamp of 500 armed, a press at 500 is dropped and one at 501 counts. A press without
    // a time stamp (0) is not checked.
    if (timestamp != 0 && timestamp <= m_armedAt)
        return;
    // A modifier key alone is part of a combination still being pressed.
    if (pvl::modifierKeyHeldInFlags(keyCode, 0).has_value())
        return;
    // With allowed flags 0x9f0000, flags 0xa20002 become 0x820002: the disallowed 0x200000 goes,
    // the side bit 0x2 stays.
    const quint64 kept = (flags & m_allowedFlags) | (flags & kSideBits);
    const bool plainKey = (kept & kShortcutModifiers) == 0;
    // Escape together with a shortcut modifier is not a cancel and goes on to be recorded. Where
    // Escape may record, pressed alone it still needs key-only shortcuts to be allowed below.
    if (plainKey && keyCode == kEscapeKeyCode && !m_escapeRecords) {
        endRecording();
        return;
    }
    if (plainKey && !m_allowsKeyOnly)
        return;
    // A refused combination leaves the recording running, so another can be typed at once.
    if (m_delegate && m_delegate->shortcutRecorderIsCombinationTaken(this, kept, keyCode))
        return;
    // Stored before the recording ends, so the delegate hears of the new combination first and of
    // the end second.
    setCombination(qint64(kept), keyCode);
    endRecording();
}

void PVLShortcutRecorder::setReceiving(bool on)
{
    // Also protects other recorders: destroying an idle one would otherwise clear the receiver of
    // the one that is recording.
    if (on == m_receiving)
        return;
    m_receiving = on;
    if (on) {
        // The event handler keeps this callback, so it holds a guarded pointer that turns null
        // when the recorder is destroyed.
        QPointer<PVLShortcutRecorder> self(this);
        PVLEventHandler::setShortcutFetchReceiver([self](qint64 keyCode, quint64 flags, quint64 timestamp) {
            if (self)
                self->keyDown(keyCode, flags, timestamp);
        });
        // Keys the desktop still hands the program's windows are no input of theirs
        // while a shortcut is recorded: no shortcut of a window fires on them.
        qApp->installEventFilter(this);
    } else {
        PVLEventHandler::setShortcutFetchReceiver(nullptr);
        qApp->removeEventFilter(this);
    }
}

// Installed on the application, so it sees events for every object in it; returning true stops a
// key before its target gets it.
bool PVLShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    if (m_recording && isKeyEvent(event->type())) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PVLShortcutRecorder::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        startRecording();
    // Other buttons are accepted too, so such a press does not travel on to the parent widget.
    event->accept();
}

void PVLShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // A popup of the program's own (the instruction) is no click elsewhere.
    if (event->reason() != Qt::PopupFocusReason)
        endRecording();
}

QSize PVLShortcutRecorder::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 24 pixels cover the 8 pixel inset paintEvent() leaves on each side, with 8 to spare.
    return QSize(fm.horizontalAdvance(QStringLiteral("Click to record shortcut")) + 24, fm.height() + 10);
}

QSize PVLShortcutRecorder::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(80, fm.height() + 10);
}

void PVLShortcutRecorder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    if (m_recording)
        frame.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    QString text = stringValue();
    QColor colour = palette().color(QPalette::Text);
    // While recording, the prompt hides the current combination, which is still held and shows
    // again if the recording is cancelled.
    if (m_recording) {
        text = pvl::localizedString("Type shortcut");
        colour = palette().color(QPalette::Highlight);
    } else if (text.isEmpty()) {
        text = pvl::localizedString("Click to record shortcut");
        colour = palette().color(QPalette::PlaceholderText);
    }
    painter.setPen(colour);
    painter.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter, text);
}
