/*
 * Implements the scripting, web-server and phone-remote pages together with the keychain helpers
 * behind their secret fields. Typed secrets leave the field through its onEdited handler: the
 * first two pages write them to the keychain, while the remote page passes only a digest to a
 * service. What comes back to a field is just whether a secret is set, shown as its placeholder.
 * Keychain and service answers arrive through callbacks, so fields are held by guarded pointers in
 * case the page is gone by then. Starting and stopping servers is left to the shared services.
 */
#include "preferences/settings/PVLSettingsRemoteVCs.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/keychain/Keychain.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsPageParts.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QCryptographicHash>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

constexpr const char* kScriptingService = "PVLScriptingSharedSecret";
constexpr const char* kHTTPService = "PVLHTTPServerSharedSecret";
constexpr int kMaxPort = 65535;

// Lets a page call a service that may not be set; an empty function is skipped instead of
// throwing.
void call(const std::function<void()>& fn)
{
    if (fn)
        fn();
}

void setSetPlaceholder(PVLSecretField* field, bool isSet)
{
    field->setPlaceholder(isSet ? pvl::localizedString("A secret is set (type to replace it)")
                                : pvl::localizedString("No secret set"));
}

} // namespace

namespace PVLSettingsSecrets {

// The callback keeps the service pointer, not a copy of the text, so the name must outlive the
// keychain's answer; string constants such as the ones above do. A failure is logged with the
// service name only, and done may be left empty.
void store(const char* service, const QString& secret, std::function<void(bool ok)> done)
{
    pvl::Keychain::shared().writeGenericPassword(QLatin1String(service), QLatin1String(kAccount), secret,
                                                 [service, done](bool ok) {
                                                     if (!ok)
                                                         PVLLog("NEWUI", "the keychain did not store %1", service);
                                                     if (done)
                                                         done(ok);
                                                 });
}

void storeOrRemove(const char* service, const QString& secret, std::function<void(bool ok)> done)
{
    if (!secret.isEmpty()) {
        store(service, secret, std::move(done));
        return;
    }
    // Removing an item that was never there is no failure: what counts is that none is
    // left afterwards.
    pvl::Keychain::shared().deleteGenericPassword(
        QLatin1String(service), QLatin1String(kAccount), [service, done](bool) {
            // The result of the deletion is ignored and the item is read back instead. If the
            // service never had an item, the deletion may report failure, yet the read finds
            // nothing and done receives true.
            pvl::Keychain::shared().readGenericPassword(
                QLatin1String(service), QLatin1String(kAccount), [service, done](const std::optional<QString>& left) {
                    const bool ok = !left.has_value();
                    if (!ok)
                        PVLLog("NEWUI", "the keychain did not remove %1", service);
                    if (done)
                        done(ok);
                });
        });
}

// An item holding an empty text counts as not set. This matches the pages' handlers, which store
// an empty text when the field is emptied and then show that no secret is set.
void showWhetherSet(PVLSecretField* field, const char* service)
{
    // The guarded pointer turns null when the field is destroyed, so a late answer is dropped
    // instead of touching a deleted widget.
    QPointer<PVLSecretField> guarded(field);
    pvl::Keychain::shared().readGenericPassword(QLatin1String(service), QLatin1String(kAccount),
                                                [guarded](const std::optional<QString>& secret) {
                                                    if (guarded)
                                                        setSetPlaceholder(guarded, secret && !secret->isEmpty());
                                                });
}

} // namespace PVLSettingsSecrets

// ---- Scripting

