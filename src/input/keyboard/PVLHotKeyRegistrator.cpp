/*
 * Turns stored shortcut rows into hot keys and enters them in the table in layers. A full rebuild
 * clears the table, puts the on-and-off rows back, then adds the global rows and finally those of
 * the frontmost app and its activation groups. Because a later entry replaces an earlier one with
 * the same key, this order decides which row wins. Each bulk step opens an update scope, so nested
 * steps end in one change announcement.
 */
#include "input/keyboard/PVLHotKeyRegistrator.h"

#include "app/PVLLog.h"
#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardPredicates.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"

namespace {

const QString kHotKeyLabel = QStringLiteral("PVLKey");

} // namespace

PVLHotKeyRegistrator::PVLHotKeyRegistrator(KestrixCenter& center, PVLKeyboardEnvironment& environment)
    : m_center(center), m_env(environment)
{ }

quint64 PVLHotKeyRegistrator::normalizedModifiers(quint64 flags, bool includeLeftRightInfo)
{
    // The caps lock setting is read at each call, so a change reaches only hot keys registered
    // afterwards; existing entries keep their modifiers.
    return PVLKeyboardPredicates::normalizedModifiers(
        flags, includeLeftRightInfo, pvl::UserDefaults::standard().boolForKey(QString::fromLatin1(kIgnoreCapsLockKey)));
}

bool PVLHotKeyRegistrator::legacyMode() const
{
    return m_env.oldKeyboardShortcuts();
}

std::optional<PVLHotKeyRegistrator::RowHotKey> PVLHotKeyRegistrator::hotKeyForRow(const Gesture& row) const
{
    const Trait* trait = row.trait();
    const bool leftRight = trait && trait->number1Number().value_or(0) != 0;
    RowHotKey h;
    // A row without a key code gets -1, which the range check below rejects unless a character
    // supplies a code first.
    h.keyCode = row.keycodeNumber().value_or(-1);
    // Such a row stores a character instead of relying on its key code, so the code is looked up
    // anew at each registration.
    if (row.merge() && !row.notes().isEmpty())
        h.keyCode = m_env.keyCodeForCharacter(row.notes());
    h.differentiateLeftRight = leftRight;
    // A row that tells left from right keeps its mask as text in another field; text that is not a
    // number gives 0, meaning no modifiers.
    h.modifiers = leftRight ? quint64(row.gestureConfig().toLongLong()) : quint64(row.modifierKeys());
    h.triggerOnDown = row.triggerOnDown() != 0;
    h.repeatRate = row.repeatRate();
    h.repeatDelay = row.repeatDelay();
    h.preventRecursiveTriggers = trait && trait->preventRecursiveTriggers();
    // Type 0 stands for every keyboard, so a row is tied to one keyboard type only when its trait
    // asks for it.
    h.keyboardType = trait && trait->number2Number().value_or(0) != 0 ? row.modifierKeysAlternate() : 0;
    // Rows come from imported presets too: a key or keyboard type the table cannot hold
    // is left out (the values themselves stay out of the log).
    if (h.keyCode < 0 || h.keyCode >= kMaxKeyCode || h.keyboardType < 0 || h.keyboardType > kMaxKeyboardType) {
        // The two upper bounds differ: key code 65535 is already refused, while keyboard type 255
        // is still accepted.
        PVLLog(QStringLiteral("short"), "skipped a keyboard shortcut with an invalid key or keyboard type");
        return std::nullopt;
    }
    return h;
}

std::shared_ptr<Kestrix> PVLHotKeyRegistrator::addHotKeyWithCode(qint64 keyCode, quint64 modifiers, bool triggerOnDown,
                                                                 double repeatRate, double repeatDelay,
                                                                 bool preventRecursiveTriggers,
                                                                 bool differentiateLeftRight, qint64 keyboardType)
{
    if (legacyMode()) {
        if (m_legacy)
            m_legacy->addHotKey(int(keyCode), normalizedModifiers(modifiers, false), triggerOnDown, repeatRate,
                                repeatDelay, preventRecursiveTriggers);
        // The legacy path has no Kestrix to hand out, so callers must expect null in this mode.
        return nullptr;
    }
    auto hotKey = std::make_shared<Kestrix>(
        m_center, kHotKeyLabel, PVLKeyCombo{keyCode, normalizedModifiers(modifiers, differentiateLeftRight)},
        triggerOnDown, repeatRate, repeatDelay, preventRecursiveTriggers);
    // Must come before the registration, which computes the table key from the type; setting it
    // later would leave the hot key filed under the old one.
    hotKey->setKeyboardType(keyboardType);
    m_center.registerHotKey(hotKey);
    return hotKey;
}

