/*
 * Connects the keyboard input to the running program and disconnects it again. KeyboardEngine owns
 * the PVLKeyboardInput and, while it is constructed, hands parts of it to the dispatcher, the
 * context tracker and the delegate's store engines, and installs a modifier feed and the recorder
 * field's callback; its destructor withdraws them. In the other direction, the input asks
 * DelegateKeyboardEnvironment about the program's state, and that class forwards to the delegate,
 * tracker, dispatcher or platform services. PVLInstallKeyboardStartupEngine fills the registry
 * slot and stores the function that sets up key display texts.
 */
#include "input/keyboard/PVLKeyboardStartupEngine.h"

#include "app/PVLAppServices.h"
#include "app/PivolanAppDelegate.h"
#include "app/onboarding/PVLAccessibilityWarningWC.h"
#include "app/startup/PVLInputEngines.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLActivationGroups.h"
#include "dispatch/PVLInputEngineInstall.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "dispatch/PVLTrackpadInput.h"
#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "input/keyboard/PVLKeySequenceTransformer.h"
#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "input/keyboard/RecorderTextField.h"
#include "input/mouse/PVLEventHandler.h"
#include "input/mouse/PVLWindowMovingNeighbours.h"
#include "input/trackpad/PVLTouchQueries.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/permissions/Permissions.h"

#include <QPointer>

namespace {

// The keyboard input's neighbours in the running program.
class DelegateKeyboardEnvironment : public PVLKeyboardEnvironment
{
public:
    explicit DelegateKeyboardEnvironment(PivolanAppDelegate& delegate) : m_delegate(&delegate) { }

