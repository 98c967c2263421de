/*
 * Turns named operations into calls on the system's controls, the desktop and the program's own
 * hooks. addOperationsTo puts the names on two topic routers, and a routed call lands in the
 * method of the same purpose. Methods that need the pointer, the keyboard or typed text go back
 * out through topic() or m_actions, so one operation can set off others. Work that has to wait
 * goes through later(), which drops it once m_alive is gone. Several sequences depend on their
 * order, above all the rebinding in sendAppleShortcut and the lock checks around typing the
 * password.
 */
#include "actions/PVLSystemControlActions.h"

#include "actions/PVLActionTopicRouter.h"
#include "app/PVLLog.h"
#include "app/PVLSystemVersion.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLRunOrigin.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SystemControls.h"
#include "platform/keychain/Keychain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

using Op = const PVLOperation&;

// The temporary binding of a posted system shortcut: ctrl+opt+shift+cmd and a key no
// one uses with all four.
constexpr quint16 kNoCharacter = 0xFFFF;
// One bit for each of the four modifiers: 0x20000 + 0x40000 + 0x80000 + 0x100000 = 0x1E0000. It
// has to agree with the four modifier keys that sendAppleShortcut puts in front of its binding.
constexpr quint64 kAllFourModifiers = 0x1E0000;
constexpr quint16 kTemporaryKey = 30;
constexpr quint16 kTemporaryKeyBeforeSierra = 122;
constexpr double kHotKeyPostingWait = 0.02;
constexpr double kDisplaySleepWait = 0.35;
constexpr double kMidiDefaultTimeout = 0.5;
// The same numbers that switchSpaceLeft and switchSpaceRight pass in the header. If they drift
// apart, the desktop fallback in sendAppleShortcut no longer recognises the moves.
constexpr int kSpaceLeft = 79;
constexpr int kSpaceRight = 81;

// Only logs; it does not end the caller, which has to return or branch by itself.
void notAvailable(const QString& what)
{
    PVLLog("ACT", "%1 not available on this system", what);
}

// Runs the closure when it goes out of scope: the program's hot keys come back on every
// way out of the shortcut posting.
class OnExit
{
public:
    explicit OnExit(std::function<void()> fn) : m_fn(std::move(fn)) { }
    ~OnExit()
    {
        if (m_fn)
            m_fn();
    }
    // Not copyable, because a copy would run the closure a second time when it is destroyed.
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    std::function<void()> m_fn;
};

} // namespace

// The neighbours are copied, but the actions and the app actions are kept by reference and must
// outlive this object.
PVLSystemControlActions::PVLSystemControlActions(PVLActions& actions, const PVLActionsNeighbours& neighbours,
                                                 PVLAppActions& apps)
    : m_actions(actions), m_n(neighbours), m_apps(apps)
{ }

// Destroying the object releases the only lasting reference to m_alive, so closures still waiting
// in later() or in the keychain read find it expired and do nothing.
PVLSystemControlActions::~PVLSystemControlActions() = default;

