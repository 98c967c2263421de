#pragma once

#include "platform/core/NotificationCenter.h"

#include <QLineEdit>

#include <optional>

// The key field of the stand-in form: after a click it records one key press (a key
// with the modifiers held) as the program's virtual key code and modifier flags, through
// the desktop's key tables. Leaving the window ends the recording.
class PVLStandInKeyField : public QLineEdit
{
    Q_OBJECT
public:
    explicit PVLStandInKeyField(QWidget* parent = nullptr);

    struct Key
    {
        qint64 keyCode = -1;
        qint64 modifierFlags = 0;
    };
    // The recorded key; none until a key was recorded.
    std::optional<Key> recordedKey() const { return m_key; }
    void setKey(qint64 keyCode, qint64 modifierFlags);
    bool isRecording() const { return m_recording; }
    void startRecording();
    void stopRecording();

    // The key of a key press: none for a lone modifier key or a key the tables do not
    // know.
    static std::optional<Key> keyForEvent(const QKeyEvent& event);

signals:
    void keyRecorded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showKey();

    std::optional<Key> m_key;
    bool m_recording = false;
    pvl::ScopedObserver m_resignObserver;
};
