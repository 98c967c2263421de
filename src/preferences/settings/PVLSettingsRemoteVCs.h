#pragma once

#include "preferences/settings/PVLSettingsBaseVC.h"

#include <QVariant>
#include <QVariantMap>

#include <functional>

class PVLSecretField;
class QLineEdit;
class QTextEdit;

// The pages of the ways other programs and devices drive the program: scripting, the
// web server and the phone remote. Secrets go to the keychain; the fields never show a
// stored secret, only whether one is set.

// Keychain items of the shared secrets (account "Pivolan").
namespace PVLSettingsSecrets {
inline constexpr const char* kAccount = "Pivolan";
// Stores the text under the service; done runs on the main thread.
void store(const char* service, const QString& secret, std::function<void(bool ok)> done = {});
// Stores a non-empty text under the service and removes the item for an empty one (no
// secret); done (main thread) tells whether the keychain did it. The secret is never
// logged.
void storeOrRemove(const char* service, const QString& secret, std::function<void(bool ok)> done = {});
// Tells the field whether a secret is set (its placeholder).
void showWhetherSet(PVLSecretField* field, const char* service);
} // namespace PVLSettingsSecrets

class PVLSettingsScripting : public QWidget
{
    Q_OBJECT
public:
    explicit PVLSettingsScripting(QWidget* parent = nullptr);

    // Stores the secret (also an empty one) and makes the next request read it again.
    static void saveSharedScriptingSecret(const QString& secret);
    // The listing of the persistent and temporary variables.
    static QString userVariablesHTML(const QVariantMap& persistent, const QVariantMap& temporary);
    void refreshUserVariables();
    static void resetVariables();

    PVLSecretField* sharedScriptingSecretField() const { return m_secret; }
    QTextEdit* variablesView() const { return m_variables; }

private:
    PVLSecretField* m_secret = nullptr;
    QTextEdit* m_variables = nullptr;
};

class PVLSettingsWebServerVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsWebServerVC(QWidget* parent = nullptr);

    // The port a text names: a whole number from 1 to 65535; invalid otherwise.
    static QVariant acceptPort(const QString& text);
    // Stops the server, then starts it when it is enabled.
    static void applyHTTPServerChanges();

    PVLSecretField* secretField() const { return m_secret; }
    QLineEdit* portField() const { return m_port; }

private:
    PVLSecretField* m_secret = nullptr;
    QLineEdit* m_port = nullptr;
};

class PVLSettingsPVLRemoteVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsPVLRemoteVC(QWidget* parent = nullptr);

    // The digest the phones send for a password: the MD5 of its UTF-8 bytes as 32
    // lower-case hexadecimal digits; empty for no password.
    static QString passwordDigest(const QString& password);
    // A newly typed password: its digest goes to the transport (or the keychain while
    // the remote is off); an empty one removes the password.
    void changedPassword(const QString& password);
    static void resetAllKnownDevices();

    PVLSecretField* pvlRemotePasswordField() const { return m_password; }
    // Shows in the field whether a password is set.
    void refreshPasswordState();

private:
    PVLSecretField* m_password = nullptr;
};
