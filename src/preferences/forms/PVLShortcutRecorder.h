#pragma once

#include <QPointer>
#include <QWidget>

class PVLShortcutRecorder;

// What a shortcut recorder tells its delegate.
class PVLShortcutRecorderDelegate
{
public:
    virtual ~PVLShortcutRecorderDelegate() = default;
    // The recorder took the keyboard and records.
    virtual void shortcutRecorderDidBeginRecording(PVLShortcutRecorder* recorder) = 0;
    // The recorder let the keyboard go (after a combination, Escape, a click elsewhere,
    // endRecording).
    virtual void shortcutRecorderDidEndRecording(PVLShortcutRecorder* recorder) = 0;
    // The combination changed: modifier flags and virtual key code (-1 and 0 when it
    // was cleared).
    virtual void shortcutRecorderDidChangeCombination(PVLShortcutRecorder* recorder, quint64 flags, qint64 keyCode) = 0;
    // Whether the combination is already taken; a taken one is not recorded.
    virtual bool shortcutRecorderIsCombinationTaken(PVLShortcutRecorder* recorder, quint64 flags, qint64 keyCode) = 0;
};

// The control that shows a key combination and records a new one when clicked. It
// reads no key events of the toolkit: while it records, the event handler's shortcut
// fetch holds the keyboard and hands each key press to keyDown() (the recorder
// registers itself as the fetch's receiver), so no key of the program's own windows
// fires on, or swallows, the key being recorded. Main thread only.
class PVLShortcutRecorder : public QWidget
{
    Q_OBJECT
public:
    // The modifier flags a combination can hold by default: caps lock, shift, control,
    // option, command and fn.
    static constexpr quint64 kDefaultAllowedFlags = 0x9f0000;
    // Escape, the key that ends recording without a change unless escape keys record.
    static constexpr qint64 kEscapeKeyCode = 53;

    explicit PVLShortcutRecorder(QWidget* parent = nullptr);
    ~PVLShortcutRecorder() override;

    // ---- settings
    // Detaching (null) and re-attaching the delegate lets a caller set a combination
    // without hearing of it.
    void setDelegate(PVLShortcutRecorderDelegate* delegate) { m_delegate = delegate; }
    PVLShortcutRecorderDelegate* delegate() const { return m_delegate; }
    // A key without modifiers may be recorded.
    void setAllowsKeyOnlyShortcuts(bool on) { m_allowsKeyOnly = on; }
    bool allowsKeyOnlyShortcuts() const { return m_allowsKeyOnly; }
    // Escape (alone) is recorded as a shortcut instead of ending the recording.
    void setAllowsEscapeToRecord(bool on) { m_escapeRecords = on; }
    bool allowsEscapeToRecord() const { return m_escapeRecords; }
    // Combinations the desktop holds as system-wide hot keys may be recorded.
    void setAllowsSystemHotKeys(bool on) { m_allowsSystemHotKeys = on; }
    bool allowsSystemHotKeys() const { return m_allowsSystemHotKeys; }
    // The modifier flags a recorded combination keeps; others are dropped.
    void setAllowedFlags(quint64 flags) { m_allowedFlags = flags; }
    quint64 allowedFlags() const { return m_allowedFlags; }

    // ---- the combination
    // Shows the combination; key code -1 (with any flags) clears it. Tells the delegate.
    void setCombination(qint64 flags, qint64 keyCode);
    quint64 combinationFlags() const { return m_flags; }
    qint64 keyCode() const { return m_keyCode; }
    // What the control shows for the combination; empty when nothing is recorded.
    QString stringValue() const;

    // ---- recording
    bool isRecording() const { return m_recording; }
    // Takes the keyboard focus and records (the delegate hears it began). The
    // configuration column calls it by name on its first-focus row.
    Q_INVOKABLE void startRecording();
    // Ends the recording (the delegate hears it ended); nothing while not recording.
    Q_INVOKABLE void endRecording();
    // The recording about to start was begun by a key (Return on a list row): presses
    // stamped at or before its time stamp (nanoseconds) are that key, which the fetch
    // may deliver only after the recording began, and are not recorded. Until the end of
    // that recording.
    void ignoreKeysPressedUntil(quint64 timestamp) { m_armedAt = timestamp; }
    // One key press of the shortcut fetch while recording (virtual key code, the event's
    // modifier flags with the device bits of the left and right modifier keys, the
    // press's time stamp or 0). A modifier key alone records nothing; an allowed
    // combination becomes the new one and ends the recording.
    void keyDown(qint64 keyCode, quint64 flags, quint64 timestamp = 0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setReceiving(bool on);
    // What assistive tools read: "Shortcut: " and the shown combination (or "none").
    void updateAccessibleName();

    PVLShortcutRecorderDelegate* m_delegate = nullptr;
    bool m_allowsKeyOnly = false;
    bool m_escapeRecords = false;
    bool m_allowsSystemHotKeys = false;
    quint64 m_allowedFlags = kDefaultAllowedFlags;
    quint64 m_flags = 0;
    qint64 m_keyCode = -1;
    bool m_recording = false;
    bool m_receiving = false;
    quint64 m_armedAt = 0;
};
