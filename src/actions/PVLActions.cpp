// The action dispatch by number: the main-thread hop, the table's operations, the cases
// that need more than the table says, and the common tail.

#include "actions/PVLActions.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/statusmenu/PVLStatusItem.h"
#include "app/ui/PVLValueStrings.h"
#include "dispatch/PVLShortcutter.h"
#include "model/Gesture.h"
#include "model/PVLFile.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventPoster.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <cmath>

namespace {

// Compared with the row's isTouchpad(), which case 46 reads as a number: 10 and 9 each pick their
// own form of the application switcher.
constexpr qint64 kLeapClass = 10;
constexpr qint64 kKeyboardShortcutClass = 9;
// These two lengths lie on either side of the 100 that toggleMenubarIconsHidden tests; moving one
// across that limit would stop the toggle from flipping.
constexpr double kSquareStatusLength = -2;
constexpr double kHiddenIconsStatusLength = 10000;

QString launchPathOf(const Gesture* row)
{
    return row ? row->launchPath() : QString();
}
QString actionStringOf(const Gesture* row)
{
    return row ? row->additionalActionString() : QString();
}
QString additionalStringOf(const Gesture* row)
{
    return row ? row->additionalString() : QString();
}
// A number stored as text; anything that is not one reads 0.
qint64 integerOf(const QString& text)
{
    // Surrounding spaces are dropped and the rest must be a whole decimal number: " 12 " gives 12,
    // while "1.5" and empty text give 0.
    return text.trimmed().toLongLong();
}

// A point argument: nil when the text is not a point, so the operation does nothing.
QVariant pointArgument(const QString& text)
{
    const auto p = PVLActions::pointFromString(text);
    return p ? QVariant(*p) : QVariant();
}

} // namespace

std::optional<QPointF> PVLActions::pointFromString(const QString& text)
{
    return PVLValueStrings::pointFromString(text);
}

const char* PVLActionTopicName(PVLActionTopicId topic)
{
    static const char* const names[kPVLActionTopicCount] = {"pointer", "windows",  "text",
                                                            "system",  "touchbar", "clipboard"};
    return names[size_t(topic)];
}

// An invalid value comes back when no topic is installed, just as for an operation without a
// result, so callers that use the result have to allow for it.
QVariant PVLActions::topicPerform(PVLActionTopicId topic, const QString& name, const QVariantList& args, Gesture* row)
{
    PVLActionTopic* t = m_n.topic(topic);
    if (!t)
        return {};
    return t->perform(PVLOperation{topic, name, args, row});
}

// Runs one action and sees to its reply. A number without an entry runs no operation, yet it still
// passes the reset and the reply below, so a waiting caller can go on.
void PVLActions::performActionReal(qint64 action, Gesture* info, const QList<Gesture*>& remaining,
                                   const PVLReply& reply)
{
    applySettingsWhenActive();
    // The block captures the arguments and the reply by reference, so it has to finish before this
    // call returns.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] {
        // Set by the cases that hand the reply to somebody who answers it later.
        bool replyLater = false;
        if (const PVLActionNumbers::Entry* entry = PVLActionNumbers::entryFor(action))
            runEntry(*entry, action, info, reply, replyLater);
        // Done after the last action of a run, once its operation has been handed over; a script
        // started there may still be running.
        if (remaining.isEmpty())
            topicPerform(PVLActionTopicId::Text, QStringLiteral("resetState"));
        // When replyLater is true, a script runner or the dispatcher owns the reply, and answering
        // here as well would give it twice. Cases that give up early leave it false and are
        // answered here.
        if (!replyLater && reply)
            reply(QVariant());
    });
}

