/*
 * Turns raw MIDI bytes into messages and runs the first trigger row that fits. Bytes arrive
 * through receiveBytes, which decodes them and moves to the main thread when needed;
 * handleMIDICommand then updates the held notes, tests the rows and runs the match. The held notes
 * are shared by the row filter and the repeat, so they are updated before either looks at them.
 * Repeating goes through two timers, a delay and then a steady one, and both must be cancelled
 * before the centre goes.
 */
#include "input/devices/PVLMidiCenter.h"

#include "app/PVLLog.h"
#include "input/devices/PVLMidiViewer.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/predicate/Predicate.h"

#include <QChar>

#include <cstdlib>

namespace {

PVLMidiCenter* g_shared = nullptr;

// A row repeats only when its repeat rate is above this value, so a rate of 0 means no repeat.
constexpr double kRepeatOn = 0.001;

// The value-condition modes of a MIDI trigger (its keycode); X is its merge value.
enum ValueMode : qint64
{
    EveryChange = 6,
    EqualTo = 1,
    SmallerThan = 2,
    GreaterThan = 3,
    DropBy = 4,
    RiseBy = 5,
    DifferBy = 7,
    FirstNever = 8,
};

} // namespace

std::optional<PVLMidiMessage> PVLMidiMessage::fromBytes(const QByteArray& bytes, const pvl::MidiSource& source)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // The cast matters because char may be signed, and a status byte of 0x80 or more would then be
    // negative.
    const auto status = quint8(bytes.at(0));
    const quint8 kind = status & 0xF0;
    // Channel messages only: 0x80 to 0xE0. System messages (0xF0 and up) and data bytes
    // without a status byte carry nothing a trigger can name.
    if (kind < 0x80 || kind > 0xE0)
        return std::nullopt;
    // Program Change and Channel Pressure carry one data byte, the other channel messages two.
    // Bytes after the first message are ignored.
    const int dataBytes = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    if (bytes.size() < 1 + dataBytes)
        return std::nullopt;
    PVLMidiMessage m;
    // Setting the low four bits drops the channel: 0x90 and 0x93 both become 0x9F, which is 159.
    m.command = kind | 0x0F;
    m.source = source;
    m.data1 = quint8(bytes.at(1));
    m.data2 = dataBytes == 2 ? quint8(bytes.at(2)) : 0;
    if (m.data1 > 0x7F || m.data2 > 0x7F)
        return std::nullopt;
    // Most keyboards release a note with a Note On of velocity 0.
    if (m.command == PVLMidiCenter::kNoteOn && m.data2 == 0)
        m.command = PVLMidiCenter::kNoteOff;
    return m;
}

PVLMidiCenter::PVLMidiCenter(pvl::MidiInput* input, PVLMidiNeighbours neighbours)
    : m_input(input), m_n(std::move(neighbours))
{
    PVLLog("midi", "init");
}

PVLMidiCenter::~PVLMidiCenter()
{
    // The timers' functions hold a plain pointer to this object, so they are cancelled first.
    stopRepeatTimer();
    // Cleared only when it still points here, so destroying one centre does not unset another that
    // was made shared since.
    if (g_shared == this)
        g_shared = nullptr;
    delete m_viewer.data();
}

PVLMidiCenter* PVLMidiCenter::sharedInstance()
{
    return g_shared;
}
void PVLMidiCenter::setSharedInstance(PVLMidiCenter* center)
{
    g_shared = center;
}

void PVLMidiCenter::start()
{
    // Without an input the centre still works for messages given to it directly.
    if (!m_input)
        return;
    PVLLog("midi", "listening for MIDI sources (%1)", m_input->backendName());
    // The second function holds a plain pointer to this centre, so the input must stop delivering
    // before the centre is destroyed.
    m_input->start(
        [](const pvl::MidiSource& source) {
            const bool yes = shouldConnectDevice(source);
            PVLLog("midi", "%1 MIDI source %2", yes ? "connecting" : "not connecting", source.displayName);
            return yes;
        },
        [this](const pvl::MidiSource& source, const QByteArray& bytes) { receiveBytes(source, bytes); });
}

bool PVLMidiCenter::shouldConnectDevice(const pvl::MidiSource& source)
{
    if (source.displayName.isEmpty())
        return false;
    auto& defaults = pvl::UserDefaults::standard();
    // The switch for virtual sources comes before the setting of the single device, so a device
    // setting cannot admit a virtual source while the switch is off.
    if (source.isVirtual && !defaults.boolForKey(QStringLiteral("PVLIncludeVirtualMIDIDevices")))
        return false;
    const QString key = QStringLiteral("PVLAutoConnectMIDI_%1").arg(source.displayName);
    return !defaults.hasKey(key) || defaults.boolForKey(key);
}

