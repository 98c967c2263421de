/*
 * Serves the phone remote: it owns the Brevaro connection object, acts as its delegate and runs
 * what the phone asks for. Commands arrive by name, with a string or with a dictionary, and are
 * looked up in two tables that buildTables() fills with handlers. Handlers act through perform()
 * and the functions in m_n, which are tested before each call, and reply through answer() or
 * m_bre. State carried between commands covers the pointer (m_timesMoved, m_dragStarted,
 * m_increaseCursorSize) and the display-sleep flag. Delayed work that uses the object checks
 * m_alive first.
 */
#include "input/devices/PVLRemoteServer.h"

#include "actions/PVLActions.h"
#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "input/devices/PVLFileBrowser.h"
#include "input/devices/PVLRunningAppManager.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/archive/Archive.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/SystemServices.h"
#include "platform/store/ObjectContext.h"

#include <QCollator>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Set when the phone asks for action 13 and taken back by the next text command, which then wakes
// the display first.
bool g_sentDisplaySleeping = false;
PVLRemoteServer* g_current = nullptr;

constexpr qint64 kRemoteAppTriggerClass = 7;
constexpr qint64 kRemoteActionType = -1;
constexpr qint64 kSleepDisplayAction = 13;
constexpr qint64 kOpenFileAction = 49;
constexpr int kUnscaledMoves = 6;
constexpr double kQuickMoveSeconds = 0.01;
constexpr double kCursorGrowth = 2.0;
constexpr double kCursorResetSeconds = 2.5;
constexpr double kPairingAnswerDelaySeconds = 0.15;
constexpr double kDragWindowFetchDelaySeconds = 0.4;

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

QUrl fileURL(const QString& s)
{
    const QUrl url(s);
    return url.isLocalFile() ? url : QUrl::fromLocalFile(s);
}

// The picture an app entry of the "28" list carries.
QByteArray appIcon(const APP* app)
{
    QImage image;
    constexpr qint64 kActivationGroup = 3;
    // Stored icon data wins only for match mode 3; such an app without data falls through to the
    // cases below.
    if (app->processMatchMode() == kActivationGroup && !app->iconData().isEmpty())
        image = QImage::fromData(app->iconData());
    else if (app->bundleIdentifier() == APP::globalBundleIdentifier())
        // The network picture: the theme's where it has one, else the program's own.
        image = PVLImageHelpers::imageNamed(QStringLiteral("network"));
    else
        image = PVLImageHelpers::iconWithBundleIdentifier(app->bundleIdentifier());
    return PVLImageHelpers::thumbnailImageData(image);
}

} // namespace

bool PVLRemoteServer::sentDisplaySleeping()
{
    return g_sentDisplaySleeping;
}

void PVLRemoteServer::setSentDisplaySleeping(bool sleeping)
{
    g_sentDisplaySleeping = sleeping;
}

PVLRemoteServer* PVLRemoteServer::current()
{
    return g_current;
}

PVLRemoteServer::PVLRemoteServer(PVLRemoteServerNeighbours neighbours) : m_n(std::move(neighbours))
{
    g_current = this;
    // The tables are filled before the delegate is set, so the first command already finds its
    // handler. The handlers reach m_bre through this when they run, so it need not exist yet.
    buildTables();
    m_bre = std::make_unique<Brevaro>(m_n.transport);
    m_bre->publishWithServiceName(QStringLiteral("pvlremote"), {});
    m_bre->setDelegate(this);

    // A cursor left enlarged by an earlier run shrinks back.
    pvl::SystemServices& system = pvl::systemServices();
    if (const auto scale = system.cursorScale()) {
        m_oldScale = *scale;
        const QVariant stored = defaults().objectForKey(QStringLiteral("oldScale"));
        // With 1.0 stored, a current scale of 3.0 means the growth of 2.0 was never undone, and
        // m_oldScale goes back to 1.0. A scale that does not fit this pattern is kept and stored
        // for the next run.
        if (stored.isValid() && m_oldScale == stored.toDouble() + kCursorGrowth) {
            m_oldScale -= kCursorGrowth;
            system.setCursorScale(m_oldScale);
        }
        defaults().setDouble(QStringLiteral("oldScale"), m_oldScale);
    }
    updateScrollDirection();
}

