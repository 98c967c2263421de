/*
 * Writes the data, the signature and the key to a temporary folder and has openssl verify them,
 * reading the answer from the exit code. prepare sets up the job for both ways of asking: verify
 * starts the process and returns, with the job kept alive by its own signal connections, while
 * verifyNow blocks with the job on the stack. A key or signature of the wrong size is turned down
 * before a process starts.
 */
#include "app/update/PVLUpdateSignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

// The DER header of an Ed25519 SubjectPublicKeyInfo; the raw key follows it.
const char kEd25519SpkiPrefix[] = "\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00";
constexpr int kVerifyTimeoutMs = 30000;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The files openssl reads, in a folder of their own that goes with the object.
struct VerifyJob
{
    QTemporaryDir dir;
    QProcess process;
    std::function<void(bool)> done;

    bool prepare(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
    {
        if (!dir.isValid() || publicKey.size() != PVLUpdateSignature::kPublicKeySize ||
            signature.size() != PVLUpdateSignature::kSignatureSize)
            return false;
        if (!writeFile(dir.filePath(QStringLiteral("data")), data) ||
            !writeFile(dir.filePath(QStringLiteral("signature")), signature) ||
            !writeFile(dir.filePath(QStringLiteral("key.pem")), PVLUpdateSignature::publicKeyPem(publicKey)))
            return false;
        process.setProgram(QStringLiteral("openssl"));
        process.setArguments({QStringLiteral("pkeyutl"), QStringLiteral("-verify"), QStringLiteral("-pubin"),
                              QStringLiteral("-inkey"), dir.filePath(QStringLiteral("key.pem")),
                              QStringLiteral("-rawin"), QStringLiteral("-in"), dir.filePath(QStringLiteral("data")),
                              QStringLiteral("-sigfile"), dir.filePath(QStringLiteral("signature"))});
        process.setProcessChannelMode(QProcess::MergedChannels);
        return true;
    }
    // Means something only after the process has finished, which is why verifyNow tests
    // waitForFinished first.
    bool verified() const { return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0; }
};

} // namespace

QByteArray PVLUpdateSignature::publicKeyPem(const QByteArray& rawKey)
{
    // The - 1 drops the terminating zero that sizeof counts. The length has to be given because
    // the header itself ends in a zero byte, where a plain C string would stop.
    const QByteArray der = QByteArray(kEd25519SpkiPrefix, int(sizeof(kEd25519SpkiPrefix) - 1)) + rawKey;
    return "-----BEGIN PUBLIC KEY-----\n" + der.toBase64() + "\n-----END PUBLIC KEY-----\n";
}

void PVLUpdateSignature::verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey,
                                std::function<void(bool)> done)
{
    auto job = std::make_shared<VerifyJob>();
    // When the job cannot be prepared, done runs before verify returns.
    if (!job->prepare(data, signature, publicKey)) {
        done(false);
        return;
    }
    job->done = std::move(done);
    // The job lives until its answer is given; it is let go on the next turn of the event
    // loop, never while its process is still signalling.
    auto finish = [](const std::shared_ptr<VerifyJob>& j, bool valid) {
        if (!j->done)
            return;
        // done is emptied before the call so that a further signal finds nothing to answer.
        // Disconnecting ends the cycle in which the process's connections hold the job that owns
        // the process.
        const auto callback = std::move(j->done);
        j->done = nullptr;
        j->process.disconnect();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [j] {}, Qt::QueuedConnection);
        callback(valid);
    };
    QObject::connect(&job->process, &QProcess::finished, [job, finish] { finish(job, job->verified()); });
    // A process that cannot start emits no finished signal, so the answer has to come from here.
    // After a crash finished does follow, and verified gives false through exitStatus.
    QObject::connect(&job->process, &QProcess::errorOccurred, [job, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(job, false);
    });
    job->process.start();
}

bool PVLUpdateSignature::verifyNow(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey)
{
    VerifyJob job;
    if (!job.prepare(data, signature, publicKey))
        return false;
    job.process.start();
    return job.process.waitForFinished(kVerifyTimeoutMs) && job.verified();
}
