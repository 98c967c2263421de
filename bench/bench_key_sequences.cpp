/*
 * Times a key sequence recogniser fed one key event per iteration while the virtual clock moves on
 * by a fixed step. The fixture fills an in-memory store with sequences, has the recogniser load
 * them through its environment, and installs its own clock, defaults and notification centre as
 * the process-wide ones until it is destroyed. The benchmark first checks the number of loaded
 * sequences, so that an empty recogniser cannot pass for a fast one.
 */
#include "../tests/input/keyboard/QuietKeyboardEnvironment.h"
#include "PvlBenchMain.h"

#include "input/keyboard/PVLKeySequenceRecognizer.h"
#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"

#include <QTemporaryDir>

namespace {

// Lends the recogniser the fixture's store without owning it; the pointer is null until the
// fixture's constructor sets it.
class SequenceEnvironment : public QuietKeyboardEnvironment
{
public:
    pvl::ObjectContext* store() const override { return storePtr; }
    bool keySequencesUsed() const override { return true; }
    pvl::ObjectContext* storePtr = nullptr;
};

// The recogniser with 200 global sequences of two to five letter keys (each pressed and
// released), typed at 20 keys a second on a virtual clock, so that the buffer holds the
// 40 events of the last two seconds.
struct SequenceBench
{
    SequenceBench()
    {
        qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
        pvl::NotificationCenter::setDefaultCenter(&center);
        pvl::UserDefaults::setStandard(&defaults);
        pvl::setClock(&clock);
        env.storePtr = &store;
        Preset* preset = store.insert<Preset>();
        preset->setActivated(1);
        APP* global = store.insert<APP>();
        global->setBundleIdentifier(QStringLiteral("PV.G"));
        global->addBelongsToPresetsObject(preset);
        for (int i = 0; i < 200; ++i) {
            Gesture* g = store.insert<Gesture>();
            g->setGestureType(624);
            g->setIsTouchpad(9);
            g->setAction(1);
            g->setIsEnabled(true);
            g->addGesturesObject(global);
            g->setBelongsToPreset(preset);
            auto* ks = store.insert<KeySequence>();
            // Lengths run 2, 3, 4, 5 in turn, 50 sequences of each. The key count is twice that,
            // as a press and a release count separately.
            const int length = 2 + i % 4;
            ks->setKeyCount(2 * length);
            ks->setBetweenTime(0.5);
            for (int k = 0; k < length; ++k) {
                // The first two keys make every sequence a different one.
                const int code = k == 0 ? i % 40 : k == 1 ? 40 + i / 40 : (i * 7 + k * 3) % 40;
                // Every press and release is stored as two separate Key rows, one in the mixed
                // list and one in the list for its direction. Only presses are marked as
                // order-relevant. Sequence 87 has the codes 7, 42, 15, 18, 21 and so gets 20 rows.
                for (bool down : {true, false}) {
                    Key* key = store.insert<Key>();
                    key->setCode(code);
                    key->setDown(down);
                    key->setRequired(true);
                    key->setOrderRelevant(down);
                    ks->addMixedKeysObject(key);
                    Key* listed = store.insert<Key>();
                    listed->setCode(code);
                    listed->setDown(down);
                    listed->setRequired(true);
                    listed->setOrderRelevant(down);
                    if (down)
                        ks->addDownKeysObject(listed);
                    else
                        ks->addUpKeysObject(listed);
                }
            }
            g->setKeySequence(ks);
        }
        // Comes last, when the store pointer is set and all rows are linked.
        recognizer.updateAll();
    }
    // The body runs before the members are destroyed, so the globals are cleared while the objects
    // they point at still exist.
    ~SequenceBench()
    {
        pvl::setClock(nullptr);
        pvl::UserDefaults::setStandard(nullptr);
        pvl::NotificationCenter::setDefaultCenter(nullptr);
    }

    QTemporaryDir home;
    pvl::NotificationCenter center;
    pvl::UserDefaults defaults;
    pvl::VirtualClock clock;
    pvl::ObjectContext store{PivolanDataModel::model(), nullptr};
    SequenceEnvironment env;
    // Declared after the environment it is built from, so it is constructed later and destroyed
    // earlier.
    PVLKeySequenceRecognizer recognizer{env};
};

} // namespace

// One typed key (press or release, codes cycling over 50 keys) into the recogniser with
// 200 sequences loaded, through the matching pass and the pruning.
static void BM_AddKeyWith200Sequences(benchmark::State& state)
{
    SequenceBench b;
    if (b.recognizer.globalSequences().size() != 200)
        state.SkipWithError("the sequences did not load");
    std::vector<pvl::TapEvent> events;
    for (int code = 0; code < 50; ++code)
        for (auto type : {pvl::TapEventType::KeyDown, pvl::TapEventType::KeyUp}) {
            pvl::TapEvent e(type);
            // 13 and 50 share no factor, so the codes 0 to 49 each come once, in the order 0, 13,
            // 26, 39, 2 and so on. Code 41 directly follows 28, which are the two keys of sequence
            // 68; 45 to 49 occur in no sequence.
            e.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, (code * 13) % 50);
            events.push_back(e);
        }
    std::size_t i = 0;
    for (auto _ : state) {
        // The step is a tenth of the 0.5 set as each sequence's between time. The clock keeps
        // rising when the 100 events start over, so the recogniser sees one unbroken run of
        // typing.
        b.clock.setNow(b.clock.now() + 0.05);
        b.recognizer.addKey(events[i++ % events.size()]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddKeyWith200Sequences)->Repetitions(10)->ReportAggregatesOnly(true);

PVL_QT_BENCHMARK_MAIN();
