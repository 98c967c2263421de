/*
 * Turns stored shortcut rows into entries of the legacy hot-key center and takes them out again.
 * Rows are fetched through predicates, reduced by keyOfRow to a key code and a normalized modifier
 * mask, and passed on to addHotKey or unregisterHotKey. On an app switch the previous app's rows
 * are removed first, then the global rows and the current app's rows are registered, in that
 * order. The center's hooks lead back here, so a running hot key can clear and rebuild
 * registrations. The remaining methods edit the row selected in the preferences pane.
 */
#include "input/keyboard/PVLOldHotKeyRegistrator.h"

#include "app/PVLLog.h"
#include "dispatch/PVLShortcutter.h"
#include "input/keyboard/PVLHotKeyRegistrator.h"
#include "input/keyboard/PVLKeyboardPredicates.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/EventFlags.h"

PVLOldHotKeyRegistrator::PVLOldHotKeyRegistrator(PVLOldKestrixCenter& center, PVLKeyboardEnvironment& environment)
    : m_center(center), m_env(environment)
{
    // Both hooks capture this, so the destructor has to clear them; PVLOldKestrix tests each hook
    // before calling it. The center must outlive this object.
    m_center.hooks().unregisterAll = [this] { unregisterAll(); };
    m_center.hooks().registerAllHotKeys = [this] { registerAllHotKeys(); };
}

PVLOldHotKeyRegistrator::~PVLOldHotKeyRegistrator()
{
    m_center.hooks().unregisterAll = nullptr;
    m_center.hooks().registerAllHotKeys = nullptr;
}

std::optional<PVLOldHotKeyRegistrator::RowKey> PVLOldHotKeyRegistrator::keyOfRow(const Gesture& row) const
{
    // A row without a key code becomes -1 and is rejected below, while 0 is a valid key code. For
    // a merged row with notes, the code looked up from the character replaces the stored one.
    qint64 keyCode = row.keycodeNumber().value_or(-1);
    if (row.merge() && !row.notes().isEmpty())
        keyCode = m_env.keyCodeForCharacter(row.notes());
    // Rows come from imported presets too: a key the desktop cannot name is left out.
    if (keyCode < 0 || keyCode >= PVLHotKeyRegistrator::kMaxKeyCode)
        return std::nullopt;
    return RowKey{keyCode, PVLHotKeyRegistrator::normalizedModifiers(quint64(row.modifierKeys()), false)};
}

void PVLOldHotKeyRegistrator::addHotKey(int keyCode, quint64 modifiers, bool triggerOnDown, double repeatRate,
                                        double repeatDelay, bool preventRecursiveTriggers)
{
    // Tells unregisterAll that it has work to do: while this is false, it returns before fetching
    // rows.
    m_registeredSince = true;
    m_env.setNeedsToUnregisterOldShortcuts(true);
    // The function flag only with keys that always carry it.
    if ((modifiers & pvl::EventFlags::kFn) && !PVLShortcutter::isAllowedFN(keyCode))
        return;
    auto hotKey =
        std::make_shared<PVLOldKestrix>(m_center, QString::fromLatin1(kHotKeyLabel), PVLKeyCombo{keyCode, modifiers},
                                        triggerOnDown, repeatRate, repeatDelay, preventRecursiveTriggers);
    m_center.registerHotKey(hotKey);
}

void PVLOldHotKeyRegistrator::unregisterHotKey(int keyCode, quint64 modifiers)
{
    m_center.unregisterHotKeyWithKeyCode(keyCode, modifiers);
}

void PVLOldHotKeyRegistrator::deleteHotKey(Gesture* row)
{
    if (row)
        m_center.unregisterHotKeyWithKeyCode(row->keycode(), quint64(row->modifierKeys()));
}

void PVLOldHotKeyRegistrator::registerRow(const Gesture& row, bool removeOthers)
{
    const std::optional<RowKey> key = keyOfRow(row);
    if (!key)
        return;
    if ((key->modifiers & pvl::EventFlags::kFn) && !PVLShortcutter::isAllowedFN(key->keyCode))
        return;
    // With removeOthers, a disabled row, or one with action 0, takes its combination away even if
    // a global row has just registered it. For example, an enabled global row and a disabled app
    // row share key 12 and its modifiers: registerAllHotKeys adds the hot key, then
    // registerAllHotkeysForCurrentApp removes it.
    if (row.isEnabled() && row.action() != 0) {
        const Trait* trait = row.trait();
        addHotKey(int(key->keyCode), key->modifiers, row.triggerOnDown() != 0, row.repeatRate(), row.repeatDelay(),
                  trait && trait->preventRecursiveTriggers());
    } else if (removeOthers) {
        unregisterHotKey(int(key->keyCode), key->modifiers);
    }
}

QList<Gesture*> PVLOldHotKeyRegistrator::appRows(const QString& bundleIdentifier, const QString& appName,
                                                 const QStringList& groups)
{
    // The same owners as the invocation's query (active presets only).
    pvl::Predicate owners = PVLKeyboardPredicates::appRegistrationOwners(bundleIdentifier, appName);
    // The groups only widen the owners: a row must pass the base predicate and belong to either
    // the app or one of the given groups. An empty list is left out of the OR.
    if (!groups.isEmpty())
        owners =
            pvl::Predicate::orPredicate({owners, PVLKeyboardPredicates::activationGroupRegistrationOwners(groups)});
    return PVLKeyboardPredicates::fetch(
        m_env.store(), pvl::Predicate::andPredicate({PVLKeyboardPredicates::appRegistrationRowsBase(), owners}));
}

