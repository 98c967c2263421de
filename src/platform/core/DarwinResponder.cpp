/*
 * Answers one Darwin notification with another, by one of two routes chosen from the type of the
 * centre. For the D-Bus centre a worker owns a private connection and a thread on which an
 * Answerer object receives the question and sends the reply. For other centres a plain observer
 * posts the answer from within the delivery.
 */
#include "platform/core/DarwinResponder.h"

#include "platform/core/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>

#include <atomic>

namespace pvl {

namespace {

// Receives the Darwin signals of its own connection on the responder's thread.
class Answerer : public QObject
{
    Q_OBJECT
public:
    Answerer(QString connectionName, QString question, QString answer)
        : m_connectionName(std::move(connectionName)), m_question(std::move(question)), m_answer(std::move(answer))
    { }

public slots:
    void onDarwin(const QString& name)
    {
        // The subscription is to the whole interface, so other Darwin names arrive here too.
        if (name != m_question)
            return;
        auto msg = QDBusMessage::createSignal(DBusDistributedCenter::kObjectPath,
                                              DBusDistributedCenter::kDarwinInterface, QStringLiteral("Posted"));
        msg << m_answer;
        QDBusConnection(m_connectionName).send(msg);
    }

private:
    QString m_connectionName;
    QString m_question;
    QString m_answer;
};

} // namespace

class DarwinResponder::BusWorker
{
public:
    BusWorker(const QString& question, const QString& answer)
    {
        static std::atomic<int> counter{0};
        // Qt finds connections by name, and connecting under a name in use would return the
        // existing one, so each worker numbers its own.
        m_connectionName = QStringLiteral("pvl-darwin-responder-%1").arg(++counter);
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        m_answerer = new Answerer(m_connectionName, question, answer);
        // Signals reach the slot on the thread the receiver lives in, so the move comes before the
        // subscription.
        m_answerer->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_answerer, &QObject::deleteLater);
        m_thread.setObjectName(QStringLiteral("DarwinResponder"));
        m_thread.start(QThread::HighPriority);
        if (connection.isConnected())
            connection.connect(QString(), QString(), DBusDistributedCenter::kDarwinInterface, QStringLiteral("Posted"),
                               m_answerer, SLOT(onDarwin(QString)));
    }

    ~BusWorker()
    {
        // The order matters: first no new signals, then the thread ends, with any slot in progress
        // finished, and only then is the connection that slot uses closed.
        QDBusConnection(m_connectionName)
            .disconnect(QString(), QString(), DBusDistributedCenter::kDarwinInterface, QStringLiteral("Posted"),
                        m_answerer, SLOT(onDarwin(QString)));
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(m_connectionName);
    }

private:
    QString m_connectionName;
    QThread m_thread;
    Answerer* m_answerer = nullptr;
};

DarwinResponder::DarwinResponder(const QString& question, const QString& answer, DistributedNotificationCenter& center)
{
    if (dynamic_cast<DBusDistributedCenter*>(&center)) {
        m_worker = std::make_unique<BusWorker>(question, answer);
        return;
    }
    // The raw pointer is used again in the destructor, so the centre must outlive this object. On
    // the D-Bus route it stays null.
    m_center = &center;
    m_observer = center.addDarwinObserver(question, [c = &center, answer](const QString&) { c->postDarwin(answer); });
}

DarwinResponder::~DarwinResponder()
{
    if (m_center)
        m_center->removeObserver(m_observer);
}

} // namespace pvl

#include "DarwinResponder.moc"
