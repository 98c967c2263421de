#pragma once

#include "input/keyboard/PVLKey.h"
#include "platform/store/ManagedObject.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Gesture;
class KeySequence;
class PVLKeyboardEnvironment;

// The recorder of key sequences, while it records: it gets every typed key and nothing
// is recognised meanwhile.
class PVLKeySequenceRecognizerDelegate
{
public:
    virtual ~PVLKeySequenceRecognizerDelegate() = default;
    virtual void addKeyToSequence(const PVLKey& key) = 0;
};

// Recognises key-sequence triggers: keeps the key events of the last two seconds, tests
// them after every event against the sequences of the frontmost app (longest first) and
// then the global ones, and runs the first sequence that matches, optionally deleting the
// typed characters or undoing first. A sequence may fire again when its last key is
// pressed again while its first key is still held. Main thread only.
class PVLKeySequenceRecognizer
{
public:
    // The buffer keeps events this long after each pass.
    static constexpr double kBufferSeconds = 2.0;
    // At most this many Delete keys are posted for one firing.
    static constexpr qint64 kMaxDeleteAfterwards = 100;
    static constexpr qint64 kKeySequenceType = 624;

    // One recorded key of a sequence, copied from the store when the list is loaded.
    struct SequenceKey
    {
        qint64 code = -1;
        bool down = false;
        bool required = false;
        bool orderRelevant = false;
    };
    // One loaded sequence: the fields of the KeySequence row and its trigger.
    struct Sequence
    {
        qint64 keyCount = 0;
        double beforeTime = 0;
        double betweenTime = 0;
        std::vector<SequenceKey> downKeys;
        std::vector<SequenceKey> upKeys;
        bool allowRetrigger = false;
        qint64 deleteAfterwards = 0;
        bool undoAfterwards = false;
        qint64 keyboardScope = 0;
        qint64 keyboardType = 0;
        pvl::ObjectID gesture = 0;
        // The comparison form that tells equal sequences apart.
        QString comparison;
    };
    using SequencePtr = std::shared_ptr<const Sequence>;

    explicit PVLKeySequenceRecognizer(PVLKeyboardEnvironment& environment);

    // The keyboard tap's part: the type of the last keyboard used, and switching its key
    // feed on and off as sequences are loaded.
    void setLastUsedKeyboardType(std::function<qint64()> source) { m_lastUsedKeyboardType = std::move(source); }
    void setKeySequencesSwitch(std::function<void(bool)> activate) { m_activate = std::move(activate); }

    // Buffers one key-down, key-up or modifier change and, outside recording, recognises.
    void addKey(const pvl::TapEvent& event);
    void updateAll();
    void updateAppSpecificKeysequences();
    void updateGlobalKeysequences();
    void recognize();
    qint64 recognizeDownKeys(const std::vector<SequenceKey>& downKeys, qsizetype currentTypeCount,
                             qint64 sequenceCount) const;
    bool recognizeUPKeys(const std::vector<SequenceKey>& upKeys, qsizetype currentTypeCount, qint64 sequenceCount,
                         qint64 startPosition) const;
    qint64 getNextUpKeyIndexFromTypedPosition(qint64 position, qsizetype typedCount) const;
    // Fires the sequence; false when it is limited to another keyboard type.
    bool triggerSequence(const Sequence& sequence);
    void clear();
    // The characters of the buffered events, joined by "_".
    QString buildStringFromKeySequence() const;

    PVLKeySequenceRecognizerDelegate* delegate() const { return m_delegate; }
    void setDelegate(PVLKeySequenceRecognizerDelegate* delegate) { m_delegate = delegate; }
    const std::vector<PVLKey>& currentKeySequence() const { return m_buffer; }
    const std::vector<SequencePtr>& globalSequences() const { return m_sequences; }
    std::optional<SequenceKey> lastDownKey() const { return m_lastDownKey; }
    bool allowRetrigger() const { return m_allowRetrigger; }
    void setAllowRetrigger(bool allow) { m_allowRetrigger = allow; }

    // A sequence as the recogniser copies it from its row; none for a row without one.
    static SequencePtr sequenceFromRow(const Gesture& row);

private:
    void loadRows(QList<Gesture*> rows, bool skipEqual);
    void addKeyUnguarded(const pvl::TapEvent& event);

    PVLKeyboardEnvironment& m_env;
    std::function<qint64()> m_lastUsedKeyboardType;
    std::function<void(bool)> m_activate;
    PVLKeySequenceRecognizerDelegate* m_delegate = nullptr;
    std::vector<PVLKey> m_buffer;
    std::vector<SequencePtr> m_sequences;
    std::optional<SequenceKey> m_lastDownKey;
    SequencePtr m_lastDownKeyOwner;
    bool m_allowRetrigger = false;
};