void PVLHotKeyRegistrator::unregisterHotkeyWithCode(qint64 keyCode, quint64 modifiers, bool leftRightDifferentiation,
                                                    qint64 keyboardType)
{
    if (legacyMode()) {
        if (m_legacy)
            m_legacy->unregisterHotKey(int(keyCode), normalizedModifiers(modifiers, false));
        return;
    }
    // Normalises exactly as addHotKeyWithCode() does, since a differing mask would give another
    // table key and the entry would stay.
    m_center.unregisterHotKeyWithKeyCode(keyCode, qint64(normalizedModifiers(modifiers, leftRightDifferentiation)),
                                         keyboardType);
}

void PVLHotKeyRegistrator::deleteHotKey(Gesture* row)
{
    if (!row)
        return;
    if (legacyMode()) {
        if (m_legacy)
            m_legacy->deleteHotKey(row);
        return;
    }
    const Trait* trait = row->trait();
    const qint64 type = trait && trait->number2Number().value_or(0) != 0 ? row->modifierKeysAlternate() : 0;
    m_center.unregisterHotKeyWithKeyCode(row->keycode(),
                                         qint64(normalizedModifiers(quint64(row->modifierKeys()), false)), type);
}

void PVLHotKeyRegistrator::registerRow(Gesture* row, bool removeOthers)
{
    const std::optional<RowHotKey> h = hotKeyForRow(*row);
    if (!h)
        return;
    // A row that is switched off or has action 0 still matters for an app: with removeOthers it
    // takes away the global entry on the same keys, so the app gets those keys itself.
    if (row->isEnabled() && row->action() != 0)
        addHotKeyWithCode(h->keyCode, h->modifiers, h->triggerOnDown, h->repeatRate, h->repeatDelay,
                          h->preventRecursiveTriggers, h->differentiateLeftRight, h->keyboardType);
    else if (removeOthers)
        unregisterHotkeyWithCode(h->keyCode, h->modifiers, h->differentiateLeftRight, h->keyboardType);
}

const pvl::Predicate& PVLHotKeyRegistrator::appOwners(const QString& bundleIdentifier, const QString& appName)
{
    const QString key = bundleIdentifier + QLatin1Char('-') + appName;
    auto it = m_appOwners.constFind(key);
    if (it == m_appOwners.constEnd())
        it = m_appOwners.insert(key, PVLKeyboardPredicates::appRegistrationOwners(bundleIdentifier, appName));
    // The reference points into the hash and a later insertion can invalidate it, so a caller that
    // keeps the predicate has to copy it.
    return it.value();
}

const pvl::Predicate& PVLHotKeyRegistrator::appOnOffRows(const QString& bundleIdentifier, const QString& appName)
{
    const QString key = bundleIdentifier + QLatin1Char('-') + appName;
    auto it = m_appOnOffRows.constFind(key);
    if (it == m_appOnOffRows.constEnd())
        it = m_appOnOffRows.insert(key, PVLKeyboardPredicates::appOnOffRows(bundleIdentifier, appName));
    return it.value();
}

void PVLHotKeyRegistrator::forgetLegacyHotKeys()
{
    if (!m_env.needsToUnregisterOldShortcuts())
        return;
    // Lowering the flag makes this a one-time cleanup, done by the first registration after the
    // legacy mode ends.
    m_env.setNeedsToUnregisterOldShortcuts(false);
    if (m_legacy)
        m_legacy->unregisterAll();
}