void PVLMidiCenter::receiveBytes(const pvl::MidiSource& source, const QByteArray& bytes)
{
    const std::optional<PVLMidiMessage> m = PVLMidiMessage::fromBytes(bytes, source);
    if (!m)
        return;
    if (pvl::MainThread::isMainThread()) {
        handleMIDICommand(*m);
        return;
    }
    // The message is copied because bytes and source belong to the caller. The weak pointer
    // expires with the centre, so a message still queued by then is dropped without touching it.
    pvl::MainThread::post([this, alive = std::weak_ptr<bool>(m_alive), message = *m] {
        if (alive.lock())
            handleMIDICommand(message);
    });
}

QString PVLMidiCenter::noteKey(const pvl::MidiSource& source, const QString& note)
{
    // The three texts are filled in by one call, so a "%2" inside a device name is not taken for a
    // place to fill.
    return QStringLiteral("%1_%2_%3").arg(source.displayName, source.modelName, note);
}

// A command without a case of its own, such as 223, gets the default text with its number.
QString PVLMidiCenter::commandDescForCommand(qint64 command)
{
    switch (command) {
    case 143:
        return QStringLiteral("143 (Note Off)");
    case 159:
        return QStringLiteral("159 (Note On)");
    case 175:
        return QStringLiteral("175 (Polyphonic Key Pressure)");
    case 191:
        return QStringLiteral("191 (Control Change)");
    case 207:
        return QStringLiteral("207 (Program Change)");
    case 239:
        return QStringLiteral("239 (Pitch Wheel Change)");
    default:
        return QStringLiteral("%1 (Not Supported Yet)").arg(command);
    }
}

void PVLMidiCenter::handleMIDICommand(const PVLMidiMessage& message)
{
    // Recorded for every decoded message, whether or not a trigger matches.
    m_lastNote = message.data1;
    m_lastCommand = message.command;
    m_lastDeviceName = message.source.displayName;
    if (m_viewer)
        appendViewerLine(message);

    const QString note = QString::number(message.data1);
    const QString key = noteKey(message.source, note);
    // Done before the rows are tested: a pressed note already counts as held and a released one no
    // longer does. The key includes the source, so the same note on two devices is held
    // separately.
    if (message.command == kNoteOff)
        m_activeNotes.insert(key, false);
    else if (message.command == kNoteOn)
        m_activeNotes.insert(key, true);

    if (!m_n.findGestures)
        return;
    Gesture* matched = nullptr;
    // A Note On is looked up as type 5000 + 159 = 5159. The value test stands last because it can
    // change the remembered value, and a row that fails the device or held notes test must leave
    // that alone.
    for (Gesture* row : m_n.findGestures(kMidiTypeBase + message.command, note)) {
        if (devicePasses(row, message.source) && heldNotesPass(row, message.source) &&
            valuePasses(row, message.data2)) {
            matched = row;
            break;
        }
    }
    if (!matched)
        return;
    runRow(matched, message);

    // A Note Off has just marked its note as not held, so it never starts a repeat here.
    if (m_activeNotes.value(key, false) && matched->repeatRate() > kRepeatOn) {
        m_currentlyRepeatingNote = key;
        startRepeatTimer(matched);
    }
    if (!m_activeNotes.value(m_currentlyRepeatingNote, false))
        stopRepeatTimer();
}

bool PVLMidiCenter::devicePasses(const Gesture* row, const pvl::MidiSource& source) const
{
    const Trait* trait = row->trait();
    const QString pattern = trait ? trait->bezierName() : QString();
    if (pattern.isEmpty() || pattern == QLatin1String("*"))
        return true;
    // The name and the pattern are bound as values: neither can change the predicate.
    static const QString format = QStringLiteral("name LIKE %@");
    return pvl::Predicate::fromFormat(format, {pattern}).evaluate(QVariantMap{{"name", source.displayName}});
}

bool PVLMidiCenter::heldNotesPass(const Gesture* row, const pvl::MidiSource& source) const
{
    const QString notes = row->notes();
    if (notes.isEmpty())
        return true;
    for (const QString& part : notes.split(',')) {
        const QString n = part.trimmed();
        if (n.isEmpty())
            continue; // a trailing comma names no note
        // Held notes are looked up on the source of this message, so a chord spread over two
        // devices does not pass.
        if (!m_activeNotes.value(noteKey(source, n), false))
            return false;
    }
    return true;
}