PVLSettingsScripting::PVLSettingsScripting(QWidget* parent) : QWidget(parent)
{
    PVLSettingsForm form(this, "Scripting PVL");
    m_secret = form.secretField("Shared Secret");
    m_secret->setObjectName(QStringLiteral("sharedScriptingSecretField"));
    PVLSettingsSecrets::showWhetherSet(m_secret, kScriptingService);
    QPointer<PVLSecretField> field(m_secret);
    m_secret->onEdited = [field](const QString& text) {
        saveSharedScriptingSecret(text);
        if (field)
            setSetPlaceholder(field, !text.isEmpty());
    };
    form.checkBox("Allow external scripting", QStringLiteral("PVLAllowExternalScripting"));
    form.heading("Variables");
    m_variables = new QTextEdit;
    m_variables->setReadOnly(true);
    m_variables->setObjectName(QStringLiteral("userVariables"));
    form.row("", m_variables);
    form.button("Refresh Variables", [this] { refreshUserVariables(); });
    form.button("Clear All Variables", [] { resetVariables(); });
    form.button("Scripting Documentation",
                [] { PVLSettingsPageParts::openDocumentation("/docs/1101_scripting_pvl.html"); });
    // Must come after the text view is created, because the refresh writes straight into it.
    refreshUserVariables();
}

void PVLSettingsScripting::saveSharedScriptingSecret(const QString& secret)
{
    PVLLog("NEWUI", "update shared scripting secret");
    // The cached secret is cleared only once the keychain has answered. Cleared earlier, it could
    // be filled again from the old item by a request arriving in between. It is cleared whether or
    // not the write succeeded.
    PVLSettingsSecrets::store(kScriptingService, secret, [](bool) {
        // The next scripting request reads the keychain again.
        if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
            delegate->setScriptingSecret(QString());
    });
}

// Names and values are escaped, so a value such as "<b>" appears as text and does not alter the
// listing. A persistent variable a with value 1 gives the line "a: 1<br>", and lines come out
// sorted by name because the map is. Only the persistent part has a text for an empty list; the
// temporary part then shows just its heading.
QString PVLSettingsScripting::userVariablesHTML(const QVariantMap& persistent, const QVariantMap& temporary)
{
    const auto heading = [](const char* text) {
        return QStringLiteral("<b style=\"font-size:12pt\">%1</b><br>").arg(pvl::localizedString(text).toHtmlEscaped());
    };
    const auto lines = [](const QVariantMap& variables) {
        QString out;
        // Both texts go into one arg() call, which replaces the markers in a single pass. With two
        // chained calls, a "%2" inside a variable's name would be taken for a marker.
        for (auto it = variables.begin(); it != variables.end(); ++it)
            out += QStringLiteral("%1: %2<br>").arg(it.key().toHtmlEscaped(), it.value().toString().toHtmlEscaped());
        return out;
    };
    QString html = heading("Persistent Variables");
    html +=
        persistent.isEmpty() ? pvl::localizedString("No Persistent Variables Set").toHtmlEscaped() : lines(persistent);
    html += QStringLiteral("<br><br>") + heading("Temporary Variables") + lines(temporary);
    return html;
}

void PVLSettingsScripting::refreshUserVariables()
{
    // Without a delegate the page still shows both headings, with empty lists.
    const PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    m_variables->setHtml(delegate ? userVariablesHTML(delegate->persistentVariables(), delegate->tempVariables())
                                  : userVariablesHTML({}, {}));
}

// Replaces both sets with empty maps through the delegate; without a delegate nothing happens.
void PVLSettingsScripting::resetVariables()
{
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        delegate->setPersistentVariables({});
        delegate->setTempVariables({});
    }
}

// ---- Web server

