// The text actions' set-up, the operations they answer, key names and typing.

#include "actions/PVLTextActions.h"

#include "actions/PVLActionTopicRouter.h"
#include "actions/PVLKeyNames.h"
#include "dispatch/PVLEventSource.h"
#include "model/Gesture.h"
#include "platform/events/EventPoster.h"

namespace {

using pvl::SyntheticEvent;
using Type = SyntheticEvent::Type;
using Remote = PVLTextActions::RemoteModifier;

constexpr char16_t kZeroWidthSpace = 0x200B;
// typeString sends any key code above this as 0.
constexpr int kHighestTypedKeyCode = 254;

// Ties a remote modifier to its flag bit, to the two operation names addOperationsTo registers for
// it and to the message that tells the pointer topic about it. resetModifierState does not read
// this table but keeps its own list of names.
struct RemoteModifierInfo
{
    Remote modifier;
    // A single bit, different in every row, so setting or clearing one modifier leaves the others
    // in m_remoteFlags alone.
    quint64 flag;
    const char* enable;
    const char* disable;
    const char* oldStateMessage;
};
const RemoteModifierInfo kRemoteModifiers[] = {
    {Remote::Cmd, 0x100000, "enableCMD", "disableCMD", "setCmdStateOld:withFlags:"},
    {Remote::Shift, 0x20000, "enableShift", "disableShift", "setShiftStateOld:withFlags:"},
    {Remote::Ctrl, 0x40000, "enableCtrl", "disableCtrl", "setControlStateOld:withFlags:"},
    {Remote::Opt, 0x80000, "enableOpt", "disableOpt", "setOptStateOld:withFlags:"},
    {Remote::Fn, 0x800000, "enableFN", "disableFN", "setFunctionStateOld:withFlags:"},
};
const RemoteModifierInfo& infoFor(Remote modifier)
{
    // Matched by enumerator and not by index, so the rows may stand in any order.
    for (const RemoteModifierInfo& m : kRemoteModifiers)
        if (m.modifier == modifier)
            return m;
    // Reached only by a value without a row, which is then treated as Cmd.
    return kRemoteModifiers[0];
}

// The gesture an operation works on, not owned here. Without op.row the first argument must hold a
// Gesture pointer stored as void*, since the cast cannot check it. A missing argument gives null,
// so the handlers have to cope with a null row.
Gesture* rowOf(const PVLOperation& op)
{
    if (op.row)
        return op.row;
    return static_cast<Gesture*>(op.arguments.value(0).value<void*>());
}
QString stringArg(const PVLOperation& op, int i)
{
    // value(i) past the end is an invalid QVariant, so a missing argument reads as an empty
    // string.
    return op.arguments.value(i).toString();
}
qint64 intArg(const PVLOperation& op, int i)
{
    // A missing argument reads as 0, which means no delay for typing and no cursor movement for
    // pasting.
    return op.arguments.value(i).toLongLong();
}

} // namespace

PVLTextActions::PVLTextActions(PVLActions& actions, const PVLActionsNeighbours& neighbours)
    : m_actions(actions), m_n(neighbours)
{ }

PVLTextActions::~PVLTextActions()
{
    // Disarms a pending restore, whose callback uses this object. Work posted to the main thread
    // is guarded by a weak pointer to m_alive instead.
    cancelPendingRestore();
}

void PVLTextActions::addOperationsTo(PVLActionTopicRouter& text)
{
    using Op = const PVLOperation&;
    auto add = [&text](const char* name, std::function<QVariant(Op)> fn) {
        text.add(QLatin1String(name), std::move(fn));
    };
    // Adapts a callable without a result to the handler signature; the caller gets an invalid
    // QVariant.
    auto none = [](auto&& fn) {
        return [fn = std::forward<decltype(fn)>(fn)](Op op) {
            fn(op);
            return QVariant();
        };
    };
    // ---- actions
    add("customTypePaste:", none([this](Op op) { customTypePaste(rowOf(op)); }));
    add("openURL:", none([this](Op op) {
            // A row gives its launch path; a text is the URL itself.
            const QVariant arg = op.arguments.value(0);
            // A null row ends up as an empty string, which openURL drops without a log entry.
            if (op.row || arg.typeId() == QMetaType::VoidStar) {
                const Gesture* row = rowOf(op);
                openURL(row ? row->launchPath() : QString());
            } else {
                // An argument of another type, or none, counts as empty text and opens nothing.
                openURL(arg.typeId() == QMetaType::QString ? arg.toString() : QString());
            }
        }));
    add("oneFingerSearch", none([this](Op) { oneFingerSearch(); }));
    add("showFloatingWebViewWithConfig:", none([this](Op op) { showFloatingWebViewWithConfig(rowOf(op)); }));
    add("selectionToClipBoard", [this](Op) { return QVariant(selectionToClipBoard()); });
    add("resetState", none([this](Op) { resetState(); }));
    // ---- keys
    add("keyCodeForCharacter:", [this](Op op) { return QVariant(uint(keyCodeForCharacter(stringArg(op, 0)))); });
    add("characterForKey:", [this](Op op) { return QVariant(characterForKey(quint16(intArg(op, 0)))); });
    add("createStringForKey", [this](Op op) { return QVariant(createStringForKey(quint16(intArg(op, 0)))); });
    // ---- typing and pasting
    add("typeString:", none([this](Op op) { typeString(stringArg(op, 0)); }));
    // The delay is handed on in microseconds, the unit typeString expects.
    for (const char* name : {"typeString:withDelay:", "typeString:withDelay:dontWaitForUpping:"})
        add(name, none([this](Op op) { typeString(stringArg(op, 0), intArg(op, 1)); }));
    add("pasteString:", none([this](Op op) { pasteString(stringArg(op, 0)); }));
    add("pasteString:moveLeftAfterwards:", none([this](Op op) { pasteString(stringArg(op, 0), intArg(op, 1)); }));
    add("pasteString:moveLeftAfterwards:typeInsteadOfPaste:",
        none([this](Op op) { pasteString(stringArg(op, 0), intArg(op, 1), op.arguments.value(2).toBool()); }));
    // ---- the phone remote's modifiers
    for (const RemoteModifierInfo& m : kRemoteModifiers) {
        // Copied into the handlers, which run after this loop has ended.
        const Remote modifier = m.modifier;
        add(m.enable, none([this, modifier](Op) { enableRemoteModifier(modifier); }));
        add(m.disable, none([this, modifier](Op) { disableRemoteModifier(modifier); }));
    }
    add("resetModifierState", none([this](Op) { resetModifierState(); }));
}