    pvl::ObjectContext* store() const override { return m_delegate->managedObjectContext(); }
    // The tracker is looked up on every call, so one that appears later is picked up without
    // rebuilding the environment. While there is none, the app queries return empty values, and
    // PVLOldHotKeyRegistrator::registerAllHotkeysForCurrentApp registers nothing for an empty app.
    QString frontmostApp() const override { return tracker() ? tracker()->frontmostApp() : QString(); }
    QString frontmostAppName() const override { return tracker() ? tracker()->frontmostAppName() : QString(); }
    QStringList trueActivationGroups() const override
    {
        return tracker() ? tracker()->trueActivationGroups() : QStringList();
    }
    QString previousFrontmostApp() const override { return tracker() ? tracker()->previousFrontmostApp() : QString(); }
    QString previousFrontmostAppName() const override
    {
        return tracker() ? tracker()->previousFrontmostAppName() : QString();
    }
    // Without a tracker the program counts as enabled, so global hot keys can still be registered.
    bool pvlDisabled() const override { return tracker() && tracker()->pvlDisabled(); }
    bool keySequencesUsed() const override { return tracker() && tracker()->keySequencesUsed(); }
    void performShortcutForBinding(const QString& binding, bool upThemNot, bool) override
    {
        if (PVLShortcutter* d = dispatcher())
            if (PVLActionEngine* engine = d->perform())
                engine->performShortcutForBinding(binding, upThemNot);
    }
    bool needsToUnregisterOldShortcuts() const override
    {
        return tracker() && tracker()->needsToUnregisterOldShortcuts();
    }
    // The flag lives in the tracker, not here: the legacy registrator raises it in addHotKey and
    // clears it in unregisterAll. Without a tracker the value is dropped and the getter above
    // reports false.
    void setNeedsToUnregisterOldShortcuts(bool v) override
    {
        if (tracker())
            tracker()->setNeedsToUnregisterOldShortcuts(v);
    }
    bool oldKeyboardShortcuts() const override { return m_delegate->oldKeyboardShortcuts(); }
    bool currentlyRecordingShortcut() const override { return m_delegate->currentlyRecordingShortcut(); }
    bool currentlyRecordingKeySequence() const override { return m_delegate->currentlyRecordingKeySequence(); }
    bool isUserLoggedIn() const override { return PivolanAppDelegate::isUserLoggedIn(); }
    bool sessionDidEnd() const override { return m_delegate->sessionDidEnd(); }
    void restartApp() override { m_delegate->restartApp(); }
    bool performActionForGesture(Gesture* row) override
    {
        PVLShortcutter* d = dispatcher();
        return d && d->performActionForGesture(row);
    }
    void showMenuForMultipleGestures(const QList<Gesture*>& rows) override
    {
        if (PVLShortcutter* d = dispatcher())
            d->showMenuForMultipleGestures(rows, true);
    }
    QStringList previousTrueActivationGroups() const override
    {
        // Only a PVLActivationGroups can be asked for the previous groups here; with another kind
        // of neighbour, or none, the cast gives null and the list is empty.
        // PVLOldHotKeyRegistrator uses the list to find the rows of the app just left.
        const auto* groups =
            tracker() ? dynamic_cast<const PVLActivationGroups*>(tracker()->neighbours().activationGroups) : nullptr;
        return groups ? groups->previousTrueActivationGroups() : QStringList();
    }
    void setKeyboardEventTapCreated(bool created) override { m_delegate->setKeyboardEventTapCreated(created); }
    bool processTrusted() const override { return pvl::permissions().isProcessTrusted(); }
    bool accessibilityWarningVisible() const override
    {
        const PVLAccessibilityWarningWC* warning = m_delegate->accessibilityWarningWC();
        return warning && warning->isWindowVisible();
    }
    bool preferencesVisible() const override { return !m_delegate->openPreferencesWindows().isEmpty(); }
    void activateApplication() override { pvl::desktop().activateIgnoringOtherApps(); }
    // Forms a round trip with keyCodeForCharacter: the legacy recorder stores the character in a
    // row's notes, and keyOfRow turns the notes of merged rows back into a key code.
    QString characterForKey(int keyCode) const override { return keymapCharacterForKey(keyCode); }
    quint16 keyCodeForCharacter(const QString& character) const override
    {
        return keymapKeyCodeForCharacter(character);
    }
    // The action engine lets go of the modifier if it holds it down itself.
    void releaseSyntheticModifier(quint64 modifier) override
    {
        if (PVLActionEngine* engine = dispatcher() ? dispatcher()->perform() : nullptr)
            engine->releaseSyntheticModifiers(modifier);
    }
    // Typing pauses the trackpad's gestures.
    void disableBecauseOfKeyboardAction() override
    {
        if (PVLTouchQueries* touch = trackpad())
            touch->disableBecauseOfKeyboardAction();
    }
    void enableAfterKeyboardInputDelay() override
    {
        if (PVLTouchQueries* touch = trackpad())
            touch->enableAfterKeyboardInputDelay();
    }
    // The keyboard input feeds its own recogniser; these serve when none is attached.
    void addKeyToKeySequences(const pvl::TapEvent& event) override
    {
        if (PVLKeyboardInput* input = PVLKeyboardInput::shared())
            input->recognizer.addKey(event);
    }
    void updateAllKeySequences() override
    {
        if (PVLKeyboardInput* input = PVLKeyboardInput::shared())
            input->recognizer.updateAll();
    }

private:
    PVLSwitchObserver* tracker() const { return m_delegate->switchObserver(); }
    PVLShortcutter* dispatcher() const { return PVLShortcutter::sharedInstance(); }
    static PVLTouchQueries* trackpad()
    {
        return dynamic_cast<PVLTouchQueries*>(PVLShortcutter::sharedInstance()->touchObserver());
    }

