/*
 * Decides whether a scripting request may run and reports the verdict through a callback. A
 * request passes through check, which compares its secret with the one held by the app delegate
 * and otherwise moves to the main thread, reads the keychain if nothing is held, and hands over to
 * decide. That compares again and may prompt the user, whose wish to retry leads back to check.
 * The two kinds of secret share this path and differ only in a SecretKind record. Permission for
 * URL scripting is a separate question with its own keychain marker.
 */
#include "scripting/PVLScriptingSecrets.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"
#include "platform/keychain/Keychain.h"

#include <memory>
#include <utility>

namespace PVLScriptingSecrets {

namespace {

// What tells the two secrets apart.
struct SecretKind
{
    const char* service;
    // Pointers to the delegate's getter and setter let the same code serve both secrets.
    QString (PivolanAppDelegate::*get)() const;
    void (PivolanAppDelegate::*set)(const QString&);
    QString message;
    QString informativeText;
};

const SecretKind& generalKind()
{
    // The record must be static: the callbacks below capture it by reference and run after the
    // calling function has returned.
    static const SecretKind kind{
        kScriptingSecretService, &PivolanAppDelegate::scriptingSecret, &PivolanAppDelegate::setScriptingSecret,
        QStringLiteral("Shared Secret"),
        QStringLiteral("You have specified a shared scripting secret in the advanced Pivolan preferences. However "
                       "the request doesn't contain that secret. If the request was made by you, please enter the "
                       "secret here. If you have not triggered a scripting action in PVL, press cancel - in that "
                       "case somebody may be trying to harm you.")};
    return kind;
}

const SecretKind& htmlKind()
{
    static const SecretKind kind{
        kHTMLScriptingSecretService, &PivolanAppDelegate::htmlScriptingSecret,
        &PivolanAppDelegate::setHtmlScriptingSecret, QStringLiteral("Shared Secret / Floating HTML View"),
        QStringLiteral("When using the Floating HTML Widget with remotely loaded HTML you need to include the "
                       "specified shared_secret as parameter. It is specified in the advanced settings of the "
                       "Floating HTML View.\nThis request doesn't contain the secret. If the request was made by "
                       "you, please enter the secret here. If you have not triggered a scripting action in PVL, "
                       "press cancel - in that case somebody may be trying to harm you.")};
    return kind;
}

QString givenSecret(const QVariantMap& parameters)
{
    // Only a string counts. A number sent as the secret reads as empty and so does not match a
    // configured one.
    const QVariant v = parameters.value(QStringLiteral("shared_secret"));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// On the main thread fn runs before this returns; from another thread it is queued and the caller
// goes on at once. Callers therefore cannot assume that the answer has already arrived.
void onMain(std::function<void()> fn)
{
    if (pvl::MainThread::isMainThread())
        fn();
    else
        pvl::MainThread::post(std::move(fn));
}

// How long a read of the keychain may take.
constexpr double kKeychainTimeout = 10.0;

// Shows an alert that closes by itself after the time-out; -1 when nobody answered.
pvl::AlertResponse ask(pvl::AlertRequest alert)
{
    alert.timeoutSeconds = kPromptTimeout;
    pvl::desktop().activateIgnoringOtherApps();
    pvl::AlertResponse response = pvl::desktop().runModalAlert(alert);
    if (response.timedOut)
        response.buttonIndex = -1;
    return response;
}

void check(const SecretKind& kind, const QVariantMap& parameters, const QString& request, Answer done);

// The configured secret is known (empty: none): decide, asking the user when needed.
void decide(const SecretKind& kind, const QString& secret, const QVariantMap& parameters, const QString& request,
            const Answer& done)
{
    // Without a configured secret every request passes. The test for empty comes first, as a
    // request lacking the parameter also gives an empty string.
    if (secret.isEmpty() || secretsEqual(givenSecret(parameters), secret)) {
        done(true);
        return;
    }
    // The request names its command; its parameters (the secret among them) stay out of the log.
    PVLLog("SCR", "shared secret missing or wrong: %1", request);
    if (!pvl::desktop().userCanAnswerAlerts()) {
        PVLLog("SCR", "refused, nobody can enter the secret: %1", request);
        done(false);
        return;
    }
    pvl::AlertRequest prompt;
    prompt.messageText = kind.message;
    prompt.informativeText = kind.informativeText + QStringLiteral("\n\nRequest: %1").arg(request);
    prompt.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    prompt.hasSecureTextField = true;
    const pvl::AlertResponse answer = ask(prompt);
    // Cancel and a time-out both refuse; only the time-out is logged, with its duration.
    if (answer.buttonIndex != 0) {
        if (answer.timedOut)
            PVLLog("SCR", "refused, no answer within %1 s: %2", kPromptTimeout, request);
        done(false);
        return;
    }
    if (secretsEqual(answer.secureText, secret)) {
        done(true);
        return;
    }
    pvl::AlertRequest wrong;
    wrong.messageText = QStringLiteral("Shared secret not correct");
    wrong.informativeText = QStringLiteral("The secret you entered is not correct");
    wrong.buttons = {QStringLiteral("Try again"), QStringLiteral("Cancel")};
    // Trying again restarts from check with the same parameters, so the configured secret is
    // fetched afresh and a change made in the meantime counts. The rejected entry is not carried
    // over.
    if (ask(wrong).buttonIndex == 0)
        check(kind, parameters, request, done);
    else
        done(false);
}

void check(const SecretKind& kind, const QVariantMap& parameters, const QString& request, Answer done)
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (!delegate) {
        done(false);
        return;
    }
    // Fast path on the calling thread.
    const QString held = (delegate->*kind.get)();
    // A match is answered at once on the caller's thread, with no hop and no prompt. A mismatch is
    // not refused here, because asking the user has to happen on the main thread.
    if (!held.isEmpty() && secretsEqual(givenSecret(parameters), held)) {
        done(true);
        return;
    }
    onMain([&kind, parameters, request, done = std::move(done)] {
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        if (!d) {
            done(false);
            return;
        }
        // Read again, since the secret may have been set or changed between the first look and the
        // arrival on the main thread.
        const QString secret = (d->*kind.get)();
        if (!secret.isEmpty()) {
            decide(kind, secret, parameters, request, done);
            return;
        }
        // A keychain that does not answer in time refuses the request (it never hangs).
        auto answered = std::make_shared<bool>(false);
        // The timer and the keychain reply share one flag. Whichever comes first sets it and goes
        // on, and the other finds it true and returns, so done is called once. With a reply after
        // 3 seconds the timer does nothing at 10; with one after 12 the request is already refused
        // and the reply is dropped.
        pvl::clock().callAfter(kKeychainTimeout, [answered, request, done] {
            if (std::exchange(*answered, true))
                return;
            PVLLog("SCR", "refused, the keychain did not answer: %1", request);
            done(false);
        });
        pvl::Keychain::shared().readGenericPassword(
            QLatin1String(kind.service), QLatin1String(kAccount),
            [&kind, parameters, request, done, answered](const std::optional<QString>& stored) {
                if (std::exchange(*answered, true))
                    return;
                PivolanAppDelegate* d = PivolanAppDelegate::shared();
                if (!d) {
                    done(false);
                    return;
                }
                // Handing the secret to the delegate lets later requests take the fast path
                // without another keychain read.
                if (stored && !stored->isEmpty())
                    (d->*kind.set)(*stored);
                decide(kind, stored.value_or(QString()), parameters, request, done);
            });
    });
}

} // namespace

// Compares the UTF-8 bytes over the longer length and collects differences instead of stopping at
// the first, so the time taken does not depend on where the texts part.
bool secretsEqual(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const qsizetype n = std::max(x.size(), y.size());
    // Unequal lengths count as a difference from the start. Missing bytes are read as 0 below, so
    // without this a text and the same text followed by a null character would compare equal.
    unsigned char diff = x.size() == y.size() ? 0 : 1;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char cx = i < x.size() ? static_cast<unsigned char>(x[i]) : 0;
        const unsigned char cy = i < y.size() ? static_cast<unsigned char>(y[i]) : 0;
        diff |= cx ^ cy;
    }
    return diff == 0;
}

