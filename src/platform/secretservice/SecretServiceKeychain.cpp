#include "platform/secretservice/SecretServiceKeychain.h"

#include "platform/core/MainThread.h"

#include <qt6keychain/keychain.h>

namespace pvl {

namespace {

// QtKeychain's jobs belong to a thread with an event loop: they are made and started on
// the main thread, whatever thread asked.
void onMainThread(std::function<void()> fn)
{
    if (MainThread::isMainThread())
        fn();
    else
        MainThread::post(std::move(fn));
}

template <typename JobType> JobType* makeJob(const QString& service, const QString& account)
{
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    // Never fall back to a settings file in the clear when no keychain answers.
    job->setInsecureFallback(false);
    job->setKey(account);
    return job;
}

} // namespace

void SecretServiceKeychain::readGenericPassword(const QString& service, const QString& account, ReadCallback done)
{
    onMainThread([service, account, done = std::move(done)] {
        auto* job = makeJob<QKeychain::ReadPasswordJob>(service, account);
        QObject::connect(job, &QKeychain::Job::finished, [done](QKeychain::Job* finished) {
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
            if (done)
                done(read->error() == QKeychain::NoError ? std::optional<QString>(read->textData()) : std::nullopt);
        });
        job->start();
    });
}

void SecretServiceKeychain::writeGenericPassword(const QString& service, const QString& account, const QString& secret,
                                                 WriteCallback done)
{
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