PVLRemoteServer::~PVLRemoteServer()
{
    // A newer server may have taken over g_current; only the one it points to clears it.
    if (g_current == this)
        g_current = nullptr;
    // The timer and the delegate both lead back into this object, so both are cut before the
    // members go.
    m_resetCursorTimer.cancel();
    if (m_bre)
        m_bre->setDelegate(nullptr);
}

QVariant PVLRemoteServer::perform(PVLActionTopicId topic, const QString& operation, const QVariantList& arguments)
{
    return m_n.perform ? m_n.perform(topic, operation, arguments) : QVariant();
}

void PVLRemoteServer::answer(QSslSocket* socket, const QString& command, const QVariant& dictionary)
{
    // A datagram's command has nobody to answer.
    if (socket)
        m_bre->sendSecureCommandDictionary(command, dictionary, socket);
}

// ---- engine

void PVLRemoteServer::disconnectAllClients()
{
    m_bre->disconnectAllClients();
}

void PVLRemoteServer::disconnectClient()
{
    // The delegate is cleared first, so closing the connection does not call back into
    // connectionClosed(). Only the constructor sets it, so this object hears nothing more
    // afterwards.
    m_bre->setDelegate(nullptr);
    m_bre->disconnectClient();
}

void PVLRemoteServer::resetCursor()
{
    m_resetCursorTimer.cancel();
    pvl::systemServices().setCursorScale(m_oldScale);
}

void PVLRemoteServer::accessibilityChanged()
{
    // Follows up an earlier "22" once accessibility is granted. The flag is cleared so that later
    // changes do not send the menu bar again unasked.
    if (m_menubarRequested && m_n.accessibilityTrusted && m_n.accessibilityTrusted()) {
        m_menubarRequested = false;
        if (m_n.mainMenubarDictionary)
            m_bre->sendSecureCommandDictionary(QStringLiteral("23"), m_n.mainMenubarDictionary());
    }
}

void PVLRemoteServer::setPassword(const QString& digest)
{
    m_bre->setPassword(digest);
}

// ---- connections

void PVLRemoteServer::connectionStarted(QSslSocket* socket, const QString&)
{
    prepareTLS(socket);
}

void PVLRemoteServer::prepareTLS(QSslSocket* socket)
{
    // The configuration is kept in m_tls and reused for later connections. Until it is there, each
    // new connection asks for it again.
    if (m_tls) {
        m_bre->startTLS(socket, *m_tls);
        return;
    }
    if (!m_n.sslConfiguration)
        return;
    // The answer may come late: alive tells whether this server still exists, guard whether the
    // socket does. m_tls is stored even when the socket is gone, so the next connection can use
    // it.
    QPointer<QSslSocket> guard = socket;
    std::weak_ptr<int> alive = m_alive;
    m_n.sslConfiguration([this, alive, guard](const std::optional<QSslConfiguration>& tls) {
        if (alive.expired())
            return;
        if (!tls) {
            PVLLog("PVRERROR", "no TLS identity for the remote connection");
            if (m_n.showEncryptionAlert)
                m_n.showEncryptionAlert();
            return;
        }
        m_tls = tls;
        if (guard)
            m_bre->startTLS(guard, *tls);
    });
}

void PVLRemoteServer::connectionDidSecure()
{
    defaults().setBool(QStringLiteral("PVLRemoteConnectedOnce"), true);
    appChanged();
}

void PVLRemoteServer::connectionClosed()
{
    // Resets modifiers the phone switched on, for example with "CMD", and can no longer switch
    // off.
    perform(PVLActionTopicId::Text, QStringLiteral("resetModifierState"));
}