void careForScriptingSecretWithParams(const QVariantMap& parameters, const QString& request, Answer done)
{
    check(generalKind(), parameters, request, std::move(done));
}

void careForHTMLScriptingSecretWithParams(const QVariantMap& parameters, const QString& request, Answer done)
{
    check(htmlKind(), parameters, request, std::move(done));
}

namespace {

// Whether the kind's secret is set (read from the keychain when not yet held); answers on
// the main thread.
void secretConfigured(const SecretKind& kind, Answer done)
{
    onMain([&kind, done = std::move(done)] {
        PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
        if (delegate && !(delegate->*kind.get)().isEmpty()) {
            done(true);
            return;
        }
        pvl::Keychain::shared().readGenericPassword(QLatin1String(kind.service), QLatin1String(kAccount),
                                                    [&kind, done](const std::optional<QString>& stored) {
                                                        PivolanAppDelegate* d = PivolanAppDelegate::shared();
                                                        // A found secret is kept in the delegate as a side
                                                        // effect, so the next query or request need not read
                                                        // the keychain. The answer itself depends only on
                                                        // what was stored, even if the delegate is gone by
                                                        // then.
                                                        if (d && stored && !stored->isEmpty())
                                                            (d->*kind.set)(*stored);
                                                        done(stored && !stored->isEmpty());
                                                    });
    });
}

} // namespace

