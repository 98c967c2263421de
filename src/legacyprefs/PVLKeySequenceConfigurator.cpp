/*
 * Records typed keys into a list and turns that list into a stored key sequence on save. Loading
 * switches recording on, makes the sheet the recogniser's delegate and replays the row's stored
 * keys through the same method that later takes live ones. A short timer polls until the keyboard
 * tap listens, so that the prompt can change. The program-wide recording flag follows the window's
 * focus as well as the start and stop button. Both the end of the sheet and its destruction give
 * back the delegate and that flag.
 */
#include "legacyprefs/PVLKeySequenceConfigurator.h"

#include "app/PivolanAppDelegate.h"
#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventFlags.h"
#include "platform/store/ObjectContext.h"
#include "preferences/forms/PVLFormButton.h"

#include <QSet>

namespace {

const QString kAfterKey = QStringLiteral("\u2219");
const QString kStartTitle = QStringLiteral("\u25B6 Start Recording");
const QString kStopTitle = QStringLiteral("\u25AA\uFE0FStop Recording");
// How often the sheet looks whether the keyboard tap is up yet.
constexpr double kKeyboardWatchSeconds = 0.05;

bool isArrowKey(quint16 code)
{
    // The four arrow keys have adjacent codes, so one range test covers them. They type no
    // character and must stay out of the count of characters to delete.
    return code >= 123 && code <= 126;
}

bool isModifierChange(const PVLKey& key)
{
    // Modifiers report a change of flags instead of a press or release event, so their direction
    // has to come from isModifierDown.
    return key.keyEvent().type() == pvl::TapEventType::FlagsChanged;
}

} // namespace

PVLKeySequenceConfigurator::PVLKeySequenceConfigurator(PVLKeyboardInput* input) : m_input(input) { }

PVLKeySequenceConfigurator::~PVLKeySequenceConfigurator()
{
    // A sheet that goes without save or cancel still leaves the recogniser, and the
    // program must not keep swallowing keys for it.
    leaveRecogniser();
    m_keyboardWatch.cancel();
}

PVLKeyboardInput* PVLKeySequenceConfigurator::input() const
{
    // Looked up on each call instead of being fixed at construction; callers test the result for
    // null.
    return m_input ? m_input : PVLKeyboardInput::shared();
}

void PVLKeySequenceConfigurator::setRecordingFlag(bool on)
{
    // Noted even without an application delegate, so that leaveRecogniser knows whether there is a
    // flag to take back.
    m_recordingFlagSet = on;
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->setCurrentlyRecordingKeySequence(on);
}

void PVLKeySequenceConfigurator::leaveRecogniser()
{
    if (m_delegateSet) {
        // The delegate is cleared only while it is still this sheet. Another sheet may have
        // registered itself since, and clearing blindly would cut it off.
        if (PVLKeyboardInput* in = input(); in && in->recognizer.delegate() == this)
            in->recognizer.setDelegate(nullptr);
        m_delegateSet = false;
    }
    // Both guards make a second call harmless: the destructor runs this again after sheetDidEnd,
    // and by then another sheet may have set the flag for itself.
    if (m_recordingFlagSet) {
        m_recordingFlagSet = false;
        setRecordingFlag(false);
    }
}

bool PVLKeySequenceConfigurator::keyboardTaken() const
{
    const PVLKeyboardInput* in = input();
    return m_recording && in && in->handler.tapListening();
}

void PVLKeySequenceConfigurator::watchForKeyboard()
{
    // Loading, starting and gaining focus can each call this, so the old timer goes first and at
    // most one watch runs.
    m_keyboardWatch.cancel();
    if (!m_recording || !input() || keyboardTaken())
        return;
    // Each call schedules one look, 0.05 s ahead, which either reports the change and ends the
    // watch or schedules the next. Stopping the recording also ends it, since the next call then
    // returns early.
    m_keyboardWatch = pvl::clock().callAfter(kKeyboardWatchSeconds, [this] {
        if (keyboardTaken())
            changed();
        else
            watchForKeyboard();
    });
}

QString PVLKeySequenceConfigurator::keyName(quint16 keyCode)
{
    return PVLKeyCodeTransformer::displayString(QStringLiteral("%1:").arg(keyCode)).value_or(QString());
}