// ---- commands

void PVLRemoteServer::didReadCommandWithString(const QString& command, const QString& string, QSslSocket* socket, bool)
{
    // Reads and clears the flag in one step before the handler runs. A "12" that asks for action
    // 13 sets it again afterwards, so not that command but the next one wakes the display.
    if (std::exchange(g_sentDisplaySleeping, false))
        perform(PVLActionTopicId::System, QStringLiteral("wakeDisplay"));
    const auto it = m_text.constFind(command);
    if (it != m_text.cend())
        it.value()(string, socket);
}

void PVLRemoteServer::didReadCommandDictionary(const QString& command, const QVariantMap& dictionary,
                                               QSslSocket* socket, bool)
{
    const auto it = m_archive.constFind(command);
    if (it != m_archive.cend())
        it.value()(dictionary, socket);
}

void PVLRemoteServer::buildTables()
{
    using T = PVLActionTopicId;
    // Makes a handler that runs one operation and ignores the string. The lambda keeps the bare
    // pointer, so name must be a string literal; the same goes for the helpers below that take a
    // char pointer.
    auto op = [this](T topic, const char* name) {
        return [this, topic, name](const QString&, QSslSocket*) { perform(topic, QLatin1String(name)); };
    };
    // Clicks are dropped between "4" and "5", while a drag holds the button. times is 2 for "l",
    // which clicks twice.
    auto unlessDragging = [this](const char* name, int times) {
        return [this, name, times](const QString&, QSslSocket*) {
            if (m_dragStarted)
                return;
            for (int i = 0; i < times; ++i)
                perform(T::Pointer, QLatin1String(name));
        };
    };
    auto trigger = [this](qint64 type) {
        return [this, type](const QString&, QSslSocket*) {
            if (m_n.dispatchTrigger)
                m_n.dispatchTrigger(type);
        };
    };
    // The browser step is the fallback, taken when dispatchTrigger is missing or returns false; a
    // true result suppresses it.
    auto triggerOrBrowser = [this](qint64 type, bool forward) {
        return [this, type, forward](const QString&, QSslSocket*) {
            if (!m_n.dispatchTrigger || !m_n.dispatchTrigger(type))
                browser(forward);
        };
    };
    auto store = [](const char* key) {
        return [key](const QString& s, QSslSocket*) { defaults().setString(QLatin1String(key), s); };
    };
    auto apps = [](void (PVLRunningAppManager::*member)(const QString&)) {
        return [member](const QString& s, QSslSocket*) { (PVLRunningAppManager::sharedInstance().*member)(s); };
    };

    m_text = {
        {QStringLiteral("33"), [this](const QString&, QSslSocket*) { m_increaseCursorSize = true; }},
        {QStringLiteral("f"), [this](const QString& s, QSslSocket*) { move(s, 4, "moveMouseRelativeX:andY:"); }},
        {QStringLiteral("1"),
         [this](const QString& s, QSslSocket*) { move(s, 2, "moveMouseWithAccelerationAndWithDeltaX:deltaY:"); }},
        {QStringLiteral("b"),
         [this](const QString&, QSslSocket*) {
             // Ends a run of moves: the count starts again, so the next six moves are slowed once
             // more.
             m_timesMoved = 0;
             m_increaseCursorSize = false;
             perform(T::Pointer, QStringLiteral("endScroll"));
         }},
        {QStringLiteral("2"), unlessDragging("leftclickRemote", 1)},
        {QStringLiteral("3"), unlessDragging("rightclick", 1)},
        {QStringLiteral("l"), unlessDragging("leftclickRemote", 2)},
        {QStringLiteral("scr"),
         [this](const QString& s, QSslSocket*) {
             defaults().setInteger(QStringLiteral("PVRMessageChangeScrollDirection"), s.toLongLong());
             updateScrollDirection(s.toLongLong());
         }},
        {QStringLiteral("i"), triggerOrBrowser(302, true)},
        {QStringLiteral("sright"), [this](const QString&, QSslSocket*) { browser(true); }},
        {QStringLiteral("35"), [this](const QString&, QSslSocket*) { appChanged(); }},
        {QStringLiteral("h"), triggerOrBrowser(301, false)},
        {QStringLiteral("sleft"), [this](const QString&, QSslSocket*) { browser(false); }},
        {QStringLiteral("4"),
         [this](const QString&, QSslSocket*) {
             perform(T::Pointer, QStringLiteral("startDrag"));
             m_bre->sendSecureCommandWithString(QStringLiteral("a"), QString());
             m_dragStarted = true;
             // The function is handed to the clock by itself, without this object, so it needs no
             // m_alive check even when it runs after the server is gone.
             if (m_n.accessibilityTrusted && m_n.accessibilityTrusted() && m_n.fetchWindowUnderCursorStartedByDrag)
                 pvl::clock().callAfter(kDragWindowFetchDelaySeconds, m_n.fetchWindowUnderCursorStartedByDrag);
         }},
        {QStringLiteral("5"),
         [this](const QString&, QSslSocket*) {
             // A "5" without a running drag sends no stopDrag, but it still switches the cursor
             // growth off.
             if (m_dragStarted)
                 perform(T::Pointer, QStringLiteral("stopDrag"));
             m_dragStarted = false;
             m_increaseCursorSize = false;
         }},
        {QStringLiteral("CMD"), op(T::Text, "enableCMD")},
        {QStringLiteral("NOCMD"), op(T::Text, "disableCMD")},
        {QStringLiteral("CTRL"), op(T::Text, "enableCtrl")},
        {QStringLiteral("NOCTRL"), op(T::Text, "disableCtrl")},
        {QStringLiteral("OPT"), op(T::Text, "enableOpt")},
        {QStringLiteral("NOOPT"), op(T::Text, "disableOpt")},
        {QStringLiteral("SHIFT"), op(T::Text, "enableShift")},
        {QStringLiteral("NOSHIFT"), op(T::Text, "disableShift")},
        {QStringLiteral("FN"), op(T::Text, "enableFN")},
        {QStringLiteral("NOFN"), op(T::Text, "disableFN")},
        {QStringLiteral("14"),
         [this](const QString& s, QSslSocket*) {
             perform(T::Text, QStringLiteral("typeString:withDelay:dontWaitForUpping:"), {s, 0, true});
         }},
        {QStringLiteral("e"), op(T::Pointer, "middleclick")},
        {QStringLiteral("15"),
         [this](const QString& s, QSslSocket*) {
             const qint64 code = s.toLongLong();
             // Codes 36 and 51 are posted straight as key down, then key up. Other strings go on
             // as a binding: "58,124" is no number, so toLongLong() gives 0 and the second branch
             // is taken.
             if (code == 36 || code == 51) {
                 for (bool down : {true, false})
                     perform(T::System, QStringLiteral("postKeyCodeEvent:isKeyDown:isRepeat:"), {code, down, false});
             } else if (m_n.performShortcutForBinding) {
                 m_n.performShortcutForBinding(s);
             }
         }},
        {QStringLiteral("13"), [this](const QString& s, QSslSocket*) { scroll(s); }},
        {QStringLiteral("12"),
         [this](const QString& s, QSslSocket*) {
             const qint64 action = s.toLongLong();
             if (action == kSleepDisplayAction)
                 g_sentDisplaySleeping = true;
             if (m_n.performAction)
                 m_n.performAction(action);
         }},
        {QStringLiteral("7"),
         [this](const QString&, QSslSocket* socket) {
             answer(socket, QStringLiteral("8"), PVLFileBrowser::favoritesWithIcons(true));
         }},
        {QStringLiteral("9"),
         [this](const QString& s, QSslSocket* socket) {
             // A folder is listed back to the phone; a non-empty path other than the favorites
             // marker is opened on this computer and gets no reply.
             if (PVLFileBrowser::isFolder(s))
                 answer(socket, QStringLiteral("10"), PVLFileBrowser::contentsOfFolder(s, 2));
             else if (!s.isEmpty() && s != PVLFileBrowser::kFavoritesMarker && m_n.openPath)
                 m_n.openPath(fileURL(s).toString());
         }},
        {QStringLiteral("j"), store("PVRMouseSpeed")},
        {QStringLiteral("k"), store("PVRScrollSpeed")},
        {QStringLiteral("16"),
         [this](const QString&, QSslSocket* socket) {
             answer(socket, QStringLiteral("17"),
                    PVLRunningAppManager::sharedInstance().currentlyRunningApplications());
         }},
        {QStringLiteral("20"), apps(&PVLRunningAppManager::bringToFrontAppWithBundleIdentifier)},
        {QStringLiteral("18"), apps(&PVLRunningAppManager::quitAppWithBundleIdentifier)},
        {QStringLiteral("19"), apps(&PVLRunningAppManager::forceQuitAppWithBundleIdentifier)},
        {QStringLiteral("21"), apps(&PVLRunningAppManager::hideAppWithWithBundleIdentifier)},
        {QStringLiteral("36"),
         [this](const QString& s, QSslSocket* socket) {
             answer(socket, QStringLiteral("37"), PVLFileBrowser::listOpenWithForPath(fileURL(s)));
         }},
        {QStringLiteral("GETF"),
         [this](const QString& s, QSslSocket*) {
             if (s.isEmpty())
                 return;
             if (const auto contents = PVLFileBrowser::contentsOfFile(fileURL(s)))
                 m_bre->sendSecureCommandDictionary(QStringLiteral("RETURNF"), *contents);
         }},
        {QStringLiteral("BEACUUID"), [this](const QString& s, QSslSocket*) { addBeaconUUID(s); }},
        {QStringLiteral("22"),
         [this](const QString&, QSslSocket* socket) {
             // Remembered so that accessibilityChanged() can send the menu bar again once access
             // is granted; the answer below does not wait for that.
             m_menubarRequested = true;
             if (m_n.mainMenubarDictionary)
                 answer(socket, QStringLiteral("23"), m_n.mainMenubarDictionary());
         }},
        {QStringLiteral("24"),
         [this](const QString& s, QSslSocket* socket) {
             if (!m_n.childrenDictionaryForIdentifier)
                 return;
             if (const auto children = m_n.childrenDictionaryForIdentifier(s))
                 answer(socket, QStringLiteral("25"), *children);
         }},
        {QStringLiteral("n"), op(T::System, "uaZoomIn")},
        {QStringLiteral("m"), op(T::System, "uaZoomOut")},
        {QStringLiteral("30"),
         [this](const QString& s, QSslSocket*) {
             if (m_n.activateOrStartApp)
                 m_n.activateOrStartApp(s);
         }},
        {QStringLiteral("voldown"), trigger(306)},
        {QStringLiteral("volup"), trigger(305)},
        {QStringLiteral("shaken"), trigger(300)},
        {QStringLiteral("swipeup"), trigger(303)},
        {QStringLiteral("swipedown"), trigger(304)},
        {QStringLiteral("32"),
         [this](const QString&, QSslSocket* socket) {
             if (m_n.askForAccessibility)
                 m_n.askForAccessibility();
             if (m_n.mainMenubarDictionary)
                 answer(socket, QStringLiteral("23"), m_n.mainMenubarDictionary());
         }},
        {QStringLiteral("g"),
         [this](const QString&, QSslSocket*) {
             if (m_n.showPreferences)
                 m_n.showPreferences();
         }},
    };

    m_archive = {
        {QStringLiteral("27"), [this](const QVariantMap&, QSslSocket* socket) { answerAppsAndActions(socket); }},
        {QStringLiteral("pwd"),
         [this](const QVariantMap&, QSslSocket* socket) {
             // The list is the phone's first frame after "sx": what is sent to every
             // connection meanwhile (an app switch) follows it.
             m_bre->holdFramesUntilAnswer(socket);
             // The phone may disconnect within the 0.15 seconds, so the socket is held by a
             // QPointer. The list is built when the timer fires and thus shows the presets as they
             // are then.
             QPointer<QSslSocket> guard = socket;
             std::weak_ptr<int> alive = m_alive;
             pvl::clock().callAfter(kPairingAnswerDelaySeconds, [this, alive, guard] {
                 if (!alive.expired() && guard)
                     m_bre->sendAnswerAndHeldFrames(QStringLiteral("28"),
                                                    configuredAppsAndActionsDictionaryMTWithIcons(true), guard);
             });
         }},
        {QStringLiteral("38"),
         [this](const QVariantMap& d, QSslSocket*) {
             const QString path = d.value(QStringLiteral("filePath")).toString();
             if (!path.isEmpty())
                 perform(T::System, QStringLiteral("openFile:withApplication:"),
                         {fileURL(path), d.value(QStringLiteral("appName")).toString()});
         }},
        {QStringLiteral("29"),
         [this](const QVariantMap& d, QSslSocket*) {
             if (d.contains(QStringLiteral("url")))
                 triggerActionWithURLData(d.value(QStringLiteral("url")).toByteArray());
         }},
        {QStringLiteral("c"),
         [this](const QVariantMap& d, QSslSocket*) {
             const QString folder = d.value(QStringLiteral("folder")).toString();
             if (folder.isEmpty())
                 return;
             const qint64 index = d.value(QStringLiteral("index")).toLongLong();
             // Icons go out in two batches around the index: for 10, one "d" starts at 5 and one
             // at 10.
             for (qint64 from : {index - 5, index})
                 m_bre->sendSecureCommandDictionary(QStringLiteral("d"), PVLFileBrowser::iconsForFolder(folder, from));
         }},
    };
}