// Builds the argument list that entry.args asks for and sends one operation to the entry's topic.
// Inline and Binding return early because they do not use that call at the end. With a null row
// the text fields read as empty, so the operation still runs, with empty or zero arguments.
void PVLActions::runEntry(const PVLActionNumbers::Entry& entry, qint64 action, Gesture* row, const PVLReply& reply,
                          bool& replyLater)
{
    using A = PVLActionNumbers::Args;
    QVariantList args;
    switch (entry.args) {
    case A::Inline:
        runInline(action, row, reply, replyLater);
        return;
    case A::Binding:
        performShortcutForBinding(QString::fromLatin1(entry.binding));
        return;
    case A::None:
        break;
    case A::Row:
        // The variant holds the row as void*, so the receiver has to take it out as void* and cast
        // it back to Gesture*.
        args = {QVariant::fromValue(static_cast<void*>(row))};
        break;
    case A::LaunchPath:
        args = {launchPathOf(row)};
        break;
    case A::LaunchPathAndYes:
        args = {launchPathOf(row), true};
        break;
    case A::LaunchPathAndString:
        args = {launchPathOf(row), additionalStringOf(row)};
        break;
    case A::LaunchPathAndActionInteger:
        args = {launchPathOf(row), integerOf(actionStringOf(row))};
        break;
    case A::ActionString:
        args = {actionStringOf(row)};
        break;
    case A::ActionInteger:
        args = {integerOf(actionStringOf(row)), true};
        break;
    case A::LaunchPathFloat:
        // Read in single precision and then widened, so "0.1" arrives as about 0.1000000015; text
        // that is not a number arrives as 0.
        args = {double(launchPathOf(row).trimmed().toFloat())};
        break;
    case A::Point:
        args = {pointArgument(launchPathOf(row))};
        break;
    case A::PointAndInteger:
        args = {pointArgument(launchPathOf(row)), integerOf(row ? row->additionalInteger() : QString())};
        break;
    case A::ActionNumber:
        args = {action};
        break;
    case A::Yes:
        args = {true};
        break;
    case A::No:
        args = {false};
        break;
    case A::ModifierDown:
        // The flags held now are joined with the entry's own, so modifiers add up: 0x20000 held
        // and an entry flag of 0x100000 send 0x120000.
        args = {1, qint64(pvl::eventPoster().heldModifierFlags() | entry.flag)};
        break;
    case A::ModifierUp:
        args = {0, qint64(0)};
        break;
    }
    topicPerform(entry.topic, PVLActionNumbers::operationName(entry, action), args, row);
}

// Handles the entries marked Inline. The script, shell and named-trigger cases can take over the
// reply; the others leave replyLater false, so performActionReal answers once they return.
void PVLActions::runInline(qint64 action, Gesture* row, const PVLReply& reply, bool& replyLater)
{
    using T = PVLActionTopicId;
    switch (action) {
    case 46: {
        const qint64 triggerClass = row ? row->isTouchpad() : -1;
        if (triggerClass == kLeapClass)
            topicPerform(T::System, QStringLiteral("applicationSwitcherSpecial:"), {true}, row);
        else if (triggerClass == kKeyboardShortcutClass)
            topicPerform(T::System, QStringLiteral("applicationSwitcherSpecial:disableWarning:"), {false, true}, row);
        else
            topicPerform(T::System, QStringLiteral("applicationSwitcher"), {}, row);
        return;
    }
    case 49: {
        const QList<PVLFile*> files = row ? row->files() : QList<PVLFile*>();
        const QByteArray content = files.isEmpty() ? QByteArray() : files.first()->content();
        // A null QByteArray means that nothing is attached, and the path itself is opened. One
        // that is empty but not null still counts as content and is written out as an empty file.
        openPath(launchPathOf(row), content.isNull() ? nullptr : &content);
        return;
    }
    case 126:
        if (m_n.taps)
            m_n.taps->toggleSlowMouse();
        return;
    case 128:
        sendShortcutToSpecificApp(row);
        return;
    case 166:
        if (m_n.trackpad && m_n.trackpad->getSiriTouchpadMode() && m_n.delegate && !m_n.delegate->siriRemoteConnected())
            return;
        topicPerform(T::System, QStringLiteral("toggleTouchpadModeSiriRemote"), {}, row);
        return;
    case 172:
    case 195:
    case 252:
    case 253:
        runScript(action, row, reply, replyLater);
        return;
    case 177:
        showHideSpecificApp(row);
        return;
    case 206:
        runShellTask(row, reply, replyLater);
        return;
    case 248:
        if (m_n.dispatcher) {
            // From here the dispatcher owns the reply. Without a dispatcher the mark stays false
            // and performActionReal answers.
            replyLater = true;
            m_n.dispatcher->triggerNamedTrigger(launchPathOf(row), reply);
        }
        return;
    case 254:
        showHudFromJSON(launchPathOf(row));
        return;
    case 256: {
        // Stored even when nothing comes back: an invalid result reads as empty text and replaces
        // the selection of an earlier call.
        const QString selected = topicPerform(T::Text, QStringLiteral("selectionToClipBoard"), {}, row).toString();
        if (m_n.delegate)
            m_n.delegate->setTempVariable(QStringLiteral("selected_text"), selected);
        return;
    }
    case 265:
        toggleMenubarIconsHidden();
        return;
    case 269: {
        // A layout is only stored when one was made: a missing window manager must not
        // wipe the saved one.
        const QVariant layout =
            topicPerform(T::Windows, QStringLiteral("generateAllWindowLayoutDescription:"), {false}, row);
        if (layout.isValid())
            pvl::UserDefaults::standard().setObject(QStringLiteral("PVLSavedWindowLayout"), layout);
        return;
    }
    case 270:
        topicPerform(T::Windows, QStringLiteral("restoreLayout:"),
                     {pvl::UserDefaults::standard().objectForKey(QStringLiteral("PVLSavedWindowLayout"))}, row);
        return;
    default:
        return;
    }
}

