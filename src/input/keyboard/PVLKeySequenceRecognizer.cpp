/*
 * Matches typed keys against recorded key sequences and runs the action of one that fits. Loading
 * copies store rows into immutable shared sequences, app rows before global ones, and their order
 * in m_sequences decides which match wins. addKey appends events to m_buffer; recognize then lines
 * up each sequence's down keys backwards from the newest event and checks releases and timing.
 * triggerSequence remembers the sequence for a retrigger, empties the buffer and looks the trigger
 * up by its id before running it.
 */
#include "input/keyboard/PVLKeySequenceRecognizer.h"

#include "app/PVLLog.h"
#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardPredicates.h"
#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/events/EventFlags.h"
#include "platform/events/KeyState.h"
#include "platform/events/KeyTranslator.h"
#include "platform/events/ModifierKeys.h"
#include "platform/store/ObjectContext.h"

#include <algorithm>
#include <exception>

namespace {

const QString kTag = QStringLiteral("keyseq");
constexpr qint64 kDeleteKey = 51;

// Whether the key is held now, judged from the hardware.
bool keyHeldNow(qint64 keyCode)
{
    if (const auto held = pvl::modifierKeyHeldInFlags(keyCode, pvl::keyState().modifierFlags()))
        return *held;
    return pvl::keyState().isKeyDown(int(keyCode));
}

std::vector<PVLKeySequenceRecognizer::SequenceKey> keysOf(const QList<Key*>& keys)
{
    std::vector<PVLKeySequenceRecognizer::SequenceKey> out;
    out.reserve(size_t(keys.size()));
    for (const Key* k : keys) {
        PVLKeySequenceRecognizer::SequenceKey s;
        // Sequences come from imported presets too: a code that is no key matches none.
        s.code = k->codeNumber().value_or(-1);
        s.down = k->down();
        s.required = k->required();
        s.orderRelevant = k->orderRelevant();
        out.push_back(s);
    }
    return out;
}

} // namespace

PVLKeySequenceRecognizer::PVLKeySequenceRecognizer(PVLKeyboardEnvironment& environment) : m_env(environment) { }

// ---- loading ---------------------------------------------------------------------------------

PVLKeySequenceRecognizer::SequencePtr PVLKeySequenceRecognizer::sequenceFromRow(const Gesture& row)
{
    const KeySequence* ks = row.keySequence();
    if (!ks)
        return nullptr;
    auto s = std::make_shared<Sequence>();
    s->keyCount = ks->keyCount();
    // The times are kept in single precision.
    s->beforeTime = double(float(ks->beforeTime()));
    s->betweenTime = double(float(ks->betweenTime()));
    s->downKeys = keysOf(ks->downKeys());
    s->upKeys = keysOf(ks->upKeys());
    s->allowRetrigger = ks->allowRetrigger();
    s->deleteAfterwards = ks->deleteAfterwards();
    s->undoAfterwards = ks->undoAfterwards();
    s->keyboardScope = ks->keyboardScope();
    s->keyboardType = ks->keyboardType();
    s->gesture = row.objectID();
    s->comparison = ks->toString();
    return s;
}

// Appends without clearing, so the order of calls is the order of matching: a short app sequence
// loaded first is tried before a longer global one. With skipEqual, a row is dropped when its
// comparison text equals that of a sequence already in the list, including one added earlier in
// the same call.
void PVLKeySequenceRecognizer::loadRows(QList<Gesture*> rows, bool skipEqual)
{
    // Longest first; equal lengths keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const Gesture* a, const Gesture* b) {
        const qint64 ca = a->keySequence() ? a->keySequence()->keyCount() : 0;
        const qint64 cb = b->keySequence() ? b->keySequence()->keyCount() : 0;
        return ca > cb;
    });
    for (const Gesture* row : rows) {
        if (!row->isEnabled() || row->action() == 0)
            continue;
        SequencePtr s = sequenceFromRow(*row);
        if (!s || s->keyCount <= 0)
            continue;
        if (skipEqual && std::any_of(m_sequences.begin(), m_sequences.end(), [&s](const SequencePtr& o) {
                return o->comparison == s->comparison;
            }))
            continue;
        m_sequences.push_back(std::move(s));
    }
}