void PVLRemoteServer::move(const QString& s, double factor, const char* operation)
{
    // A string that holds no point changes nothing, not even the move count or the timer.
    const auto point = PVLActions::pointFromString(s);
    if (!point)
        return;
    m_resetCursorTimer.cancel();
    ++m_timesMoved;
    const double now = pvl::clock().now();
    // With (6, 3) and factor 4, moves 1 to 6 after a "b" give (2, 1). From the seventh on, a move
    // less than 10 ms after the last gives (6, 3) and a slower one (24, 12). With factor 2 the
    // slower one is (12, 6).
    QPointF delta = *point / 3;
    if (m_timesMoved > kUnscaledMoves)
        delta = now - m_lastMoveTime < kQuickMoveSeconds ? *point : *point * factor;
    m_lastMoveTime = now;
    perform(PVLActionTopicId::Pointer, QLatin1String(operation), {delta.x(), delta.y()});
    if (m_increaseCursorSize) {
        // The scale is set from m_oldScale, not added to the current one, so repeated moves do not
        // make the cursor grow further.
        pvl::systemServices().setCursorScale(m_oldScale + kCursorGrowth);
        std::weak_ptr<int> alive = m_alive;
        m_resetCursorTimer = pvl::clock().callAfter(kCursorResetSeconds, [this, alive] {
            if (!alive.expired())
                resetCursor();
        });
    }
}

