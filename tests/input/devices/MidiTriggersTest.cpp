// MIDI messages replayed on the virtual clock through the MIDI centre, over a store of
// MIDI trigger rows and the real trigger lookup: which rows run, when.

#include "../../dispatch/DispatchTestSupport.h"

#include "input/devices/PVLMidiCenter.h"
#include "input/devices/PVLMidiViewer.h"
#include "model/Trait.h"
#include "platform/midi/MidiInput.h"

#include <QPlainTextEdit>

#include <thread>

namespace {

// Raw MIDI bytes go into a PVLMidiCenter, which looks up matching rows in the test store and runs
// them; the journal records what ran and fired() turns it into text to compare. The centre reaches
// the store, the scripts and the settings through the callbacks set in makeCenter. Most checks sit
// in a table of cases, each with its own rows, timed messages and expected output. Command numbers
// are the status byte with its low four bits set, so 0x90 to 0x9F all become 159 and the channel
// plays no part in the lookup.
const pvl::MidiSource kKeys{"keys:out", "Keys", "K61"};
const pvl::MidiSource kLaunchpad{"lp:out", "Launchpad Mini", "LPM"};

// Takes ints because a braced list of char would reject 0x90 as narrowing where char is signed;
// the cast keeps the bits.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

class MidiTriggersTest : public DispatchTest
{
public:
    // What a case of the table configures: MIDI rows and their traits.
    struct Rows
    {
        // The configure functions live outside the fixture and cannot call its protected helpers.
        // Rows can, being nested in it, and passes their calls on through this pointer.
        MidiTriggersTest* t;
        Gesture* midi(const QString& label, int command, int note, qint64 action = 1)
        {
            return t->midiRow(label, command, note, action);
        }
        Trait* trait(Gesture* g) { return t->traitOf(g); }
    };

protected:
    void SetUp() override
    {
        DispatchTest::SetUp();
        // With no input layer the centre gets its messages from send() alone.
        center = makeCenter(nullptr);
        start = clock.now();
    }
    void TearDown() override
    {
        // The centre goes first, since its callbacks use the shortcutter and journal that belong
        // to the base fixture.
        center.reset();
        DispatchTest::TearDown();
    }
    std::unique_ptr<PVLMidiCenter> makeCenter(pvl::MidiInput* input)
    {
        PVLMidiNeighbours n;
        n.findGestures = [this](qint64 type, const QString& note) {
            // The real lookup is used, so a row is found by its type and by its note in text form.
            return shortcutter->findGesturesWithID(type, note, QVariant(), QString(), 0);
        };
        n.performActionForGesture = [this](Gesture* row) { return shortcutter->performActionForGesture(row); };
        // Scripts are not executed. The call is written to the journal with its first argument,
        // which is how the tests see the value passed.
        n.runScriptHandler = [this](const QString& source, const QString& function, const QVariantList& args,
                                    bool useJS) {
            journal.add(QStringLiteral("script %1 %2(%3) js %4")
                            .arg(source, function, args.value(0).toString(), useJS ? "YES" : "NO"));
        };
        n.showMIDISettings = [this] { journal.add("settings"); };
        return std::make_unique<PVLMidiCenter>(input, n);
    }
    // A global MIDI trigger row: type 5000 + command, the note as its extra string.
    Gesture* midiRow(const QString& label, int command, int note, qint64 action = 1)
    {
        // Note-on rows get 5000 + 159 = 5159 and note-off rows 5000 + 143 = 5143, so a message of
        // one kind does not find the other's rows.
        Gesture* g = row(label, global(), PVLMidiCenter::kMidiTypeBase + command, action);
        g->setIsTouchpad(14);
        // Stored as text because the lookup passes the note as a string.
        g->setGestureConfig(QString::number(note));
        g->setUniqueIdentifier(label);
        return g;
    }
    // Enters at the point where raw bytes are received, so parsing is covered as well.
    void send(const pvl::MidiSource& source, const QByteArray& b) { center->receiveBytes(source, b); }
    // The rows run (and scripts called), each as "<seconds since start> <label>".
    QStringList fired() const
    {
        QStringList out;
        for (int i = 0; i < journal.lines.size(); ++i) {
            QString line = journal.lines[i];
            if (line.startsWith("action "))
                line = line.section(' ', 2, 2);
            // Times are relative to start and rounded to two decimals, which lets the expected
            // lists name exact strings.
            out << QStringLiteral("%1 %2").arg(journal.times[i] - start, 0, 'f', 2).arg(line);
        }
        return out;
    }