bool PVLMidiCenter::valuePasses(const Gesture* row, quint8 value)
{
    const qint64 mode = row->keycode();
    const int x = int(row->merge());
    const int v = value;
    QString id = row->uniqueIdentifier();
    // Rows without an identifier get a key made from their address, so they do not share one
    // remembered value.
    if (id.isEmpty())
        id = QStringLiteral("row-%1").arg(quintptr(row), 0, 16);
    // The remembered value belongs to the row, not to the device or controller. It is read out
    // before any insert, because an insert can invalidate the iterator.
    const auto remembered = m_triggerValues.constFind(id);
    const bool has = remembered != m_triggerValues.constEnd();
    switch (mode) {
    case EqualTo:
        return v == x;
    case SmallerThan:
        return v < x;
    case GreaterThan:
        return v > x;
    case DropBy: {
        // Without a remembered value, p is chosen so that the first value passes. With x = 10, 100
        // passes and is remembered; 95 does nothing; 89 passes and becomes the new reference. A
        // later 120 fails but raises the reference, so the drop is measured from the latest peak.
        const int p = has ? int(*remembered) : v + x + 1;
        if (v < p - x || v > p)
            m_triggerValues.insert(id, value);
        return v < p - x;
    }
    case RiseBy: {
        // The mirror of DropBy, measured from the latest low. With x = 10 and 20 remembered, 25
        // does nothing and 31 passes; a later 5 fails but lowers the reference, so 16 passes next.
        const int p = has ? int(*remembered) : v - x - 1;
        if (v > p + x || v < p)
            m_triggerValues.insert(id, value);
        return v > p + x;
    }
    case DifferBy: {
        // The reference moves only on a pass, so slow changes add up. With x = 5 and 64
        // remembered, 69 fails and 70 passes.
        const bool pass = !has || std::abs(v - int(*remembered)) > x;
        if (pass)
            m_triggerValues.insert(id, value);
        return pass;
    }
    default:
        return mode <= 0 || mode == EveryChange;
    }
}

void PVLMidiCenter::runRow(Gesture* row, const PVLMidiMessage& message)
{
    const qint64 action = row->action();
    PVLLog("midi", "%1 %2 from %3 runs a trigger (action %4)", commandDescForCommand(message.command), message.data1,
           message.source.displayName, action);
    // The two script actions get the message's value as their one argument, which the general
    // action path does not receive. They return here even without a handler function, so that path
    // never runs them as well.
    if (action == kRunJavaScriptAsync || action == kRunAppleScriptAsync) {
        if (m_n.runScriptHandler)
            m_n.runScriptHandler(row->launchPath(), kHandlerName, {int(message.data2)}, action == kRunJavaScriptAsync);
        return;
    }
    if (m_n.performActionForGesture)
        m_n.performActionForGesture(row);
}

void PVLMidiCenter::startRepeatTimer(Gesture* row)
{
    // The flag covers the time of the delay and the timer the time after it. A call during either
    // changes nothing, so the first row goes on repeating.
    if (m_repeatStarted || m_gestureRepeatTimer.isValid())
        return;
    m_repeatStarted = true;
    const double rate = row->repeatRate();
    m_repeatDelay = pvl::clock().callAfter(row->repeatDelay(), [this, row, rate] {
        m_gestureRepeatTimer = pvl::clock().callEvery(rate, 0, [this, row] { repeatAction(row); });
    });
}

void PVLMidiCenter::repeatAction(Gesture* row)
{
    // Checked at every tick, because a Note Off that matches no row leaves handleMIDICommand
    // before its own stop. The repeat then ends here at the next tick.
    if (!m_activeNotes.value(m_currentlyRepeatingNote, false) || row->isDeleted()) {
        stopRepeatTimer();
        return;
    }
    if (m_repeatStarted && m_n.performActionForGesture)
        m_n.performActionForGesture(row);
}

void PVLMidiCenter::stopRepeatTimer()
{
    m_repeatStarted = false;
    // A repeat still waiting for its delay is dropped too, so a released note never
    // starts repeating afterwards.
    m_repeatDelay.cancel();
    m_gestureRepeatTimer.cancel();
    m_repeatDelay = {};
    m_gestureRepeatTimer = {};
}

PVLMidiViewer* PVLMidiCenter::viewer() const
{
    return m_viewer.data();
}

void PVLMidiCenter::showMidiViewer()
{
    // The QPointer turns null when the window is deleted elsewhere, so a new one is made;
    // otherwise the same window is shown again.
    if (!m_viewer)
        m_viewer = new PVLMidiViewer(m_n.showMIDISettings);
    m_viewer->show();
    m_viewer->raise();
}

void PVLMidiCenter::appendViewerLine(const PVLMidiMessage& m)
{
    // After the second bar: a no-break space, then an ordinary space.
    const QString line = QStringLiteral("Command %1 | Note/Control: %2 |%3 Value/Velocity: %4 | Device Name: %5\n\n")
                             .arg(commandDescForCommand(m.command))
                             .arg(m.data1)
                             .arg(QChar(0x00A0))
                             .arg(m.data2)
                             .arg(m.source.displayName);
    // The closure has its own QPointer copy, so a viewer deleted before the line is handled is
    // skipped.
    pvl::MainThread::post([viewer = m_viewer, line] {
        if (viewer)
            viewer->appendLine(line);
    });
}