    // The delegate outlives the engines it creates.
    PivolanAppDelegate* m_delegate;
};

// The modifier changes the event handler sees, handed to the key-sequence recogniser.
class ModifierFeed : public PVLKeySequenceFeed
{
public:
    // Keeps only a reference, so the recogniser must live longer than the feed. KeyboardEngine
    // ensures this by declaring m_input before m_modifierFeed.
    explicit ModifierFeed(PVLKeySequenceRecognizer& recognizer) : m_recognizer(recognizer) { }
    void addKey(const pvl::TapEvent& event) override { m_recognizer.addKey(event); }

private:
    PVLKeySequenceRecognizer& m_recognizer;
};

// Owns the whole keyboard input. The constructor gives out the addresses of its members, so the
// object must not move, and the destructor has to take them back before the members go.
class KeyboardEngine : public PVLEngine, public PVLKeyboardTapControl
{
public:
    explicit KeyboardEngine(PivolanAppDelegate& delegate)
        : m_delegate(&delegate), m_environment(delegate), m_input(m_environment)
    {
        pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
        // The callback reaches m_handler through this. m_defaultsObserver is the last member, so
        // it is destroyed before m_input, which holds the handler.
        m_defaultsObserver = pvl::ScopedObserver(
            center,
            center.addObserver(QString::fromLatin1(pvl::UserDefaults::didChangeNotification), nullptr,
                               [this](const pvl::Notification&) { m_handler.userDefaultsChanged(); }));
        delegate.storeEngines().hotKeys = &m_registrator;
        if (PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance()) {
            dispatcher->setHotKeyCenter(&m_center);
            // The tracker told the keyboard before it existed: ask again.
            m_handler.setShortcutsUsed(dispatcher->checkIfDeviceClassIsUsed(9));
        }
        attachToTracker();
        PVLInstallKeySequenceFeed(&m_modifierFeed);
        // The callback captures nothing and looks the event handler up on each call, so it holds
        // no pointer to this engine and does nothing while there is no handler.
        RecorderTextField::setShortcutFetch([](bool on) {
            if (PVLEventHandler* handler = PVLEventHandler::sharedInstance()) {
                if (on)
                    handler->enableShortcutFetch();
                else
                    handler->disableShortcutFetch();
            }
        });
        m_registrator.unregisterAllNotNeeded();
        m_input.recognizer.updateAll();
        // Published last, after the recogniser's update. The environment's addKeyToKeySequences
        // and updateAllKeySequences go through this shared pointer and do nothing while it is
        // null.
        PVLKeyboardInput::setShared(&m_input);
    }
    ~KeyboardEngine() override
    {
        RecorderTextField::setShortcutFetch(nullptr);
        // The shared input, the feed and the hotKeys slot are cleared only while they still name
        // this engine's objects. If another engine has put its own there, tearing this one down
        // must not cut it off.
        if (PVLKeyboardInput::shared() == &m_input)
            PVLKeyboardInput::setShared(nullptr);
        if (PVLInstalledKeySequenceFeed() == &m_modifierFeed)
            PVLInstallKeySequenceFeed(nullptr);
        PVLSetTrackerNeighbour<PVLKeyboardContextInput>(m_delegate, &PVLContextNeighbours::keyboard, &m_registrator,
                                                        true);
        if (PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance())
            dispatcher->setHotKeyCenter(nullptr);
        // m_delegate is a QPointer and reads as null once the delegate is destroyed, so a late
        // teardown skips the store engines.
        if (m_delegate && m_delegate->storeEngines().hotKeys == &m_registrator)
            m_delegate->storeEngines().hotKeys = nullptr;
    }

    void attachToTracker()
    {
        PVLSetTrackerNeighbour<PVLKeyboardContextInput>(m_delegate, &PVLContextNeighbours::keyboard, &m_registrator);
    }

    QString description() const override { return QStringLiteral("PVLKeyboardShortcutHandler"); }
    void reenableAll() override { m_handler.reenableAll(); }
    void disable(bool disabled) override { m_handler.disable(disabled); }

private:
    QPointer<PivolanAppDelegate> m_delegate;
    // Keep this order: m_input is constructed with m_environment, and the references and the feed
    // below bind into m_input. Members are built from top to bottom and destroyed in reverse.
    DelegateKeyboardEnvironment m_environment;
    PVLKeyboardInput m_input;
    KestrixCenter& m_center = m_input.center;
    PVLHotKeyRegistrator& m_registrator = m_input.registrator;
    PVLKeyboardShortcutHandler& m_handler = m_input.handler;
    ModifierFeed m_modifierFeed{m_input.recognizer};
    pvl::ScopedObserver m_defaultsObserver;
};

} // namespace

void PVLInstallKeyboardStartupEngine(PivolanAppDelegate& delegate)
{
    PVLInstallInputEngine<KeyboardEngine>(delegate, delegate.engineRegistry().keyboardShortcutHandler);
    // This only stores the function; the transformer and the display texts are set when it is
    // called. It captures nothing, so it does not depend on the delegate reference. A binding that
    // has no display string gives an empty text.
    delegate.engineRegistry().services.registerKeyCodeTransformer = [] {
        PVLKeyCodeTransformer::registerTransformer();
        // Trigger descriptions, menus and the usage log show shortcuts and sequences the
        // same way.
        PVLAppServices::setKeyDisplayTexts(
            [](const QString& binding) { return PVLKeyCodeTransformer::displayString(binding).value_or(QString()); },
            [](const KeySequence* sequence) { return PVLKeySequenceTransformer::stringFromKeySequence(sequence); });
    };
}