void PVLRemoteServer::scroll(const QString& s)
{
    const auto point = PVLActions::pointFromString(s);
    if (!point)
        return;
    const QPointF offset = m_inverseScrolling ? *point : -*point;
    // An offset beyond the limit on either axis is dropped whole, not clipped to the limit.
    if (std::abs(offset.x()) > kMaxScrollOffset || std::abs(offset.y()) > kMaxScrollOffset)
        return;
    perform(PVLActionTopicId::Pointer, QStringLiteral("postScrollWheelEventWithOffset:"), {offset});
}

void PVLRemoteServer::updateScrollDirection(std::optional<qint64> value)
{
    // 1 means inverse, any other non-zero value means not inverse. 0, which a missing or
    // unreadable setting also gives, asks the system; without naturalScrolling the result is
    // inverse.
    const qint64 direction =
        value ? *value : defaults().objectForKey(QStringLiteral("PVRMessageChangeScrollDirection")).toLongLong();
    if (direction != 0)
        m_inverseScrolling = direction == 1;
    else
        m_inverseScrolling = m_n.naturalScrolling ? m_n.naturalScrolling() : true;
}

void PVLRemoteServer::browser(bool forward)
{
    // Back and forward in the frontmost browser: its Alt+Left / Alt+Right shortcuts.
    if (m_n.performShortcutForBinding)
        m_n.performShortcutForBinding(forward ? QStringLiteral("58,124") : QStringLiteral("58,123"));
    perform(PVLActionTopicId::Pointer, QStringLiteral("moveMouseRelativeX:andY:"), {1.0, 1.0});
}

