#pragma once

#include "platform/core/Clock.h"
#include "platform/midi/MidiInput.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class Gesture;
class PVLMidiViewer;

// One MIDI channel message as the triggers see it. The command type is the status
// byte's upper four bits with all four channel bits set, so the sixteen channels share
// one value: 143 Note Off, 159 Note On, 175 Polyphonic Key Pressure, 191 Control
// Change, 207 Program Change, 223 Channel Pressure, 239 Pitch Wheel Change.
struct PVLMidiMessage
{
    quint8 command = 0;
    quint8 data1 = 0; // note, controller or program number; low bits of the pitch wheel
    quint8 data2 = 0; // velocity or value; 0 for messages with one data byte
    pvl::MidiSource source;

    // The channel message at the start of bytes; nothing for system messages, a missing
    // status byte, too few data bytes or a data byte with its top bit set. A Note On with
    // velocity 0 comes back as the Note Off it stands for.
    static std::optional<PVLMidiMessage> fromBytes(const QByteArray& bytes, const pvl::MidiSource& source);
};

// What the MIDI centre asks of the dispatcher and the action engine; the start-up fills
// it from the program's, tests with recorders. All calls on the main thread.
struct PVLMidiNeighbours
{
    // The rows of the current context for trigger type and extra string (the note), in
    // lookup order (PVLShortcutter::findGesturesWithID with triggerOnDown NO).
    std::function<QList<Gesture*>(qint64 type, const QString& note)> findGestures;
    // Runs the row's action sequence (PVLShortcutter::performActionForGesture).
    std::function<bool(Gesture* row)> performActionForGesture;
    // Calls the handler of the script with the arguments in the background; the reply is
    // not used (the action engine's runAppleScriptInBackground with a function).
    std::function<void(const QString& source, const QString& function, const QVariantList& arguments, bool useJS)>
        runScriptHandler;
    // The in-process notification "PVLShowSettings" with the object "PVLSettingsMIDI".
    std::function<void()> showMIDISettings;
};

// The one MIDI input object: connects the sources of the MIDI layer (asking the
// per-device setting), decodes every message, keeps the held notes per source, finds
// the MIDI triggers of the current context, filters them by device name, held notes and
// a value condition, and runs the first that passes; repeats its action while the note
// is held. Messages are handled on the main thread in the order they arrive: the MIDI
// layer's callback hops there.
class PVLMidiCenter
{
public:
    static constexpr qint64 kMidiTypeBase = 5000;
    static constexpr quint8 kNoteOff = 143;
    static constexpr quint8 kNoteOn = 159;
    static constexpr quint8 kControlChange = 191;
    static constexpr qint64 kRunJavaScriptAsync = 252;
    static constexpr qint64 kRunAppleScriptAsync = 195;
    static inline const QString kHandlerName = QStringLiteral("pvlMIDIValueChanged");

    // input: the MIDI layer (not owned; null: no devices). Logs "init" (tag "midi").
    PVLMidiCenter(pvl::MidiInput* input, PVLMidiNeighbours neighbours);
    ~PVLMidiCenter();
    PVLMidiCenter(const PVLMidiCenter&) = delete;
    PVLMidiCenter& operator=(const PVLMidiCenter&) = delete;

    // The program's centre, made by startMidiCenter of the start-up; null before.
    static PVLMidiCenter* sharedInstance();
    static void setSharedInstance(PVLMidiCenter* center);

    // Starts listening: every source already there, and each that appears, is asked
    // about (shouldConnectDevice) and connected when the answer is yes.
    void start();
    // Connect a new device: it has a display name and "PVLAutoConnectMIDI_<name>" is
    // absent or YES.
    static bool shouldConnectDevice(const pvl::MidiSource& source);

    // Raw bytes from the MIDI layer, any thread: malformed ones are dropped, the others
    // handled on the main thread.
    void receiveBytes(const pvl::MidiSource& source, const QByteArray& bytes);
    // The whole handling of one message (main thread).
    void handleMIDICommand(const PVLMidiMessage& message);

    static QString commandDescForCommand(qint64 command);
    // "Keys_K61_60": the source's display name, its model name and the note.
    static QString noteKey(const pvl::MidiSource& source, const QString& note);

    void showMidiViewer();
    PVLMidiViewer* viewer() const;

    QString lastDeviceName() const { return m_lastDeviceName; }
    qint64 lastCommand() const { return m_lastCommand; }
    qint64 lastNote() const { return m_lastNote; }
    bool isNoteHeld(const QString& key) const { return m_activeNotes.value(key, false); }
    pvl::MidiInput* connectionManager() const { return m_input; }
    pvl::MidiInput* midiDeviceManager() const { return m_input; }

    void startRepeatTimer(Gesture* row);
    void stopRepeatTimer();
    void repeatAction(Gesture* row);
    bool repeatStarted() const { return m_repeatStarted; }

private:
    bool devicePasses(const Gesture* row, const pvl::MidiSource& source) const;
    bool heldNotesPass(const Gesture* row, const pvl::MidiSource& source) const;
    bool valuePasses(const Gesture* row, quint8 value);
    void runRow(Gesture* row, const PVLMidiMessage& message);
    void appendViewerLine(const PVLMidiMessage& message);

    pvl::MidiInput* m_input;
    PVLMidiNeighbours m_n;
    QHash<QString, bool> m_activeNotes;
    QHash<QString, quint8> m_triggerValues;
    QString m_lastDeviceName;
    qint64 m_lastCommand = 0;
    qint64 m_lastNote = 0;
    QString m_currentlyRepeatingNote;
    bool m_repeatStarted = false;
    pvl::Timer m_repeatDelay;
    pvl::Timer m_gestureRepeatTimer;
    QPointer<PVLMidiViewer> m_viewer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
