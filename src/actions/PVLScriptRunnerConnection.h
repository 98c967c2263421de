#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <optional>

class QDBusServiceWatcher;
class QThread;

// One connection of the program to a runner service on the session bus: a bus connection
// of its own (the service keeps its compiled scripts per connection) and a watch on the
// service's name. Everything it does runs on the queue thread it was given, in order:
// requests, their answers, and the handlers.
//
// - Interruption: the service's process ended (its name lost its owner). The connection
//   stays usable; the next request starts the service again.
// - Invalidation: the connection was ended with invalidate(); it runs the invalidation
//   handler once and deletes itself.
// Every request is answered exactly once: with the service's text, or with nothing at
// once when the call failed, the service ended before answering, or the connection was
// ended.
class PVLScriptRunnerConnection : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void()>;
    using Answer = std::function<void(const std::optional<QString>& text)>;
    using ErrorHandler = std::function<void(const QDBusError& error)>;

    // Made on any thread; moves itself to the queue thread.
    PVLScriptRunnerConnection(const QString& serviceName, QThread* queue);
    ~PVLScriptRunnerConnection() override;

    QString serviceName() const { return m_serviceName; }

    // Set before resume(), or later on the queue thread.
    void setInterruptionHandler(Handler handler) { m_interruptionHandler = std::move(handler); }
    void setInvalidationHandler(Handler handler) { m_invalidationHandler = std::move(handler); }

    // Opens the bus connection and starts watching the service (asynchronously).
    void resume();
    // Ends the connection (asynchronously): waiting requests are answered with nothing,
    // the invalidation handler runs, the object goes.
    void invalidate();

    // Calls a method of the service's interface. When the call fails, errorHandler (if
    // any) gets the error first; answer always gets called once.
    void send(const QString& method, const QVariantList& arguments, Answer answer, ErrorHandler errorHandler = {});

private:
    struct Pending
    {
        Answer answer;
        ErrorHandler errorHandler;
    };
    void fail(quint64 id, const QDBusError& error);
    void failAll(const QDBusError& error);
    void serviceEnded();

    const QString m_serviceName;
    const QString m_busName;
    std::optional<QDBusConnection> m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_invalidated = false;
    quint64 m_nextId = 1;
    std::map<quint64, Pending> m_pending;
    Handler m_interruptionHandler;
    Handler m_invalidationHandler;
};
