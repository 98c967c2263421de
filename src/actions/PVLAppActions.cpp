// The application, file-manager, command and application-switcher actions. The presets
// are in PVLAppActions_Presets.cpp.

#include "actions/PVLAppActions.h"

#include "actions/PVLActionTopicRouter.h"
#include "app/PVLLog.h"
#include "dispatch/PVLEventSource.h"
#include "model/Gesture.h"
#include "platform/core/Clock.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/SystemControls.h"
#include "platform/events/EventPoster.h"
#include "platform/notify/UserNotificationCenter.h"
#include "platform/permissions/Permissions.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Op = const PVLOperation&;

// Answers the application topic's operations: opening files, running commands, sending keys to an
// app, showing or hiding apps and driving the application switcher. addOperationsTo ties operation
// names to the methods, and the router then calls them with loosely typed arguments. Commands are
// started by one routine and waited for either by blocking or by a watcher, and both ways end in
// the same failure report. Work that is delayed or posted and needs this object checks the m_alive
// token first. Sections that post keys or scrolls directly pause the event taps and resume them at
// the end.
constexpr const char* kSpecialAppSwitcher = "specialAppSwitcher";
constexpr const char* kSpecialAppSwitcherInfoShown = "specialAppSwitcherInfoShown";
constexpr int kTabKey = 48;
constexpr double kCmdNCheckDelay = 0.1;

// A missing argument yields an empty string, and in boolArg false, since QList::value returns a
// default QVariant beyond the end. The operations therefore need no count check.
QString stringArg(Op op, int i)
{
    return op.arguments.value(i).toString();
}

bool boolArg(Op op, int i)
{
    return op.arguments.value(i).toBool();
}

// The words of a command line that needs no shell: only letters, digits and
// punctuation the shell gives no meaning to, separated by spaces. Empty when the shell
// must read it.
QList<QByteArray> appActionsPlainWords(const QString& command)
{
    // For example "ls -l /tmp" gives three words, while "echo $HOME" gives none because of the
    // dollar sign. A tab or a newline also sends the command to the shell, and so does a text of
    // nothing but spaces, which has no words.
    static const QString kShellCharacters = QStringLiteral("|&;<>()$`\\\"'*?[]#~=%{}!^");
    QList<QByteArray> words;
    for (const QChar c : command)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || kShellCharacters.contains(c))
            return {};
    for (const QString& word : command.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.append(word.toLocal8Bit());
    return words;
}

// waitpid, again after an interrupted call.
pid_t appActionsWaitForChild(pid_t pid, int* status, int options)
{
    pid_t r;
    do
        r = ::waitpid(pid, status, options);
    while (r < 0 && errno == EINTR);
    return r;
}

// A descriptor that becomes readable when the process ends; -1 where the kernel has none.
int appActionsProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

void notAvailable(const QString& what)
{
    PVLLog("ACT", "%1 not available on this system", what);
}

// The modifier keys a background app gets pressed before its key, in the order they are
// read from the binding's front, with their flags.
struct ModifierPrefix
{
    const char* code;
    int keyCode;
    quint64 flag;
};
// The order matters: the binding is matched against the table in a single pass, so its modifiers
// have to appear in this order to be recognized.
constexpr ModifierPrefix kBackgroundModifiers[] = {
    {"63", 63, PVLEventSource::kFn},
    {"59", 59, PVLEventSource::kControl},
    {"58", 58, PVLEventSource::kOption},
    {"56", 56, PVLEventSource::kShift},
};

} // namespace

PVLAppActions::PVLAppActions(PVLActions& actions, const PVLActionsNeighbours& neighbours, PVLAppActionHooks hooks)
    : m_actions(actions), m_n(neighbours), m_hooks(std::move(hooks))
{ }

PVLAppActions::~PVLAppActions() = default;