// ---- key names ---------------------------------------------------------------------------------

QString PVLTextActions::characterForKey(quint16 keyCode) const
{
    return PVLKeyNames::characterForKey(keyCode);
}

quint16 PVLTextActions::keyCodeForCharacter(const QString& character) const
{
    return PVLKeyNames::keyCodeForCharacter(character);
}

QString PVLTextActions::createStringForKey(quint16 keyCode) const
{
    return PVLKeyNames::createStringForKey(keyCode);
}

// ---- typing ------------------------------------------------------------------------------------

void PVLTextActions::typeString(const QString& text, qint64 delayMicroseconds)
{
    const QString typed = QString(text).remove(QChar(kZeroWidthSpace));
    // Going through UTF-32 keeps a surrogate pair together: U+1F600 is two QChars but one round of
    // the loop, so it is posted as one key press and not as two broken halves.
    for (const char32_t codePoint : typed.toUcs4()) {
        const QString character = QString::fromUcs4(&codePoint, 1);
        int keyCode = keyCodeForCharacter(character);
        // The layout offers no usable key for this character. Code 0 is sent, and without remote
        // modifiers e.text still carries the character.
        if (keyCode > kHighestTypedKeyCode)
            keyCode = 0;
        // Read once per character, so the key-down and key-up agree even if the remote's thread
        // changes the flags in between; a change takes effect from the next character.
        const quint64 remote = m_remoteFlags.load();
        SyntheticEvent e;
        e.type = Type::KeyDown;
        e.keyCode = keyCode;
        // With remote modifiers held the key counts, not the character, so that the
        // held modifiers apply to it.
        if (remote == 0)
            e.text = character;
        e.flags = 0;
        e.marker = PVLEventSource::kKeyboardMarker;
        // Plain typing enters at the session tap, while a key meant to combine with held remote
        // modifiers enters at the HID tap.
        e.tap = remote == 0 ? pvl::EventTap::Session : pvl::EventTap::HID;
        pvl::eventPoster().post(e);
        // The same event is reused for the release, so key code, text, marker and tap match the
        // press.
        e.type = Type::KeyUp;
        pvl::eventPoster().post(e);
        // Blocks the calling thread after every character: 20000 microseconds are 0.02 s, so 100
        // characters take at least two seconds.
        if (delayMicroseconds > 0)
            pvl::clock().sleepFor(double(delayMicroseconds) / 1e6);
    }
}

// ---- the phone remote's modifiers ---------------------------------------------------------------

void PVLTextActions::enableRemoteModifier(RemoteModifier modifier)
{
    const RemoteModifierInfo& m = infoFor(modifier);
    // fetch_or returns the flags from before the change, so the new bit is added again to get the
    // current set without a second load. With Cmd (0x100000) already held, enabling Shift
    // (0x20000) reports 0x120000.
    const quint64 flags = m_remoteFlags.fetch_or(m.flag) | m.flag;
    if (PVLActionTopic* pointer = m_n.topic(PVLActionTopicId::Pointer))
        pointer->perform({PVLActionTopicId::Pointer, QLatin1String(m.oldStateMessage), {true, qint64(flags)}});
}

void PVLTextActions::disableRemoteModifier(RemoteModifier modifier)
{
    const RemoteModifierInfo& m = infoFor(modifier);
    // Clears this modifier's bit in one atomic step, so a change to another modifier made at the
    // same time on another thread is not lost.
    m_remoteFlags.fetch_and(~m.flag);
    if (PVLActionTopic* pointer = m_n.topic(PVLActionTopicId::Pointer))
        pointer->perform({PVLActionTopicId::Pointer, QLatin1String(m.oldStateMessage), {false, qint64(0)}});
}

void PVLTextActions::resetModifierState()
{
    PVLActionTopic* pointer = m_n.topic(PVLActionTopicId::Pointer);
    if (!pointer)
        return;
    // These messages take the bare state, without the flags that enableRemoteModifier and
    // disableRemoteModifier send along.
    for (const char* name : {"setCmdState:", "setFunctionState:", "setOptState:", "setShiftState:", "setControlState:"})
        pointer->perform({PVLActionTopicId::Pointer, QLatin1String(name), {false}});
}