PVLSheetDescription PVLKeySequenceConfigurator::description() const
{
    using K = PVLSheetField::Kind;
    using pvl::localizedString;
    PVLSheetDescription d;
    d.title = localizedString("Record Key Sequence");
    PVLSheetField table{K::SelectionTable, kTableView, {}, {}};
    // The second value of each pair is the column id that tableValue compares against, so the two
    // places must change together.
    table.choices = {{localizedString("Order"), QStringLiteral("order")},
                     {localizedString("Required"), QStringLiteral("required")},
                     {localizedString("Key Code"), QStringLiteral("keyCode")},
                     {localizedString("Key"), QStringLiteral("character")},
                     {localizedString("State"), QStringLiteral("keyState")}};
    PVLSheetField before{K::Slider, kTimeBeforeSlider, {}, {}};
    before.maximum = 2;
    PVLSheetField between{K::Slider, kTimeBetweenSlider, {}, {}};
    between.maximum = 2;
    PVLSheetField after{K::Slider, kTimeAfterSlider, {}, {}};
    after.maximum = 2;
    // The button starts with the stop title because loading begins recording at once; later titles
    // come from fieldValue.
    d.fields = {
        {K::Button, kStartStopButton, kStopTitle, {}},
        {K::Text, kKeySequenceTextField, {}, {}},
        table,
        {K::Button, kMarkRequired, localizedString("Toggle Required"), {}},
        {K::Button, kMarkOrderRelevant, localizedString("Toggle Order Relevant"), {}},
        {K::Button, kClearButton, localizedString("Clear"), {}},
        {K::Separator, {}, {}, {}},
        {K::Title, {}, localizedString("Max. pause before the first key (seconds):"), {}},
        before,
        {K::Title, {}, localizedString("Max. pause between keys (seconds):"), {}},
        between,
        {K::Title, {}, localizedString("Wait after the last key (seconds):"), {}},
        after,
        {K::Checkbox, kAllowRetriggerCheckbox, localizedString("Allow retrigger while holding the first key"), {}},
        {K::Checkbox, kUndoCheckbox, localizedString("Undo typed text afterwards"), {}},
        {K::Checkbox, kDeleteTypedCheckbox, localizedString("Delete typed characters afterwards:"), {}},
        {K::TextField, kDeleteTypedTextfield, {}, {}},
        {K::Checkbox, kKeyboardScope, localizedString("Only on the keyboard type used for recording"), {}},
    };
    return d;
}

void PVLKeySequenceConfigurator::loadFromRow(Gesture* row)
{
    m_gesture = row;
    windowDidLoad();
}

void PVLKeySequenceConfigurator::windowDidLoad()
{
    setRecordingFlag(true);
    // Must be set before the replay below, as addKeyToSequence drops keys while this is false, and
    // before watchForKeyboard, which would return without scheduling anything.
    m_recording = true;
    m_startStopTitle = kStopTitle;
    if (PVLKeyboardInput* in = input()) {
        in->recognizer.setDelegate(this);
        m_delegateSet = true;
    }
    m_keys.clear();
    watchForKeyboard();
    const KeySequence* stored = m_gesture ? m_gesture->keySequence() : nullptr;
    if (stored) {
        for (const Key* k : stored->mixedKeys()) {
            const bool down = k->down();
            // A stored key is replayed as a made-up event holding its direction and key code, so
            // that it can pass through the same list as a recorded one.
            pvl::TapEvent event(down ? pvl::TapEventType::KeyDown : pvl::TapEventType::KeyUp);
            event.setIntegerValueField(pvl::TapEventField::KeyboardEventKeycode, k->code());
            PVLKey key(event, 0);
            // Presses are forced to be required and order relevant whatever was stored; only a
            // release keeps its stored flags. A release saved as optional thus comes back
            // optional.
            key.required = down || k->required();
            key.orderRelevant = down || k->orderRelevant();
            // Passing true keeps the flags just set and leaves the delete count alone; the number
            // to delete is read from the stored sequence further down.
            addKeyToSequence(key, true, k->character());
        }
        allowRetrigger = stored->allowRetrigger();
        // The validity test tells an attribute that was never set from a stored 0: the first
        // leaves the member as it is, the second is taken over.
        if (stored->valueForKey(QStringLiteral("beforeTime")).isValid())
            beforeTime = stored->beforeTime();
        betweenTime =
            stored->valueForKey(QStringLiteral("betweenTime")).isValid() ? stored->betweenTime() : kDefaultBetweenTime;
        if (stored->valueForKey(QStringLiteral("undoAfterwards")).isValid())
            undoAfterwards = stored->undoAfterwards();
        if (stored->valueForKey(QStringLiteral("deleteAfterwards")).isValid()) {
            // A stored 3 ticks the box and shows "3"; a stored 0 unticks it and shows "0".
            deleteTyped = stored->deleteAfterwards() != 0;
            deleteTypedText = QString::number(stored->deleteAfterwards());
        }
    }
}