// The handlers capture this object, so it has to outlive the router's use of them. The local
// helper wraps methods without a result and answers an invalid QVariant; findPidForApp is added
// directly because its value goes back to the caller.
void PVLAppActions::addOperationsTo(PVLActionTopicRouter& s)
{
    auto add = [&s](const char* name, std::function<void(Op)> fn) {
        s.add(QLatin1String(name), [fn = std::move(fn)](Op op) {
            fn(op);
            return QVariant();
        });
    };
    add("togglePresetWithJSON:", [this](Op op) { togglePresetWithJSON(stringArg(op, 0)); });
    add("activatePresetWithDictionaryString:", [this](Op op) { activatePresetWithDictionaryString(stringArg(op, 0)); });
    add("openFinderSelectionWithApplication:", [this](Op op) { openFinderSelectionWithApplication(stringArg(op, 0)); });
    add("openFinderSelectionWithApplication:folderOnly:",
        [this](Op op) { openFinderSelectionWithApplication(stringArg(op, 0), boolArg(op, 1)); });
    add("openFile:withApplication:", [this](Op op) { openFile(op.arguments.value(0).toUrl(), stringArg(op, 1)); });
    add("emptyTrash", [this](Op) { emptyTrash(); });
    add("terminalCommand:", [this](Op op) { terminalCommand(stringArg(op, 0)); });
    add("backgroundTerminalCommand:", [this](Op op) { backgroundTerminalCommand(stringArg(op, 0)); });
    add("postDistributedNotification:", [this](Op op) { postDistributedNotification(stringArg(op, 0)); });
    add("startAutomatorWorkflow:input:", [this](Op op) { startAutomatorWorkflow(stringArg(op, 0)); });
    add("sendKeyboardShortcut:toApp:bringToFront:switchBack:",
        [this](Op op) { sendKeyboardShortcut(stringArg(op, 0), stringArg(op, 1), boolArg(op, 2), boolArg(op, 3)); });
    add("showHideAppWithBundleIdentifier:andTrigger:", [this](Op op) {
        // The trigger comes either as the operation's own row or as a pointer in the second
        // argument. When neither is given the row is null, and the show/hide options then keep
        // their defaults.
        Gesture* row = op.row ? op.row : static_cast<Gesture*>(op.arguments.value(1).value<void*>());
        showHideAppWithBundleIdentifier(stringArg(op, 0), row);
    });
    add("applicationSwitcher", [this](Op) { applicationSwitcher(); });
    add("applicationSwitcherSpecial:", [this](Op op) { applicationSwitcherSpecial(boolArg(op, 0)); });
    add("applicationSwitcherSpecial:disableWarning:",
        [this](Op op) { applicationSwitcherSpecial(boolArg(op, 0), boolArg(op, 1)); });
    add("leapBackwardApplicationSwitcher", [this](Op) { leapBackwardApplicationSwitcher(); });
    add("showAppSwitcherWarning", [this](Op) { showAppSwitcherWarning(); });
    s.add(QStringLiteral("findPidForApp:"), [](Op op) { return QVariant(findPidForApp(stringArg(op, 0))); });
}

// Runs fn after the delay unless the object has gone by then; fn may therefore capture this.
// Callers need no handle, and there is no way to cancel a single call.
void PVLAppActions::later(double seconds, std::function<void()> fn)
{
    pvl::clock().callAfter(seconds, [fn = std::move(fn), alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            fn();
    });
}

void PVLAppActions::pauseTaps()
{
    if (m_n.taps) {
        m_n.taps->disableEventTapWithGestures();
        m_n.taps->disableEventTapWithoutGestures();
    }
}

void PVLAppActions::resumeTaps()
{
    if (m_n.taps) {
        m_n.taps->enableEventTapWithGestures();
        m_n.taps->enableEventTapWithoutGestures();
    }
}

// ---- file manager and files

void PVLAppActions::openFinderSelectionWithApplication(const QString& applicationPath, bool folderOnly)
{
    pvl::SystemControls& controls = pvl::systemControls();
    const std::optional<QList<pvl::FileManagerItem>> selection = controls.fileManagerSelection();
    if (!selection) {
        notAvailable(QStringLiteral("the file manager's selection"));
        return;
    }
    const QString application = QUrl::fromPercentEncoding(QFileInfo(applicationPath).fileName().toUtf8());
    auto open = [&](QString path, bool folder) {
        if (path.isEmpty())
            return;
        // With folderOnly a file is replaced by the folder that holds it, so /home/u/a.txt opens
        // /home/u; a folder is passed on unchanged.
        if (folderOnly && !folder)
            path = QFileInfo(path).absolutePath();
        controls.openFileWithApplication(path, application);
    };
    if (selection->isEmpty()) {
        open(controls.fileManagerFrontFolder(), true);
        return;
    }
    for (const pvl::FileManagerItem& item : *selection) {
        if (item.path.isEmpty())
            open(controls.fileManagerFrontFolder(), true); // the folder the front window shows
        else
            open(item.path, item.folder);
    }
}