// Leaves the present list untouched while key sequences are not in use. Otherwise the app rows
// must load first: the global load drops sequences equal to those already there, then reports
// through m_activate whether the whole list has entries.
void PVLKeySequenceRecognizer::updateAll()
{
    if (!m_env.keySequencesUsed())
        return;
    m_sequences.clear();
    updateAppSpecificKeysequences();
    updateGlobalKeysequences();
}

void PVLKeySequenceRecognizer::updateAppSpecificKeysequences()
{
    pvl::MainThread::runSync([this] {
        const QString front = m_env.frontmostApp();
        if (m_env.pvlDisabled() || front.isEmpty())
            return;
        // Rows matched by the process name count only in active presets, as every
        // other owner does.
        pvl::Predicate owners = PVLKeyboardPredicates::appRegistrationOwners(front, m_env.frontmostAppName());
        const QStringList groups = m_env.trueActivationGroups();
        if (!groups.isEmpty())
            owners =
                pvl::Predicate::orPredicate({owners, PVLKeyboardPredicates::activationGroupRegistrationOwners(groups)});
        loadRows(
            PVLKeyboardPredicates::fetch(
                m_env.store(), pvl::Predicate::andPredicate({owners, PVLKeyboardPredicates::appKeySequenceRowsBase()})),
            false);
    });
}

void PVLKeySequenceRecognizer::updateGlobalKeysequences()
{
    pvl::MainThread::runSync([this] {
        if (!m_env.pvlDisabled())
            loadRows(PVLKeyboardPredicates::fetch(m_env.store(), PVLKeyboardPredicates::globalKeySequenceRows()), true);
        if (m_activate)
            m_activate(!m_sequences.empty());
    });
}

// ---- events -----------------------------------------------------------------------------------

void PVLKeySequenceRecognizer::addKey(const pvl::TapEvent& event)
{
    // A standard exception thrown while matching, or by the action of a fired sequence, is logged
    // here and does not reach the caller.
    try {
        addKeyUnguarded(event);
    } catch (const std::exception& e) {
        PVLLog(kTag, "exception %1", QString::fromUtf8(e.what()));
    }
}

void PVLKeySequenceRecognizer::addKeyUnguarded(const pvl::TapEvent& event)
{
    const pvl::TapEventType type = event.type();
    if ((type == pvl::TapEventType::KeyDown || type == pvl::TapEventType::KeyUp) &&
        event.integerValueField(pvl::TapEventField::KeyboardEventAutorepeat) != 0)
        return;
    PVLKey key(event, pvl::clock().now());
    const qint64 lastCode = m_lastDownKey ? m_lastDownKey->code : 0;
    // Example: a sequence with down keys 55 and 8 that allows retriggers has fired, and 55 is
    // still held. Releasing 8 keeps it armed, as the code equals lastCode; pressing 8 again fires
    // the stored owner without buffering the event. Releasing 55 disarms it below.
    if (m_allowRetrigger && key.isKeyDown() && m_lastDownKey && key.keyCode() == lastCode && m_lastDownKeyOwner) {
        const SequencePtr owner = m_lastDownKeyOwner;
        triggerSequence(*owner);
        return;
    }
    if (key.keyCode() != lastCode)
        m_allowRetrigger = false;
    m_buffer.push_back(std::move(key));
    if (m_delegate) {
        m_delegate->addKeyToSequence(m_buffer.back());
        return;
    }
    recognize();
}

// ---- recognition -------------------------------------------------------------------------------

