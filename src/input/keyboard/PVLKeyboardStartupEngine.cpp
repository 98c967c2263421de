#include "input/keyboard/PVLKeyboardStartupEngine.h"

#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLInputEngines.h"
#include "dispatch/PVLInputEngineInstall.h"
#include "dispatch/PVLShortcutter.h"
#include "dispatch/PVLSwitchObserver.h"
#include "input/keyboard/PVLKeyboardEnvironment.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QPointer>

namespace {

// The keyboard input's neighbours in the running program.
class DelegateKeyboardEnvironment : public PVLKeyboardEnvironment
{
public:
    explicit DelegateKeyboardEnvironment(PivolanAppDelegate& delegate) : m_delegate(&delegate) {}

    pvl::ObjectContext* store() const override { return m_delegate->managedObjectContext(); }
    QString frontmostApp() const override { return tracker() ? tracker()->frontmostApp() : QString(); }
    QString frontmostAppName() const override { return tracker() ? tracker()->frontmostAppName() : QString(); }
    QStringList trueActivationGroups() const override
    {
        return tracker() ? tracker()->trueActivationGroups() : QStringList();
    }
    bool pvlDisabled() const override { return tracker() && tracker()->pvlDisabled(); }
    bool needsToUnregisterOldShortcuts() const override
    {
        return tracker() && tracker()->needsToUnregisterOldShortcuts();
    }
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

private:
    PVLSwitchObserver* tracker() const { return m_delegate->switchObserver(); }
    PVLShortcutter* dispatcher() const { return PVLShortcutter::sharedInstance(); }

    // The delegate outlives the engines it creates.
    PivolanAppDelegate* m_delegate;
};

class KeyboardEngine : public PVLEngine, public PVLKeyboardTapControl
{
public:
    explicit KeyboardEngine(PivolanAppDelegate& delegate)
        : m_delegate(&delegate), m_environment(delegate), m_input(m_environment)
    {
        pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
        m_defaultsObserver = pvl::ScopedObserver(
            center, center.addObserver(QString::fromLatin1(pvl::UserDefaults::didChangeNotification), nullptr,
                                       [this](const pvl::Notification&) { m_handler.userDefaultsChanged(); }));
        delegate.storeEngines().hotKeys = &m_registrator;
        if (PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance()) {
            dispatcher->setHotKeyCenter(&m_center);
            // The tracker told the keyboard before it existed: ask again.
            m_handler.setShortcutsUsed(dispatcher->checkIfDeviceClassIsUsed(9));
        }
        attachToTracker();
        m_registrator.unregisterAllNotNeeded();
    }
    ~KeyboardEngine() override
    {
        PVLSetTrackerNeighbour<PVLKeyboardContextInput>(m_delegate, &PVLContextNeighbours::keyboard, &m_registrator,
                                                        true);
        if (PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance())
            dispatcher->setHotKeyCenter(nullptr);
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
    DelegateKeyboardEnvironment m_environment;
    PVLKeyboardInput m_input;
    KestrixCenter& m_center = m_input.center;
    PVLHotKeyRegistrator& m_registrator = m_input.registrator;
    PVLKeyboardShortcutHandler& m_handler = m_input.handler;
    pvl::ScopedObserver m_defaultsObserver;
};

} // namespace

void PVLInstallKeyboardStartupEngine(PivolanAppDelegate& delegate)
{
    PVLInstallInputEngine<KeyboardEngine>(delegate, delegate.engineRegistry().keyboardShortcutHandler);
}