void PVLAppActions::openFile(const QUrl& url, const QString& applicationName)
{
    if (url.isEmpty())
        return;
    // For an address that is not a local file, only the path part is used; scheme and host are
    // dropped.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
    if (!pvl::systemControls().openFileWithApplication(path, QUrl::fromPercentEncoding(applicationName.toUtf8())))
        PVLLog("ACT", "could not open %1 with %2", path, applicationName);
}

void PVLAppActions::emptyTrash()
{
    // The trash may be big: emptied off the main thread.
    QThreadPool::globalInstance()->start([] {
        if (!pvl::systemControls().emptyTrash())
            PVLLog("ACT", "the trash could not be emptied");
    });
}

// ---- outside commands

void PVLAppActions::backgroundTerminalCommand(const QString& command)
{
    runTerminalCommand(command);
}

void PVLAppActions::terminalCommand(const QString& command)
{
    // Started here, with no thread in between; the exit status is read when the process
    // ends, without blocking.
    QString why;
    const pid_t pid = startTerminalCommand(command, &why);
    if (pid < 0) {
        reportTerminalCommandFailure(why, command);
        return;
    }
    watchTerminalCommand(pid, command);
}

void PVLAppActions::runTerminalCommand(const QString& command)
{
    QString why;
    const pid_t pid = startTerminalCommand(command, &why);
    if (pid < 0) {
        reportTerminalCommandFailure(why, command);
        return;
    }
    int status = 0;
    // If waiting itself failed, the status says nothing about the command, so nothing is reported.
    if (appActionsWaitForChild(pid, &status, 0) == pid)
        reportTerminalCommandFailure(terminalCommandStatusFailure(status), command);
}

// Starts the command and returns its process id, or -1 with the reason in *why; on success *why is
// left alone. The pointer must not be null. The caller has to wait for the returned process,
// because an ended child otherwise stays in the process table.
pid_t PVLAppActions::startTerminalCommand(const QString& command, QString* why)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // No output is read: all three standard streams go to /dev/null.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    // Errors go wherever output goes, so descriptor 1 must already be open on /dev/null when this
    // action runs; file actions are carried out in the order they were added.
    posix_spawn_file_actions_adddup2(&files, 1, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Keeps the program's own files and sockets, numbered 3 and up, from being inherited by the
    // command. The call exists from glibc 2.34 on, hence the condition.
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // A child inherits the blocked and ignored signals of its parent. An empty mask and default
    // handling for all signals give the command a normal start whatever this thread has blocked.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // Starts as a failure so that a command without plain words falls straight through to the
    // shell.
    int error = -1;
    // Plain words separated by spaces run as they are, found on PATH. Whatever does not
    // start that way (a shell builtin such as "exit", a script without "#!", a missing
    // program) goes to the shell, which runs it or answers 126 or 127 as it would have.
    const QList<QByteArray> words = appActionsPlainWords(command);
    if (!words.isEmpty()) {
        std::vector<char*> argv;
        // The pointers refer to the bytes held in words, which has to stay alive and unchanged
        // until posix_spawnp returns. The cast is needed for the argv type.
        for (const QByteArray& w : words)
            argv.push_back(const_cast<char*>(w.constData()));
        argv.push_back(nullptr);
        error = posix_spawnp(&pid, argv[0], &files, &attributes, argv.data(), environ);
    }
    if (error != 0) {
        const QByteArray text = command.toLocal8Bit();
        char sh[] = "sh", dashC[] = "-c";
        char* argv[] = {sh, dashC, const_cast<char*>(text.constData()), nullptr};
        // The posix_spawn functions return the error number and do not report it through errno,
        // which is why the returned value is what strerror gets.
        error = posix_spawn(&pid, "/bin/sh", &files, &attributes, argv, environ);
        if (error != 0) {
            *why = QStringLiteral("the shell /bin/sh could not be started (%1)")
                       .arg(QString::fromLocal8Bit(std::strerror(error)));
            pid = -1;
        }
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// Takes over the duty to wait for the child. Neither branch uses this object: the callbacks hold
// copies of the process id and the command, so a command may outlive the actions object.
void PVLAppActions::watchTerminalCommand(pid_t pid, const QString& command)
{
    // On the main thread a descriptor for the process tells the event loop when it ended;
    // elsewhere (or on a kernel without process descriptors) a thread waits for it.
    QCoreApplication* app = QCoreApplication::instance();
    const int fd = app && QThread::currentThread() == app->thread() ? appActionsProcessDescriptor(pid) : -1;
    if (fd < 0) {
        // Detached because nothing joins it; the thread ends when the command does. A failed
        // waitpid, as in runTerminalCommand, reports nothing.
        std::thread([pid, command] {
            int status = 0;
            if (appActionsWaitForChild(pid, &status, 0) == pid)
                reportTerminalCommandFailure(terminalCommandStatusFailure(status), command);
        }).detach();
        return;
    }
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, fd, pid, command] {
        int status = 0;
        // WNOHANG keeps the main thread from blocking should the descriptor signal before the
        // child can be collected. In that case the notifier stays active and the next signal tries
        // again.
        const pid_t ended = appActionsWaitForChild(pid, &status, WNOHANG);
        if (ended == 0)
            return; // still running
        // Switched off before the descriptor is closed, since a closed number can be reused by
        // another file. The notifier is deleted later and not here, because this code runs inside
        // its own signal.
        notifier->setEnabled(false);
        notifier->deleteLater();
        ::close(fd);
        if (ended == pid)
            reportTerminalCommandFailure(terminalCommandStatusFailure(status), command);
    });
}