void PVLRemoteServer::addBeaconUUID(const QString& uuid)
{
    QVariantMap beacons = defaults().objectForKey(QStringLiteral("PVRBeaconUUIDs")).toMap();
    // A known identifier skips the limit, so it still reaches the check below when the list is
    // full. An empty one, or a new one when the limit is reached, is logged and ends here.
    if (!beacons.contains(uuid)) {
        if (uuid.isEmpty() || beacons.size() >= kMaxBeaconUUIDs) {
            PVLLog("PVR", "beacon identifier not kept: %1 are stored already", beacons.size());
            return;
        }
        beacons.insert(uuid, QString(""));
        defaults().setObject(QStringLiteral("PVRBeaconUUIDs"), beacons);
    }
    if (m_n.btleActionsConfigured && m_n.btleActionsConfigured())
        enableBtle();
}

void PVLRemoteServer::enableBtle()
{
    m_bre->sendSecureCommandWithString(QStringLiteral("BEACON"), QString(""));
}

void PVLRemoteServer::sendAccessibilityAPINeedsToBeEnabled()
{
    m_bre->sendSecureCommandWithString(QStringLiteral("34"), QString(""));
}

// ---- data services

void PVLRemoteServer::answerAppsAndActions(QSslSocket* socket)
{
    const QVariantMap apps = configuredAppsAndActionsDictionaryMTWithIcons(true);
    answer(socket, QStringLiteral("28"), apps);
}

