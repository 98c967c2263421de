// The secure keyboard input watch: which process holds secure input, the switch to the
// older hot-key implementation while it lasts, and the one-time notice to the user.

#include "dispatch/PVLSwitchObserver.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/UserDefaults.h"

namespace {

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

std::optional<pvl::RunningApplication> runningApplicationWithPid(qint64 pid)
{
    for (const auto& app : pvl::desktop().runningApplications())
        if (app.pid == pid)
            return app;
    return std::nullopt;
}

} // namespace

qint64 PVLSwitchObserver::getSecureInputPID() const
{
    if (m_delegate->sleeping())
        return 0;
    return pvl::desktop().secureInputProcessId();
}

void PVLSwitchObserver::checkSessionDict()
{
    if (m_delegate->sleeping())
        return;
    const qint64 pid = defaults().boolForKey(QStringLiteral("PVLDisableSecureInputLookup")) ? 0 : getSecureInputPID();
    const bool useOld = defaults().boolForKey(QStringLiteral("PVLUseOldKeyboardShortcutImplementation"));

    if (pid > 0) {
        if (secureInputPID() != 0)
            return; // a known holder is kept until secure input ends
        m_secureInputPID = pid;
        const auto holder = runningApplicationWithPid(pid);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_secureInputApp = holder;
        }
        PVLLog("SEC", "SecureInputActive %1 %2", holder ? holder->bundleIdentifier : QString(), pid);
        if (useOld) {
            m_delegate->setOldKeyboardShortcuts(true);
            return;
        }
        if (m_autoSwitchToOldImplementationOnSecureInput)
            switchKeyboardImplementation(true);
        if (defaults().integerForKey(QStringLiteral("PVLSecureInputWarningShown")) == 1)
            return;
        pvl::desktop().deliverUserNotification(
            {QStringLiteral("Secure Input activated by %1 | PID: %2").arg(holder ? holder->name : QString()).arg(pid),
             QStringLiteral("PVL keyboard shortcuts will continue to work in limited mode."),
             QStringLiteral("More Info..."), true});
        defaults().setInteger(QStringLiteral("PVLSecureInputWarningShown"), 1);
        return;
    }

    std::optional<pvl::RunningApplication> former;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (secureInputPID() == 0 && !m_secureInputApp)
            return;
        former = m_secureInputApp;
        m_secureInputApp.reset();
    }
    PVLLog("SEC", "SecureInputDisabled %1", former ? former->bundleIdentifier : QString());
    if (!useOld && m_autoSwitchToOldImplementationOnSecureInput)
        switchKeyboardImplementation(false);
    m_secureInputPID = 0;
}

// Confirms the implementation still in force, removes its hot keys, and on the next turn
// of the main queue selects the other one and registers what the frontmost app needs.
void PVLSwitchObserver::switchKeyboardImplementation(bool toOld)
{
    m_delegate->setOldKeyboardShortcuts(!toOld);
    if (m_n.keyboard)
        m_n.keyboard->unregisterAll();
    later(0, [this, toOld] {
        m_delegate->setOldKeyboardShortcuts(toOld);
        if (!pvlDisabled() && m_n.keyboard)
            m_n.keyboard->unregisterAllNotNeeded();
    });
}