// The number holds two choices: 172 is AppleScript on the main thread, 195 AppleScript in the
// background, 253 JavaScript on the main thread, 252 JavaScript in the background. Without runners
// it returns before replyLater is set, so the reply is still answered.
void PVLActions::runScript(qint64 action, Gesture* row, const PVLReply& reply, bool& replyLater)
{
    if (!m_n.scripts)
        return;
    replyLater = true;
    const QString path = actionStringOf(row);
    const bool onMainThread = action == 172 || action == 253;
    const bool javaScript = action == 252 || action == 253;
    // A script path in additionalActionString wins over the source text in launchPath. The path
    // runners take no language flag, so javaScript matters for source text alone.
    if (!path.isEmpty()) {
        if (onMainThread)
            m_n.scripts->runAppleScripWithPathOnMainThread(path, reply);
        else
            m_n.scripts->runAppleScripWithPathInBackground(path, reply);
        return;
    }
    if (onMainThread)
        m_n.scripts->runAppleScriptOnMainThread(launchPathOf(row), javaScript, reply);
    else
        m_n.scripts->runAppleScriptInBackground(launchPathOf(row), javaScript, reply);
}

// The settings come from additionalActionString, split at ":::", and the script from launchPath.
// With "/bin/sh:::-c:::x:::A=1" the runner gets "/bin/sh", "-c", the script and "A=1"; the third
// piece has to exist but is not passed on. Three pieces give an empty environment text.
void PVLActions::runShellTask(Gesture* row, const PVLReply& reply, bool& replyLater)
{
    const QString settings = actionStringOf(row);
    const QString separator = QStringLiteral(":::");
    if (!settings.contains(separator) || !m_n.scripts)
        return;
    const QStringList parts = settings.split(separator);
    if (parts.size() < 3)
        return;
    replyLater = true;
    m_n.scripts->runShellTaskWithLaunchPath(parts[0], parts[1], launchPathOf(row),
                                            parts.size() == 4 ? parts[3] : QString(), reply);
}