void PVLKeySequenceRecognizer::recognize()
{
    // By index; a firing holds its own sequence, as its actions may reload the list
    // (copying the list for every key would cost more than the matching).
    const auto fire = [this](size_t index) {
        const SequencePtr held = m_sequences[index];
        triggerSequence(*held);
    };
    for (size_t index = 0; index < m_sequences.size(); ++index) {
        const Sequence& s = *m_sequences[index];
        const qsizetype n = qsizetype(m_buffer.size());
        // A firing emptied the buffer: nothing is left to match.
        if (n == 0)
            break;
        if (s.downKeys.empty()) {
            // Without down keys the release test starts at the newest event, so older releases in
            // the buffer do not count. If triggerSequence refuses the keyboard type, the buffer
            // stays filled and the loop tries the later sequences.
            if (!s.upKeys.empty() && recognizeUPKeys(s.upKeys, n, s.keyCount, n - 1))
                fire(index);
            continue;
        }
        const qint64 p = recognizeDownKeys(s.downKeys, n, s.keyCount);
        if (p < 0)
            continue;
        // recognizeUPKeys answers false for an empty list, which here means no condition on
        // releases; hence the second test.
        if (!recognizeUPKeys(s.upKeys, n, s.keyCount, p) && !s.upKeys.empty())
            continue;
        // The pause before the first matched event must last at least beforeTime: with 0.5, an
        // event 0.3 s earlier rules the sequence out. At p = 0 nothing precedes it in the buffer,
        // so nothing is checked.
        if (p > 0 && PVLKey::secondsBetween(m_buffer[size_t(p - 1)], m_buffer[size_t(p)]) < s.beforeTime)
            continue;
        bool inTime = true;
        // Gaps up to the newest event count, releases included: with betweenTime 0.5, events at 0,
        // 0.2 and 0.9 s fail on the 0.7 s gap.
        for (qsizetype i = p + 1; i < n && inTime; ++i)
            inTime = PVLKey::secondsBetween(m_buffer[size_t(i - 1)], m_buffer[size_t(i)]) <= s.betweenTime;
        if (!inTime)
            continue;
        fire(index);
        break;
    }
    clear();
}

// Returns the buffer index of the event matched to the first down key, or a negative number for no
// match. Both lists are read from the end; for an entry marked down, releases are passed over and
// a press of another key ends the attempt. For down keys A, B, a count of 4 and the buffer A down,
// A up, B down, B up, the cursor skips 3, matches B at 2, skips 1 and matches A at 0: the result
// is 0.
qint64 PVLKeySequenceRecognizer::recognizeDownKeys(const std::vector<SequenceKey>& downKeys, qsizetype currentTypeCount,
                                                   qint64 sequenceCount) const
{
    const qint64 m = sequenceCount;
    if (m <= 0 || downKeys.empty() || currentTypeCount == 0)
        return -1;
    qint64 cursor = qint64(currentTypeCount) - 1;
    qint64 handled = 0;
    qint64 first = -2;
    for (auto it = downKeys.rbegin(); it != downKeys.rend(); ++it) {
        if (handled >= m)
            return -2;
        bool matched = false;
        for (qint64 tries = 0; tries < m && !matched; ++tries) {
            if (cursor < 0)
                return -2;
            const PVLKey& entry = m_buffer[size_t(cursor)];
            // An entry not marked down accepts whatever event is at the cursor, press or release,
            // and uses it up.
            if (!it->down || (entry.isKeyDown() && entry.keyCode() == it->code)) {
                first = cursor;
                matched = true;
            } else if (entry.isKeyDown()) {
                return -2;
            }
            --cursor;
        }
        if (!matched)
            return -2;
        ++handled;
    }
    return first;
}

qint64 PVLKeySequenceRecognizer::getNextUpKeyIndexFromTypedPosition(qint64 position, qsizetype typedCount) const
{
    if (position < 0 || position >= typedCount)
        return -1;
    for (qint64 i = position; i < typedCount; ++i)
        if (!m_buffer[size_t(i)].isKeyDown())
            return i;
    return -1;
}