void PVLHotKeyRegistrator::registerAllHotKeys()
{
    if (legacyMode()) {
        if (m_legacy)
            m_legacy->registerAllHotKeys();
        return;
    }
    forgetLegacyHotKeys();
    pvl::MainThread::runSync([this] {
        // Returns before anything is cleared, so the table keeps its present entries while the
        // program is disabled.
        if (m_env.pvlDisabled())
            return;
        KestrixCenter::UpdateScope batch(m_center);
        // Also puts the on-and-off rows back, so the global rows below are added on top of them.
        unregisterAll();
        if (m_tapReset)
            m_tapReset();
        for (Gesture* row :
             PVLKeyboardPredicates::fetch(m_env.store(), PVLKeyboardPredicates::globalRegistrationRows()))
            registerRow(row, false);
    });
}

void PVLHotKeyRegistrator::registerAllHotkeysForCurrentApp()
{
    if (legacyMode()) {
        if (m_legacy)
            m_legacy->registerAllHotkeysForCurrentApp();
        return;
    }
    forgetLegacyHotKeys();
    pvl::MainThread::runSync([this] {
        const QString front = m_env.frontmostApp();
        if (m_env.pvlDisabled() || front.isEmpty())
            return;
        if (m_tapReset)
            m_tapReset();
        // A copy, because the activation groups are joined to it below; they can change between
        // calls and must not end up in the cached predicate.
        pvl::Predicate owners = appOwners(front, m_env.frontmostAppName());
        const QStringList groups = m_env.trueActivationGroups();
        if (!groups.isEmpty())
            owners =
                pvl::Predicate::orPredicate({owners, PVLKeyboardPredicates::activationGroupRegistrationOwners(groups)});
        // Nothing is cleared here: the rows are laid over whatever the table holds, so entries of
        // a previous app go only through an earlier unregisterAll().
        KestrixCenter::UpdateScope batch(m_center);
        for (Gesture* row : PVLKeyboardPredicates::fetch(
                 m_env.store(),
                 pvl::Predicate::andPredicate({PVLKeyboardPredicates::appRegistrationRowsBase(), owners})))
            registerRow(row, true);
    });
}

void PVLHotKeyRegistrator::registerDisableHotkeys()
{
    if (legacyMode())
        return;
    // Unlike the other registrations, this one does not ask whether the program is disabled, as
    // these are the shortcuts that switch it back on.
    pvl::MainThread::runSync([this] {
        KestrixCenter::UpdateScope batch(m_center);
        for (Gesture* row : PVLKeyboardPredicates::fetch(m_env.store(), PVLKeyboardPredicates::globalOnOffRows()))
            if (row->isEnabled())
                registerRow(row, false);
        const QString front = m_env.frontmostApp();
        if (front.isEmpty())
            return;
        // The app's rows come second so that they can replace a global on-and-off shortcut or,
        // when switched off, remove it.
        for (Gesture* row : PVLKeyboardPredicates::fetch(m_env.store(), appOnOffRows(front, m_env.frontmostAppName())))
            registerRow(row, true);
    });
}

void PVLHotKeyRegistrator::unregisterAll()
{
    if (legacyMode()) {
        if (m_legacy)
            m_legacy->unregisterAll();
        return;
    }
    pvl::MainThread::runSync([this] {
        KestrixCenter::UpdateScope batch(m_center);
        if (m_tapReset)
            m_tapReset();
        // The reset has to precede the on-and-off rows, or it would drop them again.
        m_center.resetHotkeys();
        registerDisableHotkeys();
    });
}

void PVLHotKeyRegistrator::unregisterAllNotNeeded()
{
    if (legacyMode()) {
        if (m_legacy)
            m_legacy->unregisterAllNotNeeded();
        return;
    }
    pvl::MainThread::runSync([this] {
        // Holds back the announcement over both passes, so listeners never see the table with the
        // app's rows still absent.
        KestrixCenter::UpdateScope batch(m_center);
        if (m_tapReset)
            m_tapReset();
        // The global pass clears the table, so it must run first; in the other order it would wipe
        // the app's rows.
        registerAllHotKeys();
        registerAllHotkeysForCurrentApp();
    });
}

void PVLHotKeyRegistrator::setShortcutsUsed(bool used)
{
    // Without a handler the call has no effect.
    if (m_shortcutsUsed)
        m_shortcutsUsed(used);
}

void PVLHotKeyRegistrator::updateAllKeySequences()
{
    if (m_updateKeySequences)
        m_updateKeySequences();
    else
        m_env.updateAllKeySequences();
}