// The registered closures hold a plain `this` without the m_alive check, so the routers must not
// perform them after this object is gone.
void PVLSystemControlActions::addOperationsTo(PVLActionTopicRouter& pointer, PVLActionTopicRouter& s)
{
    // Wraps operations without a result so that they answer an invalid QVariant. Operations whose
    // answer matters call the router's own add() instead.
    auto add = [](PVLActionTopicRouter& router, const char* name, std::function<void(Op)> fn) {
        router.add(QLatin1String(name), [fn = std::move(fn)](Op op) {
            fn(op);
            return QVariant();
        });
    };
    auto plain = [&](const char* name, void (PVLSystemControlActions::*member)()) {
        add(s, name, [this, member](Op) { (this->*member)(); });
    };
    // value(0) gives an invalid variant when the argument is missing, which converts to 0, so a
    // call without arguments asks for shortcut number 0 rather than reading past the list.
    add(s, "sendAppleShortcut:", [this](Op op) { sendAppleShortcut(int(op.arguments.value(0).toLongLong())); });
    plain("switchSpaceLeft", &PVLSystemControlActions::switchSpaceLeft);
    plain("switchSpaceRight", &PVLSystemControlActions::switchSpaceRight);
    plain("lookup", &PVLSystemControlActions::lookup);
    plain("notificationCenter", &PVLSystemControlActions::notificationCenter);
    plain("uaZoomIn", &PVLSystemControlActions::uaZoomIn);
    plain("uaZoomOut", &PVLSystemControlActions::uaZoomOut);
    plain("lockScreen", &PVLSystemControlActions::lockScreen);
    add(s, "unlockScreen", [this](Op) { unlockScreen(false); });
    add(s, "unlockScreen:", [this](Op op) { unlockScreen(op.arguments.value(0).toBool()); });
    // The answer is the constant true from the header: it says that the request was handled, not
    // that the display went to sleep.
    s.add(QStringLiteral("sleepDisplay"), [this](Op) { return QVariant(sleepDisplay()); });
    plain("wakeDisplay", &PVLSystemControlActions::wakeDisplay);
    add(s, "setDisplaySleeping:", [this](Op op) { setDisplaySleeping(op.arguments.value(0).toBool()); });
    s.add(QStringLiteral("isTrueToneEnabled"), [this](Op) { return QVariant(isTrueToneEnabled()); });
    plain("toggleTrueTone", &PVLSystemControlActions::toggleTrueTone);
    plain("enableAirplayMirroring", &PVLSystemControlActions::enableAirplayMirroring);
    plain("showCharacterPalette", &PVLSystemControlActions::showCharacterPalette);
    plain("showColorPicker", &PVLSystemControlActions::showColorPicker);
    plain("createNewFile", &PVLSystemControlActions::createNewFile);
    plain("hideAllWindows", &PVLSystemControlActions::hideAllWindows);
    plain("freeMenubar", &PVLSystemControlActions::freeMenubar);
    s.add(QStringLiteral("showBluetoothMIDIAutoConnectWithName:"),
          [this](Op op) { return QVariant(showBluetoothMIDIAutoConnectWithName(op.arguments.value(0).toString())); });
    plain("toggleTouchpadMode", &PVLSystemControlActions::toggleTouchpadMode);
    plain("toggleTouchpadModeSiriRemote", &PVLSystemControlActions::toggleTouchpadModeSiriRemote);
    // The smart zoom is a synthetic gesture, as the other gestures of the pointer topic.
    add(pointer, "smartZoom", [this](Op) { smartZoom(); });
    add(s, "smartZoom", [this](Op) { smartZoom(); });
}

// With no topic behind the id, the answer is an invalid QVariant, the same as from an operation
// without a result. Callers that read the answer must check isValid() first, as setDisplaySleeping
// does.
QVariant PVLSystemControlActions::topic(PVLActionTopicId id, const char* name, const QVariantList& args)
{
    PVLActionTopic* t = m_n.topic(id);
    return t ? t->perform(PVLOperation{id, QLatin1String(name), args}) : QVariant();
}

// The closure may capture `this` freely, since it runs only if m_alive still exists when the time
// comes. Calling the clock directly would lose that protection.
void PVLSystemControlActions::later(double seconds, std::function<void()> fn)
{
    pvl::clock().callAfter(seconds, [fn = std::move(fn), alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            fn();
    });
}

// ---- numbered system shortcuts