// Gives a text just for the two statuses that mean the command never ran; all else counts as no
// failure to report. A command that runs and exits with 1, or is ended by a signal, yields an
// empty string. A program that itself exits with one of the two codes reads the same as a missing
// one.
QString PVLAppActions::terminalCommandStatusFailure(int status)
{
    // The shell's own answers for a command it could not start.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kShellCommandNotFound)
        return QStringLiteral("the shell found no such command");
    if (WIFEXITED(status) && WEXITSTATUS(status) == kShellCannotExecute)
        return QStringLiteral("the command cannot be run (not an executable file)");
    return {};
}

void PVLAppActions::reportTerminalCommandFailure(const QString& why, const QString& command)
{
    // An empty reason is the normal case, which lets callers pass on the status text without
    // testing it.
    if (why.isEmpty())
        return;
    PVLLog("ACT", "terminal command failed: %1: %2", why, command);
    // May be called from the waiting thread, so the notification is handed to the main thread with
    // copies of both texts.
    pvl::MainThread::post([why, command] {
        pvl::UserNotification n;
        n.title = QStringLiteral("A terminal command failed");
        n.informativeText = QStringLiteral("%1: %2").arg(why, command);
        pvl::UserNotificationCenter::defaultCenter().deliverNotification(n);
    });
}

void PVLAppActions::postDistributedNotification(const QString& name)
{
    pvl::DistributedNotificationCenter::shared().post(name);
}

void PVLAppActions::startAutomatorWorkflow(const QString& url)
{
    notAvailable(QStringLiteral("workflow %1:").arg(url));
}

// ---- applications

qint64 PVLAppActions::findPidForApp(const QString& bundleIdentifier)
{
    if (bundleIdentifier.isEmpty())
        return 0;
    for (const pvl::RunningApplication& app : pvl::desktop().runningApplications())
        if (app.bundleIdentifier == bundleIdentifier)
            return app.pid;
    return 0;
}

void PVLAppActions::postKeyToApp(qint64 pid, int keyCode, bool down, quint64 flags)
{
    pvl::SyntheticEvent e;
    e.type = down ? pvl::SyntheticEvent::Type::KeyDown : pvl::SyntheticEvent::Type::KeyUp;
    e.keyCode = keyCode;
    e.flags = flags;
    e.marker = PVLEventSource::kKeyboardMarker;
    if (!pvl::systemControls().postKeyToApplication(pid, e))
        PVLLog("ACT", "key %1 %2 for process %3 recorded only: keys reach only the focused window here", keyCode,
               down ? "down" : "up", pid);
}