QVariantMap PVLRemoteServer::configuredAppsAndActionsDictionaryMTWithIcons(bool withIcons) const
{
    pvl::ObjectContext* store = m_n.store ? m_n.store() : nullptr;
    if (!store)
        return {};
    QList<APP*> apps = store->fetch<APP>(APP::fetchRequest());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QString global = QStringLiteral("Global");
    // "Global" comes first, the rest alphabetically without regard to case. Returning ga when only
    // one of the two is "Global" gives consistent answers for both argument orders, as the sort
    // requires; apps that compare equal keep the order of the fetch.
    std::stable_sort(apps.begin(), apps.end(), [&](const APP* a, const APP* b) {
        const bool ga = a->name() == global;
        const bool gb = b->name() == global;
        if (ga != gb)
            return ga;
        return collator.compare(a->name(), b->name()) < 0;
    });
    QVariantMap result;
    int appNumber = 0;
    for (const APP* app : apps) {
        QList<Gesture*> rows = app->Apps_Gestures();
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Gesture* a, const Gesture* b) { return a->order() < b->order(); });
        QVariantMap actions;
        int actionNumber = 0;
        qint64 previousOrder = 0;
        for (const Gesture* row : rows) {
            // A row without a number takes that of the row before it: after a 5 it gets 5, and as
            // the first row it gets 0. previousOrder is updated before the filter, so skipped rows
            // count too.
            const qint64 order = row->orderNumber().value_or(previousOrder);
            previousOrder = order;
            const Preset* preset = row->belongsToPreset();
            // Only rows of an activated preset with the phone's trigger class and type are listed.
            // One with neither icon nor name is left out below, as it would give the phone nothing
            // to show.
            if (!preset || preset->activated() <= 0 || row->isTouchpad() != kRemoteAppTriggerClass ||
                row->gestureType() != kRemoteActionType)
                continue;
            const QByteArray icon = row->icondata();
            const QString name = row->desc();
            if (icon.isEmpty() && name.isEmpty())
                continue;
            // "url" carries the archived object URI of the row; the phone sends it back with "29",
            // and triggerActionWithURLData() finds the row by it.
            QVariantMap entry{
                {QStringLiteral("name"), name.isNull() ? QString("") : name},
                {QStringLiteral("url"), pvl::Archive::archivedDataWithRootObject(row->objectURI().toString())},
                {QStringLiteral("order"), order}};
            if (!icon.isEmpty())
                entry.insert(QStringLiteral("icondata"), icon);
            // Only kept rows use up a number, so the keys run 0, 1, 2 without gaps. The map sorts
            // them as text, "10" before "2", so the order lies in the numbers and not in the map's
            // sequence.
            actions.insert(QString::number(actionNumber++), entry);
        }
        // An app without a listed action is left out and uses up no number.
        if (actions.isEmpty())
            continue;
        QVariantMap entry{{QStringLiteral("appName"), app->name()},
                          {QStringLiteral("bundleIdentifier"), app->bundleIdentifier()},
                          {QStringLiteral("appDict"), actions}};
        // withIcons decides only about the app's picture; the icons of the actions are included
        // either way.
        if (withIcons)
            entry.insert(QStringLiteral("appIcon"), appIcon(app));
        result.insert(QString::number(appNumber++), entry);
    }
    return result;
}

