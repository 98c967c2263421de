/*
 * Keeps two passwords in the keychain and answers through callbacks, which may run before the call
 * returns. For the scripting secret, creating and replacing both read first and then write through
 * one helper; that helper drops the delegate's copy before it answers, so a caller told of the
 * result does not meet the old text there. Loads that arrive during a read wait for its answer.
 * The unlock password has no such copy, and its read goes straight to the keychain.
 */
#include "actions/PVLActionSecrets.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/keychain/Keychain.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <utility>

namespace PVLHTMLScriptingSecret {

namespace {

void clearCachedCopy()
{
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->setHtmlScriptingSecret(QString());
}

void write(const QString& secret, std::function<void(bool)> done)
{
    pvl::Keychain::shared().writeGenericPassword(kService, kAccount, secret, [done](bool ok) {
        // Also after a failed write: the keychain may hold anything now.
        clearCachedCopy();
        if (!ok)
            PVLLog("FORM", "the shared html scripting secret could not be saved in the keychain");
        if (done)
            done(ok);
    });
}

} // namespace

void loadOrCreate(std::function<void(const Loaded&)> done)
{
    // Loads that overlap (several fields of a form, a sheet opened meanwhile) share one
    // read, so that a missing secret is made once.
    static std::shared_ptr<QList<std::function<void(const Loaded&)>>> waiting;
    if (waiting) {
        waiting->append(std::move(done));
        return;
    }
    // Set up before the read starts: the in-memory keychain answers at once, and answer needs the
    // list to be there.
    waiting = std::make_shared<QList<std::function<void(const Loaded&)>>>();
    waiting->append(std::move(done));
    const auto answer = [](const Loaded& loaded) {
        // The list is taken away before the callbacks run, so one that calls loadOrCreate again
        // starts a new read instead of joining a list that is being walked.
        const auto callbacks = std::exchange(waiting, nullptr);
        for (const auto& callback : *callbacks)
            if (callback)
                callback(loaded);
    };
    pvl::Keychain::shared().readGenericPassword(kService, kAccount, [answer](const std::optional<QString>& stored) {
        if (stored && !stored->isEmpty()) {
            answer({*stored, false, false});
            return;
        }
        const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        write(made, [answer, made](bool ok) { answer({made, true, !ok}); });
    });
}

void store(const QString& secret, std::function<void(Result)> done)
{
    // Refused before the keychain is asked, so done runs inside this call.
    if (secret.isEmpty()) {
        if (done)
            done(Result::Empty);
        return;
    }
    pvl::Keychain::shared().readGenericPassword(kService, kAccount,
                                                [secret, done](const std::optional<QString>& stored) {
                                                    // Equal text skips the write, and with it the
                                                    // clearing of the delegate's copy. With nothing
                                                    // stored the comparison fails and the secret is
                                                    // written.
                                                    if (stored && *stored == secret) {
                                                        if (done)
                                                            done(Result::Unchanged);
                                                        return;
                                                    }
                                                    PVLLog("FORM", "update shared html scripting secret");
                                                    write(secret, [done](bool ok) {
                                                        if (done)
                                                            done(ok ? Result::Written : Result::Failed);
                                                    });
                                                });
}

QString messageFor(Result result)
{
    switch (result) {
    case Result::Empty:
        return pvl::localizedString("The shared secret cannot be empty; the stored secret was kept.");
    case Result::Failed:
        return pvl::localizedString("The shared secret could not be saved in the keychain.");
    // Neither needs a message: in both cases the keychain holds the text that was asked for.
    case Result::Unchanged:
    case Result::Written:
        break;
    }
    return {};
}

} // namespace PVLHTMLScriptingSecret

namespace PVLUnlockPassword {

void read(std::function<void(const std::optional<QString>&)> done)
{
    pvl::Keychain::shared().readGenericPassword(kService, kAccount, std::move(done));
}

void store(const QString& password, std::function<void(bool ok)> done)
{
    const auto answer = [done](bool ok) {
        if (!ok)
            PVLLog("FORM", "the unlock password could not be saved in the keychain");
        if (done)
            done(ok);
    };
    if (password.isEmpty())
        // Nothing removed is fine when there was nothing to remove.
        pvl::Keychain::shared().deleteGenericPassword(kService, kAccount, [answer](bool removed) {
            if (removed)
                return answer(true);
            // A delete that removed nothing is settled by reading: no item left counts as success,
            // an item still there as failure.
            read([answer](const std::optional<QString>& left) { answer(!left); });
        });
    else
        pvl::Keychain::shared().writeGenericPassword(kService, kAccount, password, answer);
}

} // namespace PVLUnlockPassword