// Finds the application that gets the row's shortcut. A launchPath of more than two characters is
// the target as it stands; otherwise additionalString may name a bundle, which is looked up among
// the running applications. If that text is empty or not a valid URL, the short launchPath is
// used.
void PVLActions::sendShortcutToSpecificApp(Gesture* row)
{
    const qint64 mode = integerOf(row ? row->additionalInteger() : QString());
    const QString launchPath = launchPathOf(row);
    QString target;
    if (launchPath.size() > 2) {
        target = launchPath;
    } else {
        const QString text = additionalStringOf(row);
        const QUrl url(text, QUrl::StrictMode);
        if (text.isEmpty() || !url.isValid()) {
            target = launchPath;
        } else {
            // The running application started from that bundle; none: nothing is sent.
            const QString path = url.isLocalFile() ? url.toLocalFile() : text;
            for (const pvl::RunningApplication& app : pvl::desktop().runningApplications())
                if (!app.bundlePath.isEmpty() && app.bundlePath == path)
                    target = app.bundleIdentifier;
            if (target.isEmpty())
                return;
        }
    }
    // The mode sets the last two arguments: 0 gives neither, 1 gives bringToFront alone, 2 gives
    // bringToFront and switchBack.
    topicPerform(PVLActionTopicId::System, QStringLiteral("sendKeyboardShortcut:toApp:bringToFront:switchBack:"),
                 {row ? row->shortcut() : QString(), target, mode > 0, mode == 2}, row);
}

// launchPath may hold a bundle identifier or a bundle path. An identifier counts while such an
// application is running; other text without a slash ends here. A path that matches no running
// application still sends the operation, with an empty identifier and the row beside it.
void PVLActions::showHideSpecificApp(Gesture* row)
{
    const QString launchPath = launchPathOf(row);
    if (launchPath.isEmpty())
        return;
    const QList<pvl::RunningApplication> apps = pvl::desktop().runningApplications();
    QString identifier;
    bool known = false;
    for (const pvl::RunningApplication& app : apps)
        known = known || app.bundleIdentifier == launchPath;
    if (known) {
        identifier = launchPath;
    } else if (launchPath.contains(QLatin1Char('/'))) {
        const QUrl url(launchPath);
        const QString path = url.isLocalFile() ? url.toLocalFile() : launchPath;
        for (const pvl::RunningApplication& app : apps)
            if (!app.bundlePath.isEmpty() && app.bundlePath == path)
                identifier = app.bundleIdentifier;
    } else {
        return;
    }
    topicPerform(PVLActionTopicId::System, QStringLiteral("showHideAppWithBundleIdentifier:andTrigger:"),
                 {identifier, QVariant::fromValue(static_cast<void*>(row))}, row);
}

