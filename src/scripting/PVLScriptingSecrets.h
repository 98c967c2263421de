#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

// The shared secrets that guard the command table, and the permission for URLs. A
// request without the right secret is not simply refused: the user is asked to type it,
// and typing it correctly lets that one request through. The secrets live in the
// keychain (generic passwords of the account "Pivolan"); the application delegate keeps
// them in memory once read.
//
// Every check answers through a callback, called once on the main thread (at once when
// the answer is known there). A prompt names the request it is about, refuses after
// kPromptTimeout seconds without an answer, and is never shown where no user can answer
// (the request is then refused). Secrets are never logged and are compared in constant
// time.
namespace PVLScriptingSecrets {

using Answer = std::function<void(bool allowed)>;

inline constexpr double kPromptTimeout = 60.0;
inline constexpr const char* kAccount = "Pivolan";
inline constexpr const char* kScriptingSecretService = "PVLScriptingSharedSecret";
inline constexpr const char* kHTMLScriptingSecretService = "PVLHTMLScriptingSharedSecret";
inline constexpr const char* kURLScriptingPermissionService = "PVLAllowExternalURLScripting";
inline constexpr const char* kURLScriptingPermissionMarker = "GRN5";

// The general secret (the session-bus command, URLs). request names the command and the
// way it came in, for the prompt.
void careForScriptingSecretWithParams(const QVariantMap& parameters, const QString& request, Answer done);
// The secret of web pages loaded from the web into floating web windows.
void careForHTMLScriptingSecretWithParams(const QVariantMap& parameters, const QString& request, Answer done);
// Whether URLs may drive the program: allowed for good once, or asked each time.
// alwaysAsk asks even when the user allowed URLs for good.
void showScriptingWarningIfNecessary(Answer done, bool alwaysAsk = false);
// Whether a general secret is configured (read from the keychain when not yet held);
// answers on the main thread.
void scriptingSecretConfigured(Answer done);
// The same for the secret of web pages in floating web windows.
void htmlScriptingSecretConfigured(Answer done);

// Equal texts, compared without an early exit (the time does not tell how much matched).
bool secretsEqual(const QString& a, const QString& b);

} // namespace PVLScriptingSecrets