void PVLSystemControlActions::sendAppleShortcut(int hotKey)
{
    // Lends the numbered shortcut a temporary key combination, types that combination, then puts
    // the saved one back. The program's own hot keys are off meanwhile, so that they cannot catch
    // the typed keys.
    const PVLAppActionHooks& hooks = m_apps.hooks();
    if (hooks.unregisterAllHotKeys)
        hooks.unregisterAllHotKeys();
    // The program's hot keys come back however this ends.
    OnExit reRegister([&hooks] {
        if (hooks.registerAllHotKeys)
            hooks.registerAllHotKeys();
    });
    pvl::SystemControls& controls = pvl::systemControls();
    const std::optional<pvl::SymbolicHotKey> saved = controls.symbolicHotKey(hotKey);
    if (!saved) {
        // Without the system's table the workspace moves go to the desktop itself.
        pvl::Desktop& d = pvl::desktop();
        // Desktops count from 0. With four of them, right from desktop 3 gives 4, which is out of
        // range, so nothing moves. That still counts as handled and is not logged as unavailable.
        if ((hotKey == kSpaceLeft || hotKey == kSpaceRight) && d.numberOfDesktops() > 0) {
            const int target = d.currentDesktop() + (hotKey == kSpaceLeft ? -1 : 1);
            if (target >= 0 && target < d.numberOfDesktops())
                d.switchToDesktop(target);
            return;
        }
        notAvailable(QStringLiteral("system shortcut %1").arg(hotKey));
        return;
    }
    // Without a delegate the system counts as older than Sierra, and key 122 is used.
    const bool sierra = m_n.delegate && m_n.delegate->runningOnSierra();
    pvl::SymbolicHotKey temporary{true, kNoCharacter, sierra ? kTemporaryKey : kTemporaryKeyBeforeSierra,
                                  kAllFourModifiers};
    // The typed keys must be the combination just described in `temporary`; on Sierra this gives
    // "59,58,56,55,30".
    QString binding = QStringLiteral("59,58,56,55,%1").arg(temporary.keyCode);
    const QString custom = pvl::UserDefaults::standard().stringForKey(QStringLiteral("PVLAppleKeyboardShortcut"));
    // A stored binding of three characters or fewer, such as "122", is ignored, while "55,18" with
    // five is taken. Key code, modifiers and typed binding change together, otherwise the keys
    // typed would not match the ones bound.
    if (custom.size() > 3) {
        const PVLKeyCombo combo = PVLActions::hotkeyForBinding(custom);
        temporary.keyCode = quint16(combo.keyCode);
        temporary.modifiers = combo.modifiers;
        binding = custom;
    }
    // The saved value is written back after a failed set too, in case part of the temporary one
    // was taken over.
    if (!controls.setSymbolicHotKey(hotKey, temporary)) {
        PVLLog("ACT", "system shortcut %1 could not be bound for posting", hotKey);
        controls.setSymbolicHotKey(hotKey, *saved);
        return;
    }
    m_actions.performNewStyleShortcutForBinding(binding);
    // Keeps the temporary binding in place for 0.02 seconds after typing. Restored at once, it
    // could be gone before the system has matched the keys.
    pvl::clock().sleepFor(kHotKeyPostingWait);
    // Its own value back, with its enabled state.
    controls.setSymbolicHotKey(hotKey, *saved);
}