void PVLActions::showHudFromJSON(const QString& json)
{
    if (json.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (!doc.isObject()) {
        PVLLog("ACT", "HUD settings are not a JSON object: %1", error.errorString());
        return;
    }
    const QJsonObject o = doc.object();
    // Absent keys do not stop the call: title and detail become invalid values, duration and slide
    // direction become 0.
    const QVariantList args = {
        o.value(QLatin1String("PVLActionHUDTitle")).toVariant(),
        o.value(QLatin1String("PVLActionHUDDetail")).toVariant(),
        o.value(QLatin1String("PVLActionHUDDuration")).toVariant().toDouble(),
        PVLColor::colorWithRGBAString(o.value(QLatin1String("PVLActionHUDBackground")).toVariant()),
        o.value(QLatin1String("PVLActionHUDSlideDirection")).toVariant().toLongLong()};
    // Shown after the call has returned.
    pvl::MainThread::post([this, args, alive = std::weak_ptr<int>(m_alive)] {
        // The object may be gone when this runs; the weak pointer then no longer locks, and no
        // member is touched.
        if (alive.lock())
            topicPerform(PVLActionTopicId::System,
                         QStringLiteral("showHudWithBigText:andLittleText:duation:withColor:direction:"), args);
    });
}

void PVLActions::toggleMenubarIconsHidden()
{
    PVLStatusItem* item = m_n.delegate ? m_n.delegate->statusItem() : nullptr;
    const double length = item ? item->length() : 0;
    // The state is read from the item, not from the stored setting: a length of 10000 is over 100,
    // so the icons are shown again with -2; from -2 they are hidden with 10000.
    const bool hide = !(length > 100);
    if (item) {
        item->setLength(hide ? kHiddenIconsStatusLength : kSquareStatusLength);
        item->setButtonHidden(hide);
    }
    pvl::UserDefaults::standard().setBool(QStringLiteral("PVLMenubarIconsHidden"), hide);
}

// Opens a path, a URL or an application by name; with content, it writes a copy to the temporary
// folder and opens that. The branch for content returns on every path, so the checks after it see
// plain targets. Their order matters: scripts and workflows are turned away first, then missing
// local files, then bare names are launched, and the rest goes to openURL.
void PVLActions::openPath(const QString& pathText, const QByteArray* content)
{
    if (pathText.isEmpty())
        return;
    const bool isPath = pathText.startsWith(QLatin1Char('/'));
    QUrl url = isPath ? QUrl::fromLocalFile(pathText) : QUrl(pathText);
    if (content) {
        // The attached file goes into the temporary folder under its own name only: a
        // name that is empty or leads out of the folder writes nothing. It is written
        // without execute permission and opened as a document: attached files come with
        // presets and sync, so one is never run, whatever its kind.
        const QString name = (isPath ? pathText : url.path()).section(QLatin1Char('/'), -1);
        // The name is what follows the last slash: "/home/a/notes.txt" gives "notes.txt", a
        // trailing slash gives nothing.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
            PVLLog("ACT", "attached file without a usable name: %1", pathText);
            return;
        }
        const QString path = QDir(QDir::tempPath()).filePath(name);
        if (QFileInfo(path).suffix() == QLatin1String("scpt")) {
            PVLLog("ACT", "error loading script");
            return;
        }
        // QSaveFile replaces the target on commit, so a write that fails or falls short leaves an
        // earlier file of that name as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(*content) != content->size() || !file.commit()) {
            PVLLog("ACT", "could not write the attached file %1", path);
            return;
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!pvl::desktop().openDocument(path))
            PVLLog("ACT", "nothing could open the attached file %1", path);
        return;
    }
    const QString extension = QFileInfo(url.path()).suffix();
    if (extension == QLatin1String("scpt")) {
        PVLLog("ACT", "error loading script");
        return;
    }
    if (extension == QLatin1String("workflow")) {
        PVLLog("ACT", "workflow %1 not available on this system", pathText);
        return;
    }
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        PVLLog("ACT", "could not open %1: there is no such file", pathText);
        return;
    }
    // A bare name ("org.gnome.Calculator", "xterm.desktop") names an application's
    // desktop entry.
    if (!isPath && url.scheme().isEmpty()) {
        QString entry = pathText.trimmed();
        // Cuts off the eight characters of the suffix, so "xterm.desktop" and "xterm" start the
        // same entry.
        if (entry.endsWith(QLatin1String(".desktop")))
            entry.chop(int(qstrlen(".desktop")));
        if (!pvl::desktop().launchApplicationWithIdentifier(entry))
            PVLLog("ACT", "could not start %1: no application of that name could be started", pathText);
        return;
    }
    if (!url.isValid() || !pvl::desktop().openURL(url))
        PVLLog("ACT", "could not open %1", pathText);
}

// ---- the dispatcher's other calls ----------------------------------------------------------

quint16 PVLActions::keyCodeForCharacter(const QString& character)
{
    if (character.isEmpty())
        return 0xFFFF;
    // No layout service, or a character no key makes: the "no key" code.
    bool ok = false;
    // A failed conversion also yields 0, which could pass for a key code, so ok is tested as well.
    // The range test keeps a larger value from being cut to 16 bits, where 0x10041 would become
    // 0x41.
    const uint code =
        topicPerform(PVLActionTopicId::Text, QStringLiteral("keyCodeForCharacter:"), {character}).toUInt(&ok);
    return ok && code <= 0xFFFF ? quint16(code) : quint16(0xFFFF);
}

// Like the two calls below, this one does not hop to the main thread as performActionReal does, so
// the caller has to be there already.
void PVLActions::tabletMoveToX(double x, double y)
{
    topicPerform(PVLActionTopicId::Pointer, QStringLiteral("tabletMoveToX:y:"), {x, y});
}

void PVLActions::showHUDForGesture(Gesture* row)
{
    topicPerform(PVLActionTopicId::System, QStringLiteral("showHUDForGesture:"),
                 {QVariant::fromValue(static_cast<void*>(row))}, row);
}

void PVLActions::clicked()
{
    topicPerform(PVLActionTopicId::System, QStringLiteral("clicked"));
}
