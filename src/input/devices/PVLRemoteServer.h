#pragma once

#include "actions/PVLActionTopics.h"
#include "app/startup/PVLRemoteServerEngine.h"
#include "input/devices/Brevaro.h"
#include "platform/core/Clock.h"

#include <QHash>
#include <QPointF>
#include <QSslConfiguration>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class Gesture;
namespace pvl {
class ObjectContext;
}

// What the remote server reaches in the rest of the program; the installation fills it
// with the real subsystems, tests with recording fakes. A missing neighbour does nothing.
struct PVLRemoteServerNeighbours
{
    // The action primitives: an operation of a topic by its name ("leftclickRemote").
    std::function<QVariant(PVLActionTopicId topic, const QString& operation, const QVariantList& arguments)> perform;
    // Runs the configured triggers of the type; whether one ran.
    std::function<bool(qint64 type)> dispatchTrigger;
    std::function<void(qint64 action)> performAction;
    std::function<void(const QString& binding)> performShortcutForBinding;
    // Opens a file or application given as a file URL (action 49 for a plain path).
    std::function<void(const QString& url)> openPath;
    std::function<void(Gesture* row)> performActionForGesture;
    std::function<pvl::ObjectContext*()> store;
    // The frontmost application's entry ("26"); empty when there is none.
    std::function<QVariantMap()> currentApp;
    std::function<QVariantMap()> mainMenubarDictionary;
    std::function<std::optional<QVariantMap>(const QString& identifier)> childrenDictionaryForIdentifier;
    std::function<bool()> btleActionsConfigured;
    std::function<void()> showPreferences;
    std::function<bool()> accessibilityTrusted;
    std::function<void()> askForAccessibility;
    std::function<void()> fetchWindowUnderCursorStartedByDrag;
    std::function<void(const QString& bundleIdentifier)> activateOrStartApp;
    // The system's natural scrolling setting (true when it is not known).
    std::function<bool()> naturalScrolling;
    // The TLS identity of the program's servers; nothing when there is none.
    std::function<void(std::function<void(const std::optional<QSslConfiguration>&)>)> sslConfiguration;
    std::function<void()> showEncryptionAlert;
    // The transport's own neighbours (the announcer, the pairing question).
    Brevaro::Neighbours transport;
};

// The Mac side of the phone remote: owns the transport, secures each new connection,
// carries out the phone's commands and answers its requests. Main thread.
class PVLRemoteServer : public PVLRemoteServerEngine, public BrevaroDelegate
{
public:
    // Moves and scrolls beyond this many points in one step are dropped.
    static constexpr double kMaxScrollOffset = 100;
    // Beacon identifiers kept at most.
    static constexpr int kMaxBeaconUUIDs = 64;

    explicit PVLRemoteServer(PVLRemoteServerNeighbours neighbours);
    ~PVLRemoteServer() override;

    // ---- PVLRemoteServerEngine
    QString description() const override { return QStringLiteral("PVLRemoteServer"); }
    void disconnectAllClients() override;
    void disconnectClient() override;
    void resetCursor() override;
    void accessibilityChanged() override;

    // ---- BrevaroDelegate
    void didReadCommandDictionary(const QString& command, const QVariantMap& dictionary, QSslSocket* socket,
                                  bool isServer) override;
    void didReadCommandWithString(const QString& command, const QString& string, QSslSocket* socket,
                                  bool isServer) override;
    void connectionStarted(QSslSocket* socket, const QString& host) override;
    void connectionDidSecure() override;
    void connectionClosed() override;

    // ---- data services
    QVariantMap configuredAppsAndActionsDictionaryMTWithIcons(bool withIcons) const;
    void sendAppsAndActionsDictionary();
    void appChanged();
    void triggerActionWithURLData(const QByteArray& data);
    void sendAccessibilityAPINeedsToBeEnabled();
    void enableBtle();
    void setPassword(const QString& digest);

    // The server the program runs now (null while the remote is off). Main thread.
    static PVLRemoteServer* current();

    Brevaro* transport() const { return m_bre.get(); }
    bool inverseScrolling() const { return m_inverseScrolling; }
    bool dragStarted() const { return m_dragStarted; }
    static bool sentDisplaySleeping();
    // The display went dark or came back (the display-power notices).
    static void setSentDisplaySleeping(bool sleeping);

private:
    using TextHandler = std::function<void(const QString& s, QSslSocket* socket)>;
    using ArchiveHandler = std::function<void(const QVariantMap& d, QSslSocket* socket)>;
    void buildTables();
    void prepareTLS(QSslSocket* socket);
    QVariant perform(PVLActionTopicId topic, const QString& operation, const QVariantList& arguments = {});
    void answer(QSslSocket* socket, const QString& command, const QVariant& dictionary);
    void move(const QString& s, double factor, const char* operation);
    void scroll(const QString& s);
    void updateScrollDirection(std::optional<qint64> value = std::nullopt);
    void browser(bool forward);
    void answerAppsAndActions(QSslSocket* socket);
    void addBeaconUUID(const QString& uuid);

    PVLRemoteServerNeighbours m_n;
    std::unique_ptr<Brevaro> m_bre;
    QHash<QString, TextHandler> m_text;
    QHash<QString, ArchiveHandler> m_archive;
    std::optional<QSslConfiguration> m_tls;

    qint64 m_timesMoved = 0;
    bool m_dragStarted = false;
    double m_lastMoveTime = 0;
    double m_oldScale = 1;
    bool m_increaseCursorSize = false;
    bool m_inverseScrolling = true;
    bool m_menubarRequested = false;
    pvl::Timer m_resetCursorTimer;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