void PVLSystemControlActions::uaZoomIn()
{
    sendAppleShortcut(17);
    // The zoomed view follows the pointer once it moves.
    topic(PVLActionTopicId::Pointer, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", {1.0, 1.0});
    // Undoes the step before it, so the pointer ends where it began.
    topic(PVLActionTopicId::Pointer, "moveMouseWithAccelerationAndWithDeltaX:deltaY:", {-1.0, -1.0});
}

void PVLSystemControlActions::smartZoom()
{
    // El Capitan gets the SmartZoom2 event twice before the common SmartZoom event; other systems,
    // or a missing delegate, get only the last one.
    const bool elCapitan = m_n.delegate && m_n.delegate->runningOnElCapitan();
    auto post = [this](int templateId) {
        topic(PVLActionTopicId::Pointer, "sendTouchpadEvent:atLocation:", {qint64(templateId), qint64(0)});
    };
    if (elCapitan) {
        post(PVLSystemVersion::SmartZoom2);
        post(PVLSystemVersion::SmartZoom2);
    }
    post(PVLSystemVersion::SmartZoom);
}

// ---- session and display

void PVLSystemControlActions::lockScreen()
{
    if (!pvl::systemControls().lockSession())
        notAvailable(QStringLiteral("locking the screen"));
}

// An unknown lock state counts as unlocked. This is the cautious side, because the unlock steps
// type only while this answers true.
bool PVLSystemControlActions::stillLocked() const
{
    return pvl::systemControls().sessionLocked().value_or(false);
}

void PVLSystemControlActions::unlockScreen(bool retry)
{
    // The password is only typed for the user's own input: a run another program or
    // device started could otherwise unlock a locked session from outside.
    const PVLRunOrigin origin = PVLCurrentRunOrigin();
    if (origin != PVLRunOrigin::Local) {
        PVLLog("ACT", "unlocking the screen refused: the run came from %1", QLatin1String(PVLRunOriginName(origin)));
        return;
    }
    // Avoids reading the password at all when there is nothing to unlock. The retry enters through
    // this method too, so origin, lock state and stored password are looked at anew.
    if (!stillLocked())
        return;
    const QString item = QLatin1String(kUnlockKeychainItem);
    pvl::Keychain::shared().readGenericPassword(
        item, item, [this, retry, alive = std::weak_ptr<int>(m_alive)](const std::optional<QString>& secret) {
            // The answer may arrive after this object is gone, so this check must come before any
            // use of `this`.
            if (!alive.lock())
                return;
            if (!secret || secret->isEmpty()) {
                PVLLog("ACT", "unlocking the screen: no password is stored; nothing typed");
                return;
            }
            unlockWithPassword(*secret, retry);
        });
}

// Repeats the lock check between its steps, because the session can be unlocked by other means
// while they run.
void PVLSystemControlActions::unlockWithPassword(const QString& password, bool retry)
{
    if (!stillLocked())
        return;
    topic(PVLActionTopicId::System, "moveMouseALittle");
    m_actions.performShortcutForBinding(QStringLiteral("63,123"));
    // The last check before the password is typed: in an unlocked session the text would go to
    // whatever window has the focus.
    if (!stillLocked())
        return;
    topic(PVLActionTopicId::Text, "typeString:withDelay:", {password, kUnlockTypingDelayMicroseconds});
    if (!stillLocked())
        return;
    // The confirming keys differ by system: key 36 alone on Sierra, otherwise 48 and then 49.
    if (m_n.delegate && m_n.delegate->runningOnSierra()) {
        m_actions.performShortcutForBinding(QStringLiteral("36"));
    } else {
        m_actions.performShortcutForBinding(QStringLiteral("48"));
        m_actions.performShortcutForBinding(QStringLiteral("49"));
    }
    // The first attempt passes false and schedules one more after 0.5 seconds with true; that one
    // schedules nothing, so a request makes two attempts at most.
    if (!retry && stillLocked())
        later(kUnlockRetryDelay, [this] { unlockScreen(true); });
}

void PVLSystemControlActions::setDisplaySleeping(bool sleep)
{
    // Asks whether the display change may go on. Only a valid answer that reads as false stops it;
    // an invalid one, as when there is no system topic, lets it pass.
    const QVariant gate = topic(PVLActionTopicId::System, "checkLastAction");
    if (gate.isValid() && !gate.toBool())
        return;
    // -1 is the "nothing open" value of the overview memory, so the next overview action does not
    // try to close one.
    m_actions.setLastPerformedAction(-1);
    pvl::clock().sleepFor(kDisplaySleepWait);
    if (!pvl::systemControls().setDisplaySleeping(sleep))
        notAvailable(sleep ? QStringLiteral("putting the display to sleep") : QStringLiteral("waking the display"));
}

bool PVLSystemControlActions::isTrueToneEnabled() const
{
    // Unknown reads as off here, whereas toggleTrueTone keeps the two apart and changes nothing
    // when the state cannot be read.
    return pvl::systemControls().trueToneEnabled().value_or(false);
}

void PVLSystemControlActions::toggleTrueTone()
{
    pvl::SystemControls& controls = pvl::systemControls();
    const std::optional<bool> on = controls.trueToneEnabled();
    if (!on || !controls.setTrueToneEnabled(!*on))
        notAvailable(QStringLiteral("True Tone"));
}

// ---- helpers and panels

void PVLSystemControlActions::enableAirplayMirroring()
{
    notAvailable(QStringLiteral("AirPlay mirroring"));
}

void PVLSystemControlActions::showCharacterPalette()
{
    notAvailable(QStringLiteral("the character palette"));
}

void PVLSystemControlActions::showColorPicker()
{
    // Each hook is optional and tested on its own. The program is activated before the panel is
    // shown and again afterwards, even when there is no panel.
    const PVLAppActionHooks& hooks = m_apps.hooks();
    if (hooks.activateProgram)
        hooks.activateProgram();
    if (hooks.showColorPanel)
        hooks.showColorPanel();
    else
        notAvailable(QStringLiteral("the colour panel"));
    if (hooks.activateProgram)
        hooks.activateProgram();
}

QString PVLSystemControlActions::uniqueFileName(const QString& folder, const QString& base, const QString& suffix)
{
    const QDir dir(folder);
    QString name = base + suffix;
    // Counts up from 2 until the name is free: with "a.txt" and "a 2.txt" present, base "a" and
    // suffix ".txt" give "a 3.txt". The name is only free at this moment, so the caller must still
    // open it in a way that refuses an existing file.
    for (int n = 2; dir.exists(name); ++n)
        name = QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix);
    return dir.filePath(name);
}

void PVLSystemControlActions::createNewFile()
{
    const QString folder = pvl::systemControls().fileManagerFrontFolder();
    if (folder.isEmpty()) {
        notAvailable(QStringLiteral("a new file in the file manager's folder"));
        return;
    }
    // Captures the folder by value and not `this`, so it needs no m_alive check. The name is
    // chosen inside the closure, right before the file is opened.
    pvl::MainThread::post([folder] {
        QFile file(uniqueFileName(folder, QStringLiteral("untitled"), QString()));
        // NewOnly: a file that appeared in the meantime is never overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            PVLLog("ACT", "a new file could not be made in %1: %2", folder, file.errorString());
    });
}