PVLSettingsWebServerVC::PVLSettingsWebServerVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "Web Server");
    form.checkBox("Enable the web server", QStringLiteral("PVLHTTPServerEnabled"));
    // The field passes typed text through acceptPort, whose invalid result means refusal.
    m_port = form.lineEdit("Port", QStringLiteral("PVLHTTPServerPort"), &acceptPort);
    m_port->setObjectName(QStringLiteral("portField"));
    m_port->setPlaceholderText(tr("chosen at start"));
    form.lineEdit("Listen on interface", QStringLiteral("PVLHTTPServerListenInterface"));
    form.checkBox("Use TLS (https)", QStringLiteral("PVLHTTPServerEncrypted"));
    m_secret = form.secretField("Shared Secret");
    m_secret->setObjectName(QStringLiteral("sharedSecretHTTPServer"));
    PVLSettingsSecrets::showWhetherSet(m_secret, kHTTPService);
    QPointer<PVLSecretField> field(m_secret);
    m_secret->onEdited = [field](const QString& text) {
        PVLSettingsSecrets::store(kHTTPService, text);
        if (field)
            setSetPlaceholder(field, !text.isEmpty());
    };
    form.button("Apply", [] { applyHTTPServerChanges(); })->setObjectName(QStringLiteral("applyHTTPServerChanges"));
    form.button("Web Server Documentation", [] { PVLSettingsPageParts::openDocumentation("/docs/webserver.html"); });
}

// Surrounding spaces are ignored, so " 8080 " gives 8080, while "0", "65536", "80a" and an empty
// text all give an invalid value.
QVariant PVLSettingsWebServerVC::acceptPort(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > kMaxPort) {
        // At most 20 characters of the refused text are logged, which keeps a long paste out of
        // the log.
        PVLLog("NEWUI", "refused the web-server port \"%1\"", text.left(20));
        return {};
    }
    return qint64(port);
}

// The order matters: stopping first lets a running server come back with the current settings.
// With the server switched off in the settings, the stop is all that happens. A service that is
// not set is skipped.
void PVLSettingsWebServerVC::applyHTTPServerChanges()
{
    const PVLSettingsServices& s = PVLSettingsServices::shared();
    call(s.stopWebServer);
    if (pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLHTTPServerEnabled")))
        call(s.startWebServer);
}

// ---- Phone remote

PVLSettingsPVLRemoteVC::PVLSettingsPVLRemoteVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "PVL Remote");
    form.checkBox("Enable PVL Remote", QStringLiteral("PVLRemoteEnabled"), [] {
        // The handler reads the new state from the settings, so it relies on the checkbox having
        // stored it already.
        if (const auto& f = PVLSettingsServices::shared().enableRemoteServer)
            f(pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLRemoteEnabled")));
    });
    m_password = form.secretField("Password");
    m_password->setObjectName(QStringLiteral("pvlRemotePasswordField"));
    m_password->onEdited = [this](const QString& text) { changedPassword(text); };
    refreshPasswordState();
    form.button("Forget All Known Devices", [] { resetAllKnownDevices(); });
}

// The check for an empty password is needed because a hash of no bytes is still 32 digits long and
// would look like a real password's digest.
QString PVLSettingsPVLRemoteVC::passwordDigest(const QString& password)
{
    if (password.isEmpty())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Only the digest is handed on, never the typed text. An empty password is passed as an empty
// digest.
void PVLSettingsPVLRemoteVC::changedPassword(const QString& password)
{
    if (const auto& set = PVLSettingsServices::shared().setRemotePassword)
        set(passwordDigest(password));
    // The field is emptied so that the typed password does not stay on screen, and because a line
    // edit shows its placeholder only while it has no text.
    m_password->field()->clear();
    setSetPlaceholder(m_password, !password.isEmpty());
}

// Starts from "not set" and corrects that when the service answers. If no service is set, the
// first state simply stays.
void PVLSettingsPVLRemoteVC::refreshPasswordState()
{
    setSetPlaceholder(m_password, false);
    const auto& isSet = PVLSettingsServices::shared().remotePasswordIsSet;
    if (!isSet)
        return;
    QPointer<PVLSecretField> field(m_password);
    isSet([field](bool set) {
        if (field)
            setSetPlaceholder(field, set);
    });
}

void PVLSettingsPVLRemoteVC::resetAllKnownDevices()
{
    // An empty map is stored under the key; the key itself is not removed.
    pvl::UserDefaults::standard().setObject(QStringLiteral("PVLRemoteDeviceDictionary"), QVariantMap());
}