// Reads the modifiers off the front of the binding, presses them, sends the key and releases them
// in reverse. "59,56,7" gives control down, shift down with both flags, 7 down and up, shift up
// with control left, then control up with no flags.
void PVLAppActions::sendKeysToBackgroundApp(const QString& binding, qint64 pid)
{
    pauseTaps();
    QString rest = binding;
    quint64 flags = 0;
    for (const ModifierPrefix& m : kBackgroundModifiers) {
        // Three characters are consumed, the two digits and the separator. The size check means
        // that a binding of just "59" is taken as the key itself and not as a modifier.
        if (rest.size() >= 3 && rest.startsWith(QLatin1String(m.code))) {
            flags |= m.flag;
            postKeyToApp(pid, m.keyCode, true, flags);
            rest = rest.mid(3);
        }
    }
    if (rest.startsWith(QLatin1String("55"))) {
        // Skips "55" and its separator; for "55,45" the key is 45, and the command press and
        // release enclose it.
        const int key = rest.mid(3).toInt();
        postKeyToApp(pid, 55, true, flags | PVLEventSource::kCommand);
        postKeyToApp(pid, key, true, flags | PVLEventSource::kCommand);
        postKeyToApp(pid, key, false, flags | PVLEventSource::kCommand);
        postKeyToApp(pid, 55, false, flags);
    } else {
        const int key = rest.toInt();
        postKeyToApp(pid, key, true, flags);
        postKeyToApp(pid, key, false, flags);
    }
    // Released in the opposite order.
    for (auto it = std::rbegin(kBackgroundModifiers); it != std::rend(kBackgroundModifiers); ++it) {
        if (flags & it->flag) {
            // The flag is removed before posting, so a release event already shows the state
            // without its own key.
            flags &= ~it->flag;
            postKeyToApp(pid, it->keyCode, false, flags);
        }
    }
    resumeTaps();
}

// Finds the target process, then either brings it to the front and uses the normal shortcut
// sender, or posts the keys to that process without activating it.
void PVLAppActions::sendKeyboardShortcut(const QString& binding, const QString& target, bool bringToFront,
                                         bool switchBack)
{
    // Read before anything is activated; afterwards the front app would be the target, and
    // switching back would lead nowhere.
    const qint64 frontPid = m_hooks.currentPid ? m_hooks.currentPid() : 0;
    qint64 pid = 0;
    if (target == QLatin1String(kAppUnderMouseCursor)) {
        // Without accessibility the app under the pointer is unknown: the keys reach none.
        if (!pvl::permissions().isProcessTrusted())
            return;
        pvl::Desktop& d = pvl::desktop();
        const QPointF at = d.pointerLocation();
        pvl::AXElement element;
        if (d.axElementAtPosition(d.axSystemWideElement(), float(at.x()), float(at.y()), &element) !=
            pvl::AXError::Success)
            return;
        const QVariant window = d.axAttributeValue(element, QLatin1String(pvl::AX::window));
        // The process of the window is preferred to that of the element under the pointer; the
        // element's own is used when no window attribute can be read.
        pid = window.canConvert<pvl::AXElement>() ? window.value<pvl::AXElement>().pid : element.pid;
    } else {
        pid = findPidForApp(target);
    }
    if (bringToFront) {
        pvl::systemControls().activateApplication(pid, true);
        m_actions.performShortcutForBinding(binding);
        // A wait of 0.01 seconds separates the keys from the switch back, which would otherwise
        // follow at once and could take the focus away before the app has read them.
        pvl::clock().sleepFor(0.01);
        if (switchBack)
            pvl::systemControls().activateApplication(frontPid, true);
        return;
    }
    if (pid == 0) {
        PVLLog("ACT", "shortcut %1 not sent: %2 is not running", binding, target);
        return;
    }
    sendKeysToBackgroundApp(binding, pid);
}