void scriptingSecretConfigured(Answer done)
{
    secretConfigured(generalKind(), std::move(done));
}

void htmlScriptingSecretConfigured(Answer done)
{
    secretConfigured(htmlKind(), std::move(done));
}

// Lets a URL request through when the user has earlier chosen not to be asked again, and otherwise
// asks. With alwaysAsk the stored marker is disregarded and the question is put each time.
void showScriptingWarningIfNecessary(Answer done, bool alwaysAsk)
{
    onMain([done = std::move(done), alwaysAsk] {
        pvl::Keychain::shared().readGenericPassword(
            QLatin1String(kURLScriptingPermissionService), QLatin1String(kAccount),
            [done, alwaysAsk](const std::optional<QString>& marker) {
                if (!alwaysAsk && marker && *marker == QLatin1String(kURLScriptingPermissionMarker)) {
                    done(true);
                    return;
                }
                // When nobody can answer, the request is refused instead of waiting for the alert
                // to time out.
                if (!pvl::desktop().userCanAnswerAlerts()) {
                    done(false);
                    return;
                }
                pvl::AlertRequest alert;
                alert.style = pvl::AlertStyle::Informational;
                alert.messageText = QStringLiteral("Allow URL Scripting?");
                alert.informativeText = QStringLiteral(
                    "An external application wants to trigger actions or modify Pivolan configuration using the "
                    "custom pvl:// URL scheme.\nDo you want to allow this?\nNote: for better security you can set "
                    "a shared secret in the advanced preferences, which then must be contained in all calls.");
                alert.buttons = {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Yes, don't ask again")};
                const int answer = ask(alert).buttonIndex;
                // Only the third button stores the marker, which the test at the top of this
                // callback accepts next time. A plain "Yes" holds for this request alone.
                if (answer == 2)
                    pvl::Keychain::shared().writeGenericPassword(QLatin1String(kURLScriptingPermissionService),
                                                                 QLatin1String(kAccount),
                                                                 QLatin1String(kURLScriptingPermissionMarker));
                // "No" has index 1 and a time-out gives -1, so both refuse.
                done(answer == 0 || answer == 2);
            });
    });
}

} // namespace PVLScriptingSecrets