void PVLSystemControlActions::hideAllWindows()
{
    // The hide-all behaviours keep their stored scripts, written in a script language this
    // system has no interpreter for: every behaviour hides the other applications the
    // program's own way, as showing and hiding a single application does.
    hideAllOldStyle();
}

void PVLSystemControlActions::hideAllOldStyle()
{
    pvl::Desktop& d = pvl::desktop();
    d.setActivationPolicy(pvl::ActivationPolicy::Regular);
    // Reads the list of running applications anew on each call and skips this program and those
    // already hidden.
    auto hideOthers = [&d] {
        const qint64 own = d.currentProcessId();
        for (const pvl::RunningApplication& app : d.runningApplications())
            if (app.pid != own && !app.hidden)
                d.hideRunningApplication(app.pid);
    };
    // Two passes around the activation: the second catches applications that are still, or again,
    // visible once this program is in front.
    hideOthers();
    d.activateIgnoringOtherApps();
    hideOthers();
}

void PVLSystemControlActions::freeMenubar()
{
    notAvailable(QStringLiteral("hiding menu bar items"));
}

// Translates the pattern into a regular expression piece by piece. "Key*" becomes "Key.*", which
// matches "Keys 2" but not "My Keys", because the whole name has to fit. Other characters are
// escaped, so a dot in the pattern matches only a dot.
bool PVLSystemControlActions::nameIsLike(const QString& name, const QString& pattern)
{
    QString expression;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            expression += QLatin1String(".*");
        else if (c == QLatin1Char('?'))
            expression += QLatin1Char('.');
        else
            expression += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(expression),
                                QRegularExpression::DotMatchesEverythingOption);
    return re.match(name).hasMatch();
}

void PVLSystemControlActions::connectMidiPeripherals(const QString& name)
{
    pvl::SystemControls& controls = pvl::systemControls();
    const QStringList peripherals = controls.bluetoothMidiPeripherals();
    // Connects each peripheral that matches, not just the first. The index is what identifies it
    // to the controls, so it must refer to the list in the order it was read.
    for (int i = 0; i < peripherals.size(); ++i) {
        if (nameIsLike(peripherals[i], name))
            controls.connectBluetoothMidiPeripheral(i);
        controls.hideBluetoothMidiWindow();
    }
}

// True means that the window came up; connecting happens later and its outcome is not reported.
bool PVLSystemControlActions::showBluetoothMIDIAutoConnectWithName(const QString& name)
{
    pvl::SystemControls& controls = pvl::systemControls();
    if (!controls.showBluetoothMidiWindow()) {
        notAvailable(QStringLiteral("the Bluetooth MIDI window"));
        return false;
    }
    if (const auto& activate = m_apps.hooks().activateProgram)
        activate();
    // Without a name there is nothing to look for: the window stays open for the user.
    if (name.isEmpty())
        return true;
    const double set = pvl::UserDefaults::standard().doubleForKey(QStringLiteral("PVLMidiConnectTimeout"));
    // A missing, zero or negative setting falls back to 0.5 seconds. The same time is used twice,
    // so the passes then run about 0.5 and 1.0 seconds after the call.
    const double timeout = set > 0 ? set : kMidiDefaultTimeout;
    later(timeout, [this, name, timeout] {
        connectMidiPeripherals(name);
        // Once more on the list as it is then: peripherals show up while the window scans.
        later(timeout, [this, name] {
            connectMidiPeripherals(name);
            // Closes the window even when no peripheral was listed, since connectMidiPeripherals
            // does nothing on an empty list.
            pvl::systemControls().hideBluetoothMidiWindow();
        });
    });
    return true;
}

void PVLSystemControlActions::toggleTouchpadMode()
{
    const PVLAppActionHooks& h = m_apps.hooks();
    // Needs both the reading and the writing hook; with either missing, nothing changes and
    // nothing is logged.
    if (h.touchpadMode && h.setTouchpadMode)
        h.setTouchpadMode(!h.touchpadMode());
}

void PVLSystemControlActions::toggleTouchpadModeSiriRemote()
{
    // Uses its own pair of hooks, so this mode is switched independently of the one above.
    const PVLAppActionHooks& h = m_apps.hooks();
    if (h.siriTouchpadMode && h.setSiriTouchpadMode)
        h.setSiriTouchpadMode(!h.siriTouchpadMode());
}