// Reads the row's stored options. An empty text, or one that is not a JSON object, leaves them at
// their defaults, the second with a log line.
PVLAppActions::ShowHideOptions PVLAppActions::showHideOptions(const QString& json)
{
    ShowHideOptions o;
    if (json.isEmpty())
        return o;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject()) {
        PVLLog("ACT", "show/hide options are not a JSON object; none apply");
        return o;
    }
    const QJsonObject object = doc.object();
    auto read = [&](const char* key) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return false;
        // Booleans as the forms write them; older rows keep 0 and 1.
        if (v.isBool())
            return v.toBool();
        // So true and 1 read as on, false and 0 as off; 2 or "yes" is logged and reads as off, and
        // a missing or null entry is off without a log line.
        if (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1))
            return v.toDouble() == 1;
        PVLLog("ACT", "show/hide option %1 is not a boolean; it reads NO", QLatin1String(key));
        return false;
    };
    o.onlyShow = read("PVLShowHideSpecificAppOnlyShow");
    o.onlyHide = read("PVLShowHideSpecificAppOnlyHide");
    o.onlyIfRunning = read("PVLShowHideSpecificAppOnlyIfRunning");
    o.cmdN = read("PVLShowHideSpecificAppCMDN");
    // Show-only and hide-only exclude each other; when both are set they cancel out and the action
    // toggles as usual.
    if (o.onlyShow && o.onlyHide)
        o.onlyShow = o.onlyHide = false;
    return o;
}

// Tells a document-like window from panels and tiny or faint helpers. The size limits are strict:
// 30 by 200 is rejected, while 31 by 31 with full opacity in layer 0 passes.
bool PVLAppActions::isNormalWindow(const pvl::WindowInfo& w)
{
    const bool panelLayer = w.layer >= 18 && w.layer <= 30;
    return !panelLayer && w.alpha > 0.3 && w.bounds.width() > 30 && w.bounds.height() > 30;
}

// Toggles one app. If it is not running it is launched; if it is visible and in front it is
// hidden; otherwise it is activated. The options take away one side of this: onlyIfRunning stops
// the launch, onlyShow stops the hiding, and onlyHide replaces the activation with hiding.
void PVLAppActions::showHideAppWithBundleIdentifier(const QString& bundleIdentifier, Gesture* row)
{
    const ShowHideOptions o = showHideOptions(row ? row->additionalActionString() : QString());
    pvl::Desktop& d = pvl::desktop();
    std::optional<pvl::RunningApplication> app;
    for (const pvl::RunningApplication& a : d.runningApplications()) {
        if (!bundleIdentifier.isEmpty() && a.bundleIdentifier == bundleIdentifier) {
            app = a;
            break;
        }
    }
    if (!app) {
        if (o.onlyIfRunning || bundleIdentifier.isEmpty())
            return;
        // A freshly started app has no process id to look at yet, so the new-window request is
        // handed to the hook by identifier instead of being timed here.
        if (!d.launchApplicationWithIdentifier(bundleIdentifier))
            PVLLog("ACT", "%1 could not be started", bundleIdentifier);
        else if (o.cmdN && m_hooks.setFireCMDNBundleIdentifier)
            m_hooks.setFireCMDNBundleIdentifier(bundleIdentifier);
        return;
    }
    const std::optional<pvl::RunningApplication> front = d.frontmostApplication();
    const bool active = front && front->pid == app->pid;
    // A running app that is visible but behind another one does not count as shown; it falls
    // through and is brought to the front.
    if (!app->hidden && active) {
        if (!o.onlyShow)
            d.hideRunningApplication(app->pid);
        return;
    }
    if (o.onlyHide) {
        d.hideRunningApplication(app->pid);
        return;
    }
    pvl::systemControls().activateApplication(app->pid, false);
    // The check waits 0.1 seconds after the activation before it looks at the window list. It
    // copies the process id, because app is a local that is gone by then.
    if (o.cmdN)
        later(kCmdNCheckDelay,
              [this, pid = app->pid, bundleIdentifier] { sendCmdNIfWithoutWindow(pid, bundleIdentifier); });
}

void PVLAppActions::sendCmdNIfWithoutWindow(qint64 pid, const QString& bundleIdentifier)
{
    // One normal window of the process is enough to stop. The shortcut is not addressed to the
    // process, so it relies on the activation done earlier.
    for (const pvl::WindowInfo& w : pvl::desktop().windowList())
        if (w.ownerPid == pid && isNormalWindow(w))
            return;
    const quint16 n = m_actions.keyCodeForCharacter(QStringLiteral("n"));
    // The key code for n is looked up and not fixed; if the lookup gives 45, the binding is
    // "55,45", command first and then the key.
    m_actions.performShortcutForBinding(QStringLiteral("55,%1").arg(n));
    PVLLog("ACT", "Sending CMD+N to %1", bundleIdentifier);
}