void PVLKeySequenceConfigurator::addKeyToSequence(const PVLKey& key)
{
    // A live key: its flags are set by the rules for recording and its characters are counted. A
    // modifier types nothing and so passes an empty text.
    addKeyToSequence(key, false, isModifierChange(key) ? QString() : key.stringRepresentation());
}

void PVLKeySequenceConfigurator::addKeyToSequence(const PVLKey& incoming, bool ignoreRequired, const QString& character)
{
    // Taken before the recording check, so a key that is then dropped still updates the keyboard
    // type that save writes.
    if (PVLKeyboardInput* in = input())
        m_usedKeyboardType = in->handler.lastUsedKeyboardType();
    if (!m_recording)
        return;
    Entry entry{incoming, character};
    PVLKey& key = entry.key;
    if (!ignoreRequired) {
        // A live press always matters for the order; a release keeps the value it arrived with.
        // Both start out as required.
        if (key.isKeyDown())
            key.orderRelevant = true;
        key.required = true;
        if (key.keyEvent().type() == pvl::TapEventType::KeyDown) {
            const quint64 flags = key.keyEvent().flags();
            // Command and Control combinations and arrows leave no text behind, so they add
            // nothing to the number to delete.
            if (!(flags & pvl::EventFlags::kCommand) && !(flags & pvl::EventFlags::kControl) &&
                !isArrowKey(key.keyCode())) {
                // size() counts UTF-16 units: a plain letter adds 1, an emoji outside the basic
                // plane adds 2.
                m_numberToDelete += character.size();
                // The box ticks itself when the count reaches 1. Typing "h" then "i" ticks it at
                // the first letter; at the second the count is 2, so a box the user has unticked
                // in between stays unticked.
                if (m_numberToDelete == 1 && !deleteTyped)
                    deleteTyped = true;
            }
            showNumberToDelete();
        }
    }
    // Only presses enter the text. Pressing and releasing two keys gives two names, each followed
    // by the separator, but four table rows.
    if (key.isKeyDown())
        m_sequenceText += keyName(key.keyCode()) + kAfterKey;
    m_keys.append(entry);
    changed();
}

void PVLKeySequenceConfigurator::startStopRecording()
{
    // Stopping keeps the recorded keys and the delegate. Keys may still arrive, but
    // addKeyToSequence drops them; starting again appends to the same list.
    if (m_recording) {
        m_recording = false;
        setRecordingFlag(false);
        m_startStopTitle = kStartTitle;
    } else {
        setRecordingFlag(true);
        m_recording = true;
        m_startStopTitle = kStopTitle;
        watchForKeyboard();
    }
}

void PVLKeySequenceConfigurator::clearSequence()
{
    m_numberToDelete = 0;
    showNumberToDelete();
    m_sequenceText.clear();
    m_keys.clear();
    // The old index would point into a list that is now empty.
    m_selectedRow = -1;
}

bool PVLKeySequenceConfigurator::countsTowardsDelete(const Entry& entry)
{
    return !isModifierChange(entry.key) && entry.key.isKeyDown() && !isArrowKey(entry.key.keyCode());
}

void PVLKeySequenceConfigurator::toggleDeleteTypedCharacters()
{
    // Recounts from the recorded keys, for ticking and unticking alike, so a number typed by hand
    // is overwritten. With a letter pressed and released and then an arrow pressed, the result is
    // 1.
    m_numberToDelete = 0;
    for (const Entry& entry : std::as_const(m_keys))
        if (countsTowardsDelete(entry))
            m_numberToDelete += entry.characters.size();
    showNumberToDelete();
}

void PVLKeySequenceConfigurator::markRequired()
{
    toggleSelected(&PVLKey::required, pvl::localizedString("Currently only key-up events can be optional"));
}

void PVLKeySequenceConfigurator::markOrderRelevant()
{
    toggleSelected(&PVLKey::orderRelevant, pvl::localizedString("Currently only key-up events can not be orderd"));
}