    std::unique_ptr<PVLMidiCenter> center;
    double start = 0;
};

// One replayed message: when (seconds from the start), from which source, which bytes.
struct Step
{
    // Steps must be listed in ascending time, because the replay moves the clock forward by the
    // difference to the next one.
    double at;
    pvl::MidiSource source;
    QByteArray bytes;
};

struct Case
{
    const char* name;
    std::function<void(MidiTriggersTest::Rows&)> configure;
    std::vector<Step> steps;
    // Compared with fired() as a whole, so an extra, missing or reordered run fails the case.
    QStringList expected;
};

TEST_F(MidiTriggersTest, ReplayedMessagesRunTheExpectedRows)
{
    const std::vector<Case> cases = {
        {"note on 60 on any channel finds the rows with note 60",
         [](MidiTriggersTest::Rows& t) {
             // Found by 0x90 and 0x9A alike: 0x9A is 154, and with the low four bits set it
             // becomes 159.
             t.midi("n60", 159, 60);
             t.midi("n61", 159, 61);
             // Shares note 60 but waits for a note-off, so it must stay silent here.
             t.midi("off60", 143, 60);
         },
         {{0, kKeys, bytes({0x90, 60, 100})}, {1, kKeys, bytes({0x9A, 60, 90})}, {2, kKeys, bytes({0x9F, 61, 1})}},
         {"0.00 n60", "1.00 n60", "2.00 n61"}},
        {"Launch* matches only sources whose name begins with Launch; empty and * match all",
         [](MidiTriggersTest::Rows& t) {
             // The trait's name pattern is compared with the source's name: "Launchpad Mini"
             // passes, while "Keys" sending the same note at 1 s runs nothing.
             t.trait(t.midi("launch", 159, 60))->setBezierName("Launch*");
             t.trait(t.midi("star", 159, 62))->setBezierName("*");
             t.midi("any", 159, 64);
         },
         {{0, kLaunchpad, bytes({0x90, 60, 1})},
          {1, kKeys, bytes({0x90, 60, 1})},
          {2, kKeys, bytes({0x90, 62, 1})},
          {3, kKeys, bytes({0x90, 64, 1})}},
         {"0.00 launch", "2.00 star", "3.00 any"}},
        {"held notes 1 and 3 must be held on the source that sends",
         [](MidiTriggersTest::Rows& t) { t.midi("chord", 159, 64)->setNotes(" 1, 3\n"); },
         {{0, kKeys, bytes({0x90, 1, 80})},
          {0.1, kKeys, bytes({0x90, 64, 80})},
          {0.2, kKeys, bytes({0x90, 3, 80})},
          {1, kKeys, bytes({0x90, 64, 80})},
          {2, kLaunchpad, bytes({0x90, 64, 80})},
          {3, kKeys, bytes({0x80, 3, 0})},
          {4, kKeys, bytes({0x90, 64, 80})}},
         {"1.00 chord"}},
        {"mode 4 with X 5: first value, then drops by more than 5 below the last or highest",
         [](MidiTriggersTest::Rows& t) {
             Gesture* g = t.midi("drop", 191, 7);
             // The keycode field carries the comparison mode and the merge field its X.
             g->setKeycode(4);
             // 97 is 3 below 100 and does nothing; 94 is 6 below and runs. The rise to 120 does
             // not run the row but raises the mark, so 115, exactly 5 lower, is still too little
             // and 114 runs.
             g->setMerge(5);
         },
         {{0, kKeys, bytes({0xB0, 7, 100})},
          {1, kKeys, bytes({0xB0, 7, 97})},
          {2, kKeys, bytes({0xB0, 7, 94})},
          {3, kKeys, bytes({0xB0, 7, 120})},
          {4, kKeys, bytes({0xB0, 7, 115})},
          {5, kKeys, bytes({0xB0, 7, 114})}},
         {"0.00 drop", "2.00 drop", "5.00 drop"}},
        {"modes 1, 3, 5, 7 and 8",
         [](MidiTriggersTest::Rows& t) {
             // Mode 1 runs at 64 but not at 65, and mode 3 the other way round. Mode 5 runs at 50,
             // skips 55 and runs at 61, 11 higher. Mode 7 skips 60, a change of exactly 10, and
             // runs at 39. Mode 8 runs at neither 0 nor 127.
             const std::pair<int, int> modes[] = {{1, 64}, {3, 64}, {5, 10}, {7, 10}, {8, 0}};
             for (auto [mode, x] : modes) {
                 // The mode doubles as the controller number, so each message reaches one of the
                 // five rows.
                 Gesture* g = t.midi(QStringLiteral("m%1").arg(mode), 191, mode);
                 g->setKeycode(mode);
                 g->setMerge(x);
             }
         },
         {{0, kKeys, bytes({0xB0, 1, 64})},
          {1, kKeys, bytes({0xB0, 1, 65})},
          {2, kKeys, bytes({0xB0, 3, 64})},
          {3, kKeys, bytes({0xB0, 3, 65})},
          {4, kKeys, bytes({0xB0, 5, 50})},
          {5, kKeys, bytes({0xB0, 5, 55})},
          {6, kKeys, bytes({0xB0, 5, 61})},
          {7, kKeys, bytes({0xB0, 7, 50})},
          {8, kKeys, bytes({0xB0, 7, 60})},
          {9, kKeys, bytes({0xB0, 7, 39})},
          {10, kKeys, bytes({0xB0, 8, 0})},
          {11, kKeys, bytes({0xB0, 8, 127})}},
         {"0.00 m1", "3.00 m3", "4.00 m5", "6.00 m5", "7.00 m7", "9.00 m7"}},
        {"repeat 0.1 after 0.5 while the note is held, until the note-off",
         [](MidiTriggersTest::Rows& t) {
             Gesture* g = t.midi("rep", 159, 60);
             g->setRepeatRate(0.1);
             // The delay comes before the first interval, so the first repeat is at 0.5 + 0.1 =
             // 0.6 s. The release at 0.85 s comes before the one due at 0.9 s.
             g->setRepeatDelay(0.5);
         },
         {{0, kKeys, bytes({0x90, 60, 100})}, {0.85, kKeys, bytes({0x80, 60, 0})}},
         {"0.00 rep", "0.60 rep", "0.70 rep", "0.80 rep"}},
        {"a note-on with velocity 0 releases the note and runs the note-off row",
         [](MidiTriggersTest::Rows& t) {
             Gesture* g = t.midi("rep", 159, 60);
             g->setRepeatRate(0.1);
             g->setRepeatDelay(0.5);
             // Velocity 0 turns the 0x91 message into a release, so this row runs at 0.75 s and
             // the repeat due at 0.8 s does not happen.
             t.midi("off", 143, 60);
         },
         {{0, kKeys, bytes({0x91, 60, 100})}, {0.75, kKeys, bytes({0x91, 60, 0})}},
         {"0.00 rep", "0.60 rep", "0.70 rep", "0.75 off"}},
        {"a note released before its repeat delay never repeats",
         [](MidiTriggersTest::Rows& t) {
             Gesture* g = t.midi("rep", 159, 60);
             g->setRepeatRate(0.1);
             // The release at 0.2 s falls inside this delay, so the repeat must be cancelled
             // before it has begun.
             g->setRepeatDelay(0.5);
             t.midi("off", 143, 60);
         },
         {{0, kKeys, bytes({0x90, 60, 100})}, {0.2, kKeys, bytes({0x80, 60, 0})}},
         {"0.00 rep", "0.20 off"}},
        {"script handlers get the value; their rows run no action sequence",
         [](MidiTriggersTest::Rows& t) {
             // The launch path field holds the script source. The function called is
             // pvlMIDIValueChanged, also for the second row, whose source defines f.
             t.midi("as", 191, 20, PVLMidiCenter::kRunAppleScriptAsync)->setLaunchPath("on pvlMIDIValueChanged(v)");
             t.midi("js", 191, 21, PVLMidiCenter::kRunJavaScriptAsync)->setLaunchPath("function f(v){}");
         },
         {{0, kKeys, bytes({0xB0, 20, 0})}, {1, kKeys, bytes({0xB0, 20, 127})}, {2, kKeys, bytes({0xB0, 21, 64})}},
         {"0.00 script on pvlMIDIValueChanged(v) pvlMIDIValueChanged(0) js NO",
          "1.00 script on pvlMIDIValueChanged(v) pvlMIDIValueChanged(127) js NO",
          "2.00 script function f(v){} pvlMIDIValueChanged(64) js YES"}},
        {"short and malformed messages are ignored",
         [](MidiTriggersTest::Rows& t) {
             t.midi("n60", 159, 60);
             // Shows that a program change is complete with one data byte: 0xC5 becomes 207 and
             // its note 0 matches. The lone 0xC0 before it must not be read as note 0.
             t.midi("any0", 207, 0);
         },
         {{0, kKeys, bytes({0x90, 60})},
          {1, kKeys, bytes({60, 100})},
          {2, kKeys, bytes({0xF8})},
          {3, kKeys, bytes({0x90, 0x80 | 60, 1})},
          {4, kKeys, bytes({0x90, 60, 0xFF})},
          {5, kKeys, QByteArray()},
          {6, kKeys, bytes({0xC0})},
          {7, kKeys, bytes({0xC5, 0})}},
         {"7.00 any0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows of the previous case must not answer, and the new centre below starts without its
        // held notes or last values.
        freshStore();
        center = makeCenter(nullptr);
        // The virtual clock is not set back between cases, so the zero point moves instead.
        start = clock.now();
        Rows rows{this};
        c.configure(rows);
        for (const Step& s : c.steps) {
            // Computed from the absolute step time, so time spent in earlier steps does not add
            // up.
            advance(start + s.at - clock.now());
            send(s.source, s.bytes);
            processEvents();
        }
        // Leaves room for a repeat that wrongly outlived its note to show up in the journal.
        advance(2);
        EXPECT_EQ(fired(), c.expected);
        EXPECT_FALSE(center->repeatStarted());
    }
}

TEST_F(MidiTriggersTest, LastMessageAndTheViewerLine)
{
    // Opened before the messages are sent, as the test expects both of them in its text.
    center->showMidiViewer();
    ASSERT_NE(center->viewer(), nullptr);
    send(kKeys, bytes({0x93, 60, 100}));
    send(kKeys, bytes({0xD0, 5})); // channel pressure: not supported yet, still listed
    processEvents();
    EXPECT_EQ(center->lastNote(), 5);
    // 0xD0 with its low four bits set is 223. The message has no third byte, and the viewer shows
    // its value as 0.
    EXPECT_EQ(center->lastCommand(), 223);
    EXPECT_EQ(center->lastDeviceName(), "Keys");
    EXPECT_EQ(center->viewer()->text(),
              QString::fromUtf8("Command 159 (Note On) | Note/Control: 60 |\u00a0 Value/Velocity: 100 | "
                                "Device Name: Keys\n\n"
                                "Command 223 (Not Supported Yet) | Note/Control: 5 |\u00a0 Value/Velocity: 0 | "
                                "Device Name: Keys\n\n"));
    center->viewer()->showMIDISettings();
    // The request travels from the viewer through the centre's callback. As the sole entry it also
    // proves that the two messages ran no rows.
    EXPECT_EQ(journal.lines, QStringList{"settings"});
    // The key joins the source's second and third fields and the note with underscores.
    EXPECT_EQ(PVLMidiCenter::noteKey(kKeys, "60"), "Keys_K61_60");
}

TEST_F(MidiTriggersTest, DevicesConnectUnlessSwitchedOffAndMessagesHopToTheMainThread)
{
    pvl::SimMidiInput input;
    center = makeCenter(&input);
    midiRow("n60", 159, 60);
    // Both settings are stored before the sources appear, since the choice is made when a source
    // is connected.
    defaults->setBool("PVLAutoConnectMIDI_Off Device", false);
    defaults->setBool("PVLAutoConnectMIDI_On Device", true);
    input.addSource({"a", "Keys", "K61"});
    input.addSource({"b", "", "Nameless"});
    // Two sources exist before the start and three arrive after it, so both ways of finding a
    // device are covered.
    center->start();
    input.addSource({"c", "Off Device", "X"});
    input.addSource({"d", "On Device", "Y"});
    input.addSource({"e", "Midi Through Port-0", "Midi Through", true});
    // "Keys" connects without any setting. The nameless source, the one switched off and the one
    // flagged as virtual stay out.
    EXPECT_EQ(input.connectedSources(), (QStringList{"a", "d"}));

    // The MIDI layer's own thread delivers; the rows run on the main thread.
    std::thread sender([&] {
        EXPECT_TRUE(input.send("a", bytes({0x90, 60, 1})));
        // A source that was not connected accepts no message.
        EXPECT_FALSE(input.send("c", bytes({0x90, 60, 1})));
    });
    sender.join();
    // The sender has finished, yet nothing has run: the message waits until the main thread
    // processes its events.
    EXPECT_TRUE(journal.lines.isEmpty());
    processEvents();
    EXPECT_EQ(journal.lines.size(), 1);

    defaults->setBool("PVLIncludeVirtualMIDIDevices", true);
    // The same virtual source that was refused above is accepted once the setting is on.
    EXPECT_TRUE(PVLMidiCenter::shouldConnectDevice({"e", "Midi Through Port-0", "Midi Through", true}));
}

TEST(MidiCommandDescriptions, LabelsOfTheCommandTypes)
{
    EXPECT_EQ(PVLMidiCenter::commandDescForCommand(143), "143 (Note Off)");
    EXPECT_EQ(PVLMidiCenter::commandDescForCommand(239), "239 (Pitch Wheel Change)");
    EXPECT_EQ(PVLMidiCenter::commandDescForCommand(223), "223 (Not Supported Yet)");
    // 12 is no command type at all and gets the same label as a known but unsupported one.
    EXPECT_EQ(PVLMidiCenter::commandDescForCommand(12), "12 (Not Supported Yet)");
}

} // namespace