// ---- the application switcher

void PVLAppActions::applicationSwitcherSpecial(bool special, bool disableWarning)
{
    PVLActionTopic* system = m_n.topic(PVLActionTopicId::System);
    const QVariant gate = system
        ? system->perform(PVLOperation{PVLActionTopicId::System, QStringLiteral("checkLastAction")})
        : QVariant();
    // Only a valid answer of false stops the switcher. Without a system topic, or with no answer
    // from it, the value is invalid and the action goes ahead. The stop also resets the last
    // action to -1, so the refused call does not count as a switcher action.
    if (gate.isValid() && !gate.toBool()) {
        m_actions.setLastPerformedAction(-1);
        return;
    }
    m_actions.setLastPerformedAction(6);
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    const bool specialOn = defaults.boolForKey(QLatin1String(kSpecialAppSwitcher));
    if (!special && !disableWarning && !specialOn &&
        !defaults.boolForKey(QLatin1String(kSpecialAppSwitcherInfoShown))) {
        // Stored before the message is posted, so a second call arriving before the main thread
        // shows it does not post it again.
        defaults.setBool(QLatin1String(kSpecialAppSwitcherInfoShown), true);
        pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
            if (alive.lock())
                showAppSwitcherWarning();
        });
    }
    // The switcher runs while its modifier is held: Tab goes down and up with the
    // modifier's flag, then the modifier key itself goes down and up as an autorepeat,
    // which leaves the switcher open on the desktops that close it on the key's release.
    const int modifierKey = pvl::systemControls().applicationSwitcherModifierKey();
    // Tab must carry the flag that belongs to the desktop's own switcher key; 58 means Option, and
    // any other answer is treated as Command.
    const quint64 flag = modifierKey == 58 ? PVLEventSource::kOption : PVLEventSource::kCommand;
    pauseTaps();
    auto key = [&](int code, bool down, quint64 flags, bool autorepeat) {
        pvl::SyntheticEvent e;
        e.type = down ? pvl::SyntheticEvent::Type::KeyDown : pvl::SyntheticEvent::Type::KeyUp;
        e.keyCode = code;
        e.flags = flags;
        e.repeat = autorepeat;
        e.marker = PVLEventSource::kPointerMarker;
        e.tap = pvl::EventTap::Session;
        pvl::eventPoster().post(e);
    };
    key(kTabKey, true, flag, false);
    key(kTabKey, false, flag, false);
    key(modifierKey, true, flag, true);
    key(modifierKey, false, flag, true);
    if (special || specialOn) {
        if (m_hooks.cmdTab)
            m_hooks.cmdTab();
        if (m_hooks.setTrackpadCmdTab)
            m_hooks.setTrackpadCmdTab(true);
    }
    resumeTaps();
}

// Goes through a hook, so without one the message is dropped, though applicationSwitcherSpecial
// has already recorded it as shown.
void PVLAppActions::showAppSwitcherWarning()
{
    if (m_hooks.showInformation)
        m_hooks.showInformation(
            QStringLiteral("Pivolan Special Appswitcher"),
            QStringLiteral("You may also want to try the special Application Switcher Mode which can be activated in "
                           "the Preferences => Action Settings. It is nice to use with e.g. tiptap gestures. This "
                           "message will not be shown again."),
            QStringLiteral("OK"));
}

// Posts a scroll of 10 along the y axis through the pointer topic, with the taps paused around it;
// without that topic nothing is scrolled, but the taps are still resumed.
void PVLAppActions::leapBackwardApplicationSwitcher()
{
    pauseTaps();
    if (PVLActionTopic* pointer = m_n.topic(PVLActionTopicId::Pointer))
        pointer->perform(PVLOperation{
            PVLActionTopicId::Pointer, QStringLiteral("postScrollWheelEventWithOffset:"), {QPointF(0, 10)}});
    resumeTaps();
}