// Tests required entries only. An orderRelevant one must be the next release from the cursor on
// and moves the cursor past it; another may match a later release too and leaves the cursor alone.
// With releases A, B in the buffer, ordered entries A, B match, while B, A fail at the first
// release.
bool PVLKeySequenceRecognizer::recognizeUPKeys(const std::vector<SequenceKey>& upKeys, qsizetype currentTypeCount,
                                               qint64 /*sequenceCount*/, qint64 startPosition) const
{
    if (upKeys.empty())
        return false;
    qint64 cursor = startPosition;
    for (const SequenceKey& k : upKeys) {
        if (!k.required)
            continue;
        if (k.orderRelevant) {
            const qint64 i = getNextUpKeyIndexFromTypedPosition(cursor, currentTypeCount);
            if (i < 0 || m_buffer[size_t(i)].keyCode() != k.code)
                return false;
            cursor = i + 1;
            continue;
        }
        bool found = false;
        for (qint64 i = getNextUpKeyIndexFromTypedPosition(cursor, currentTypeCount); i >= 0 && !found;
             i = getNextUpKeyIndexFromTypedPosition(i + 1, currentTypeCount))
            found = m_buffer[size_t(i)].keyCode() == k.code;
        if (!found)
            return false;
    }
    return true;
}

// ---- firing ---------------------------------------------------------------------------------------

bool PVLKeySequenceRecognizer::triggerSequence(const Sequence& s)
{
    const qint64 lastKeyboardType = m_lastUsedKeyboardType ? m_lastUsedKeyboardType() : 0;
    // Tested before any state changes, so a refused sequence leaves the buffer and the retrigger
    // as they were.
    if (s.keyboardScope > 0 && lastKeyboardType != s.keyboardType)
        return false;
    // Kept beyond a reload of the list: a retrigger fires this very sequence.
    SequencePtr owner;
    for (const SequencePtr& sp : m_sequences)
        if (sp.get() == &s)
            owner = sp;
    if (!owner)
        owner = std::make_shared<Sequence>(s);
    m_lastDownKey = s.downKeys.empty() ? std::nullopt : std::optional<SequenceKey>(s.downKeys.back());
    m_lastDownKeyOwner = owner;
    m_allowRetrigger = s.allowRetrigger;
    // The retrigger stays armed only while the sequence's first key is held.
    if (m_allowRetrigger && !s.downKeys.empty())
        m_allowRetrigger = keyHeldNow(s.downKeys.front().code);

    // An imported preset cannot make the program post Delete keys without end.
    const qint64 deletes = std::clamp<qint64>(s.deleteAfterwards, 0, kMaxDeleteAfterwards);
    for (qint64 i = 0; i < deletes; ++i)
        m_env.performShortcutForBinding(QString::number(kDeleteKey), false, true);
    if (s.undoAfterwards)
        m_env.performShortcutForBinding(QStringLiteral("55,%1").arg(m_env.keyCodeForCharacter(QStringLiteral("z"))),
                                        false, false);
    // Must come before the action, which may reload the list: the empty buffer is what stops the
    // loop in recognize after a sequence without down keys has fired.
    m_buffer.clear();

    pvl::ObjectContext* store = m_env.store();
    // The row is looked up at each firing, as a loaded sequence holds only its id. Without a row
    // the result is still true, since the sequence has already used up the buffer.
    auto* row = store ? dynamic_cast<Gesture*>(store->objectWithID(s.gesture)) : nullptr;
    if (!row) {
        PVLLog(kTag, "a key sequence fired whose trigger is gone");
        return true;
    }
    PVLLog(kTag, "key sequence fired");
    m_env.performActionForGesture(row);
    return true;
}

void PVLKeySequenceRecognizer::clear()
{
    // recognize calls this after matching, so an event that has grown too old since the last pass
    // still takes part in the next one.
    const double oldest = pvl::clock().now() - kBufferSeconds;
    std::erase_if(m_buffer, [oldest](const PVLKey& k) { return k.timestamp < oldest; });
}

QString PVLKeySequenceRecognizer::buildStringFromKeySequence() const
{
    QStringList parts;
    for (const PVLKey& k : m_buffer)
        parts << pvl::keyTranslator().charactersForKey(k.keyCode(), 0);
    return parts.join(QLatin1Char('_'));
}