// One routine serves both flags through a pointer to member; the caller supplies the matching
// alert text.
void PVLKeySequenceConfigurator::toggleSelected(bool PVLKey::*flag, const QString& onlyUp)
{
    // The row comes from the form and may be -1 or past the end of the list.
    if (m_selectedRow < 0 || m_selectedRow >= m_keys.size())
        return;
    PVLKey& key = m_keys[m_selectedRow].key;
    // Presses stay required and order relevant, the same rule that loading enforces.
    if (key.isKeyDown()) {
        pvl::desktop().runModalAlert({pvl::localizedString("Only Up"),
                                      onlyUp,
                                      {pvl::localizedString("OK")},
                                      false,
                                      pvl::AlertStyle::Informational});
        return;
    }
    key.*flag = !(key.*flag);
}

void PVLKeySequenceConfigurator::sheetDidEnd(int)
{
    // Runs for every end code, so save and cancel release the keyboard alike.
    leaveRecogniser();
}

void PVLKeySequenceConfigurator::saveIntoRow(Gesture* row) const
{
    // New objects can only be created in the row's own context; without a row or a context nothing
    // is written, the defaults included.
    pvl::ObjectContext* context = row ? row->managedObjectContext() : nullptr;
    if (!context)
        return;
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    defaults.setBool(QStringLiteral("PVLKeySequencesUsedBefore"), true);
    defaults.setInteger(QStringLiteral("PVLSelectedKeyboardTabIndex"), 1);

    auto* sequence = context->insert<KeySequence>();
    sequence->setBeforeTime(beforeTime);
    sequence->setBetweenTime(betweenTime);
    sequence->setAfterTime(afterTime);
    sequence->setAllowRetrigger(allowRetrigger);
    sequence->setUndoAfterwards(undoAfterwards);
    sequence->setKeyboardType(m_usedKeyboardType);
    sequence->setKeyboardScope(keyboardScope);
    // An unticked box is stored as 0, which loading reads back as unticked. Spaces around the
    // number are dropped, and text that is no number also gives 0.
    sequence->setDeleteAfterwards(deleteTyped ? deleteTypedText.trimmed().toLongLong() : 0);
    QList<Key*> mixed, down, up;
    qint64 required = 0;
    for (const Entry& entry : m_keys) {
        const PVLKey& k = entry.key;
        auto* key = context->insert<Key>();
        // What is stored is the key's display name, not the characters it typed; modifiers get
        // none.
        if (!isModifierChange(k))
            key->setCharacter(keyName(k.keyCode()));
        key->setCode(k.keyCode());
        key->setTime(k.timestamp);
        key->setDown(k.isKeyDown());
        key->setRequired(k.required);
        key->setOrderRelevant(k.orderRelevant);
        // Each Key object goes into the mixed list and also into exactly one of the two direction
        // lists, so the lists share objects.
        mixed << key;
        (k.isKeyDown() ? down : up) << key;
        // A required press followed by an optional release gives 1 required key out of a key count
        // of 2.
        required += k.required ? 1 : 0;
    }
    sequence->setMixedKeys(mixed);
    sequence->setDownKeys(down);
    sequence->setUpKeys(up);
    sequence->setNumberOfRequired(required);
    sequence->setKeyCount(m_keys.size());

    // The sequence replaced goes with its keys: nothing else refers to them, and the
    // store deletes them by itself only with the trigger.
    KeySequence* previous = row->keySequence();
    row->setModifierKeys(-1);
    row->setKeycode(-1);
    // The old sequence had to be fetched before this call, which replaces the row's reference to
    // it.
    row->setKeySequence(sequence);
    if (previous && previous != sequence) {
        // The same key sits in the mixed list and in a direction list; the set keeps it from being
        // deleted twice. Collecting first also means that no list is walked while its keys are
        // being deleted.
        QSet<Key*> keys;
        for (const QList<Key*>& list : {previous->mixedKeys(), previous->downKeys(), previous->upKeys()})
            for (Key* key : list)
                keys.insert(key);
        for (Key* key : std::as_const(keys))
            context->deleteObject(key);
        context->deleteObject(previous);
    }
    // Comes last, so the recogniser updates once the new sequence is in place and the old one is
    // gone.
    if (PVLKeyboardInput* in = input())
        in->recognizer.updateAll();
}