void PVLRemoteServer::sendAppsAndActionsDictionary()
{
    // Sends the list twice, first in the smaller form without app pictures and then complete.
    for (bool withIcons : {false, true})
        m_bre->sendSecureCommandDictionary(QStringLiteral("28"),
                                           configuredAppsAndActionsDictionaryMTWithIcons(withIcons));
}

void PVLRemoteServer::appChanged()
{
    // Without a connection the store is not queried at all.
    if (m_bre->connectedCount() < 1)
        return;
    updateScrollDirection();
    m_bre->sendSecureCommandDictionary(QStringLiteral("26"), m_n.currentApp ? m_n.currentApp() : QVariantMap());
    m_bre->sendSecureCommandDictionary(QStringLiteral("28"), configuredAppsAndActionsDictionaryMTWithIcons(true));
}

void PVLRemoteServer::triggerActionWithURLData(const QByteArray& data)
{
    bool ok = false;
    const QVariant uri = pvl::Archive::unarchiveObjectWithData(data, &ok);
    pvl::ObjectContext* store = m_n.store ? m_n.store() : nullptr;
    // The data comes from the phone, so it must unpack to a string before it is used as a URI.
    if (!ok || uri.typeId() != QMetaType::QString || !store)
        return;
    // The cast gives null for a stored object that is no Gesture, so such a URI ends here without
    // an action.
    auto* row = dynamic_cast<Gesture*>(store->objectWithURI(uri.toString()));
    if (!row)
        return;
    // Same rule as for "12": the flag is set before the action runs, so the next text command
    // wakes the display.
    if (row->action() == kSleepDisplayAction)
        g_sentDisplaySleeping = true;
    if (m_n.performActionForGesture)
        m_n.performActionForGesture(row);
}