void PVLOldHotKeyRegistrator::registerAllHotKeys()
{
    pvl::MainThread::runSync([this] {
        if (m_env.pvlDisabled())
            return;
        for (const Gesture* row :
             PVLKeyboardPredicates::fetch(m_env.store(), PVLKeyboardPredicates::globalRegistrationRows()))
            registerRow(*row, false);
    });
}

void PVLOldHotKeyRegistrator::registerAllHotkeysForCurrentApp()
{
    pvl::MainThread::runSync([this] {
        const QString front = m_env.frontmostApp();
        if (m_env.pvlDisabled() || front.isEmpty())
            return;
        for (const Gesture* row : appRows(front, m_env.frontmostAppName(), m_env.trueActivationGroups()))
            registerRow(*row, true);
    });
}

void PVLOldHotKeyRegistrator::unregisterRowsNotOnOff(const QList<Gesture*>& rows)
{
    for (const Gesture* row : rows) {
        // The shortcut that switches the program on and off stays.
        if (row->action() == kOnOffAction)
            continue;
        if (const std::optional<RowKey> key = keyOfRow(*row))
            unregisterHotKey(int(key->keyCode), key->modifiers);
    }
}

void PVLOldHotKeyRegistrator::unregisterAll()
{
    // The environment's flag is cleared even when nothing was registered; the early return only
    // saves the fetch of all shortcut rows.
    m_env.setNeedsToUnregisterOldShortcuts(false);
    if (!m_registeredSince)
        return;
    m_registeredSince = false;
    pvl::MainThread::runSync([this] {
        unregisterRowsNotOnOff(PVLKeyboardPredicates::fetch(m_env.store(), PVLKeyboardPredicates::allShortcutRows()));
    });
}

void PVLOldHotKeyRegistrator::unregisterAllNotNeeded()
{
    pvl::MainThread::runSync([this] {
        // Without a previous app there is nothing to take back, but the rebuild still
        // registers: it follows every switch into this mode.
        const QString previous = m_env.previousFrontmostApp();
        // The previous app's rows are looked up with the previous groups, since the current groups
        // may already differ.
        if (!previous.isEmpty())
            unregisterRowsNotOnOff(
                appRows(previous, m_env.previousFrontmostAppName(), m_env.previousTrueActivationGroups()));
        // Global rows come before the app's. The removal above may have taken a combination that a
        // global row shares, and the app rows need the last word so that disabled ones can remove
        // it.
        registerAllHotKeys();
        registerAllHotkeysForCurrentApp();
    });
}

// ---- the legacy window's keyboard tab --------------------------------------------------------

void PVLOldHotKeyRegistrator::enableShortcut()
{
    if (Gesture* row = m_pane ? m_pane->selectedRow() : nullptr) {
        if (const std::optional<RowKey> key = keyOfRow(*row)) {
            if (!(key->modifiers & pvl::EventFlags::kFn) || PVLShortcutter::isAllowedFN(key->keyCode)) {
                if (row->isEnabled())
                    registerRow(*row, false);
                else
                    unregisterHotKey(int(key->keyCode), key->modifiers);
            }
        }
    }
    if (m_updateKeySequences)
        m_updateKeySequences();
}

void PVLOldHotKeyRegistrator::deleteShortcut()
{
    Gesture* row = m_pane ? m_pane->selectedRow() : nullptr;
    if (!row)
        return;
    // The hot key goes first, because its key code and modifiers are read from the row that the
    // next call removes.
    deleteHotKey(row);
    m_pane->removeSelectedRow();
    m_pane->reloadOutline();
}

void PVLOldHotKeyRegistrator::setAction(qint64 tag)
{
    Gesture* row = m_pane ? m_pane->selectedRow() : nullptr;
    if (!row)
        return;
    row->setAction(tag);
    m_pane->saveAction();
    m_pane->reloadOutline();
}

void PVLOldHotKeyRegistrator::selectionDidChange()
{
    if (!m_pane)
        return;
    m_pane->setCanCaptureGlobalHotKeys(true);
    if (const Gesture* row = m_pane->selectedRow())
        m_pane->showCombination(quint64(row->modifierKeys()), row->keycode());
}

void PVLOldHotKeyRegistrator::shortcutRecorderDidChange(quint64 flags, qint64 keyCode)
{
    Gesture* row = m_pane ? m_pane->selectedRow() : nullptr;
    if (!row)
        return;
    const bool global =
        !row->gestures().isEmpty() && row->gestures().first()->bundleIdentifier() == QLatin1String("PV.G");
    if (global && keyCode >= 0) {
        // The old combination is read from the row, so it must be unregistered before the setters
        // below overwrite it. For the same reason the new one goes straight to addHotKey:
        // registerRow would still see the old key.
        if (const std::optional<RowKey> old = keyOfRow(*row))
            unregisterHotKey(int(old->keyCode), old->modifiers);
        const Trait* trait = row->trait();
        addHotKey(int(keyCode), PVLHotKeyRegistrator::normalizedModifiers(flags, false), row->triggerOnDown() != 0,
                  row->repeatRate(), row->repeatDelay(), trait && trait->preventRecursiveTriggers());
    }
    if (keyCode >= 0) {
        // Stored with the same normalization as the registered hot key, so that a later unregister
        // looks for the same mask.
        row->setModifierKeys(qint64(PVLHotKeyRegistrator::normalizedModifiers(flags, false)));
        row->setKeycode(keyCode);
        row->setNotes(m_env.characterForKey(int(keyCode)));
        row->setGestureType(0);
        pvl::UserDefaults::standard().setInteger(QStringLiteral("PVLSelectedKeyboardTabIndex"), 0);
    }
    m_pane->reloadOutline();
}