QVariant PVLKeySequenceConfigurator::fieldValue(const QString& id) const
{
    if (id == kKeySequenceTextField) {
        // Before the first key: whether what is typed is taken yet.
        if (!m_sequenceText.isEmpty() || !m_recording)
            return m_sequenceText;
        return keyboardTaken() ? pvl::localizedString("Type the keys of the sequence")
                               : pvl::localizedString("Getting the keyboard\u2026");
    }
    if (id == kStartStopButton)
        return QVariantMap{{PVLFormButton::kDisplay, m_startStopTitle}};
    if (id == kTableView)
        return m_selectedRow;
    if (id == kTimeBeforeSlider)
        return beforeTime;
    if (id == kTimeBetweenSlider)
        return betweenTime;
    if (id == kTimeAfterSlider)
        return afterTime;
    if (id == kAllowRetriggerCheckbox)
        return allowRetrigger;
    if (id == kUndoCheckbox)
        return undoAfterwards;
    if (id == kDeleteTypedCheckbox)
        return deleteTyped;
    if (id == kDeleteTypedTextfield)
        return deleteTypedText;
    if (id == kKeyboardScope)
        return keyboardScope > 0;
    return {};
}

bool PVLKeySequenceConfigurator::isFieldEnabled(const QString& id) const
{
    // The sequence text is dimmed while nothing is recorded.
    return id != kKeySequenceTextField || m_recording;
}

void PVLKeySequenceConfigurator::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kTableView)
        m_selectedRow = value.toInt();
    else if (id == kTimeBeforeSlider)
        beforeTime = value.toDouble();
    else if (id == kTimeBetweenSlider)
        betweenTime = value.toDouble();
    else if (id == kTimeAfterSlider)
        afterTime = value.toDouble();
    else if (id == kAllowRetriggerCheckbox)
        allowRetrigger = value.toBool();
    else if (id == kUndoCheckbox)
        undoAfterwards = value.toBool();
    else if (id == kDeleteTypedCheckbox) {
        // The new state is stored first, then the recount replaces the number shown beside the
        // box.
        deleteTyped = value.toBool();
        toggleDeleteTypedCharacters();
    } else if (id == kDeleteTypedTextfield)
        deleteTypedText = value.toString();
    else if (id == kKeyboardScope)
        keyboardScope = value.toBool() ? 1 : 0;
}

void PVLKeySequenceConfigurator::performAction(const QString& id)
{
    if (id == kStartStopButton)
        startStopRecording();
    else if (id == kClearButton)
        clearSequence();
    else if (id == kMarkRequired)
        markRequired();
    else if (id == kMarkOrderRelevant)
        markOrderRelevant();
}

int PVLKeySequenceConfigurator::tableRowCount(const QString& id) const
{
    return id == kTableView ? int(m_keys.size()) : 0;
}

QVariant PVLKeySequenceConfigurator::tableValue(const QString& id, int row, const QString& column) const
{
    if (id != kTableView || row < 0 || row >= m_keys.size())
        return {};
    const PVLKey& key = m_keys.at(row).key;
    if (column == QLatin1String("order"))
        return key.orderRelevant;
    if (column == QLatin1String("required"))
        return key.required;
    if (column == QLatin1String("keyCode"))
        return QString::number(key.keyCode());
    if (column == QLatin1String("character"))
        return keyName(key.keyCode());
    if (column == QLatin1String("keyState")) {
        // Modifiers are tested first: their event type is never KeyDown, so the test below would
        // label each of them as a key release.
        if (isModifierChange(key))
            return key.isModifierDown() ? QStringLiteral("Modifier Down") : QStringLiteral("Modifier Up");
        return key.keyEvent().type() == pvl::TapEventType::KeyDown ? QStringLiteral("Key Down")
                                                                   : QStringLiteral("Key UP");
    }
    return {};
}

void PVLKeySequenceConfigurator::windowDidBecomeKey()
{
    setRecordingFlag(true);
    if (PVLKeyboardInput* in = input())
        in->handler.activateKeySequences();
    // The tap may not be listening yet, so the watch starts afresh to update the prompt.
    watchForKeyboard();
}

void PVLKeySequenceConfigurator::windowDidResignKey()
{
    // Only the program-wide flag drops; m_recording stays, so recording goes on when the window
    // gets the focus back.
    setRecordingFlag(false);
}
