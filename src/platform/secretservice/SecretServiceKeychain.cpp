/*
 * Reads, writes and deletes passwords through QtKeychain jobs, with a second way of reading that
 * talks to the Secret Service over D-Bus. Each public method copies its arguments into a closure,
 * moves to the main thread, builds a job with makeJob, connects its finished signal and only then
 * starts it. A read that ends in EntryNotFound goes on to a chain of asynchronous calls: open a
 * session, search, fetch the secret, close the session. What a later step needs travels in
 * captured values, and the outcome reaches the caller through its callback alone.
 */
#include "platform/secretservice/SecretServiceKeychain.h"

#include "platform/core/MainThread.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <qt6keychain/keychain.h>

namespace pvl {

namespace {

// QtKeychain's jobs belong to a thread with an event loop: they are made and started on
// the main thread, whatever thread asked.
void onMainThread(std::function<void()> fn)
{
    // On the main thread fn runs before this returns; from another thread it is queued, so a
    // caller cannot count on the job having been started when its call returns.
    if (MainThread::isMainThread())
        fn();
    else
        MainThread::post(std::move(fn));
}

template <typename JobType> JobType* makeJob(const QString& service, const QString& account)
{
    // The job deletes itself after it has finished, so nobody else deletes it and the pointer is
    // good only until the finished handler returns. The caller connects that handler before
    // start(), or the result could be missed.
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    // Never fall back to a settings file in the clear when no keychain answers.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

// ---- items named only by service and account

const QString kSecretsService = QStringLiteral("org.freedesktop.secrets");

QDBusMessage secretsCall(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& arguments)
{
    // Only builds the message: secretsAsk sends it where the reply matters, while closing a
    // session sends it without waiting.
    QDBusMessage call = QDBusMessage::createMethodCall(kSecretsService, path, interface, method);
    call.setArguments(arguments);
    return call;
}

// Sends the call and hands the reply (an error reply too) to then, on this thread.
void secretsAsk(const QDBusMessage& call, std::function<void(const QDBusMessage&)> then)
{
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    // The watcher holds the reply, so it has to outlive this function. deleteLater() only
    // schedules its end, which leaves reply() readable on the next line.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        then(watcher->reply());
    });
}

QList<QDBusObjectPath> objectPaths(const QVariant& value)
{
    QList<QDBusObjectPath> paths;
    // Qt D-Bus leaves an array of object paths packed in a QDBusArgument. A value of another type
    // gives an empty list, which the caller treats like a search without a hit.
    if (!value.canConvert<QDBusArgument>())
        return paths;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument >> paths;
    return paths;
}

// A secret stored by another tool (secret-tool, Seahorse, a password manager) carries the
// attributes "server" (the service) and "user" (the account) and none of the others that
// QtKeychain adds and looks for: such an item is looked up through the Secret Service
// directly, by these two attributes alone. Unlocked items only; the first one found wins.
// The secret travels in the clear on the session bus, as QtKeychain has it travel.
void readItemByServerAndUser(const QString& service, const QString& account, Keychain::ReadCallback done)
{
    const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
    const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
    // Stands for a failed call as well as for a missing item: the caller gets nullopt for both and
    // cannot tell them apart.
    auto fail = [done] {
        if (done)
            done(std::nullopt);
    };
    secretsAsk(
        secretsCall(servicePath, serviceInterface, QStringLiteral("OpenSession"),
                    {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))}),
        [=](const QDBusMessage& opened) {
            // The reply carries two values, the algorithm's output and the path of the new
            // session, hence index 1 below. When this step fails there is no session to close.
            if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
                return fail();
            const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
            // Every path after this point closes the session once, but not before GetSecret has
            // replied, since that call names the session its secret is meant for.
            auto closeSession = [session] {
                QDBusConnection::sessionBus().call(
                    secretsCall(session.path(), QStringLiteral("org.freedesktop.Secret.Session"),
                                QStringLiteral("Close"), {}),
                    QDBus::NoBlock);
            };
            // Qt D-Bus can marshal the attribute map only after its type is registered; the static
            // initialiser does that on the first lookup.
            static const QMetaType attributesType = qDBusRegisterMetaType<QMap<QString, QString>>();
            Q_UNUSED(attributesType);
            const QMap<QString, QString> attributes{{QStringLiteral("server"), service},
                                                    {QStringLiteral("user"), account}};
            secretsAsk(
                secretsCall(servicePath, serviceInterface, QStringLiteral("SearchItems"),
                            {QVariant::fromValue(attributes)}),
                [=](const QDBusMessage& found) {
                    // SearchItems answers with the unlocked items first and the locked ones
                    // second. An error reply becomes an empty list here, so it ends the same way
                    // as no match.
                    const QList<QDBusObjectPath> unlocked = found.type() == QDBusMessage::ReplyMessage &&
                            !found.arguments().isEmpty()
                        ? objectPaths(found.arguments().at(0))
                        : QList<QDBusObjectPath>();
                    if (unlocked.isEmpty()) {
                        closeSession();
                        return fail();
                    }
                    secretsAsk(secretsCall(unlocked.first().path(), QStringLiteral("org.freedesktop.Secret.Item"),
                                           QStringLiteral("GetSecret"), {QVariant::fromValue(session)}),
                               [=](const QDBusMessage& secret) {
                                   closeSession();
                                   if (secret.type() != QDBusMessage::ReplyMessage || secret.arguments().isEmpty() ||
                                       !secret.arguments().at(0).canConvert<QDBusArgument>())
                                       return fail();
                                   const QDBusArgument value = secret.arguments().at(0).value<QDBusArgument>();
                                   QDBusObjectPath itsSession;
                                   QByteArray parameters;
                                   QByteArray bytes;
                                   QString contentType;
                                   // The secret is a structure whose four fields must be read in
                                   // this order. Only the bytes are used, taken as UTF-8 text; the
                                   // other three are read to get past them.
                                   value.beginStructure();
                                   value >> itsSession >> parameters >> bytes >> contentType;
                                   value.endStructure();
                                   if (done)
                                       done(QString::fromUtf8(bytes));
                               });
                });
        });
}

} // namespace

void SecretServiceKeychain::readGenericPassword(const QString& service, const QString& account, ReadCallback done)
{
    onMainThread([service, account, done = std::move(done)] {
        auto* job = makeJob<QKeychain::ReadPasswordJob>(service, account);
        QObject::connect(job, &QKeychain::Job::finished, [service, account, done](QKeychain::Job* finished) {
            // The cast holds because this handler is connected to a ReadPasswordJob only.
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
            if (read->error() == QKeychain::NoError) {
                if (done)
                    done(read->textData());
                return;
            }
            // Only a missing entry leads to the second lookup. Any other error, such as a refused
            // access, ends the read with nullopt.
            if (read->error() == QKeychain::EntryNotFound) {
                readItemByServerAndUser(service, account, done);
                return;
            }
            if (done)
                done(std::nullopt);
        });
        job->start();
    });
}

void SecretServiceKeychain::writeGenericPassword(const QString& service, const QString& account, const QString& secret,
                                                 WriteCallback done)
{
    // An entry written here is one QtKeychain finds itself, so a later read of it ends at the job
    // and does not reach the lookup by server and user.
    onMainThread([service, account, secret, done = std::move(done)] {
        auto* job = makeJob<QKeychain::WritePasswordJob>(service, account);
        job->setTextData(secret);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
            if (done)
                done(finished->error() == QKeychain::NoError);
        });
        job->start();
    });
}

void SecretServiceKeychain::deleteGenericPassword(const QString& service, const QString& account, WriteCallback done)
{
    // Removes only what QtKeychain finds under this service and account; there is no second lookup
    // as in reading. Any error the job reports reaches done as false.
    onMainThread([service, account, done = std::move(done)] {
        auto* job = makeJob<QKeychain::DeletePasswordJob>(service, account);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
            if (done)
                done(finished->error() == QKeychain::NoError);
        });
        job->start();
    });
}

} // namespace pvl
