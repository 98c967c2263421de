#pragma once

#include <QString>

#include <functional>
#include <optional>

// The shared secret that scripting calls from floating web windows must carry: one
// generic password in the keychain (service "PVLHTMLScriptingSharedSecret", account
// "Pivolan"), of which the application delegate keeps a copy. Every write here clears
// that copy, so that the next check reads the new secret. The secret is never empty:
// a missing one is made (a new UUID) and stored; an empty one is never written.
// The answers come on the main thread (at once with the in-memory keychain).
namespace PVLHTMLScriptingSecret {

inline const QString kService = QStringLiteral("PVLHTMLScriptingSharedSecret");
inline const QString kAccount = QStringLiteral("Pivolan");

enum class Result
{
    Unchanged, // the keychain already held the text: nothing written
    Written,
    Empty, // refused: the secret is never empty
    Failed, // the keychain refused the write
};

// The stored secret; when there is none (or it is empty) a new UUID string is made,
// stored, and answered. created tells whether it was made here; failed whether the
// keychain refused to store the one made (the answer then still carries it).
struct Loaded
{
    QString secret;
    bool created = false;
    bool failed = false;
};
void loadOrCreate(std::function<void(const Loaded&)> done);

// Stores secret when it differs from the keychain's.
void store(const QString& secret, std::function<void(Result)> done = {});

// The text the user sees for a result that needs saying; empty for none.
QString messageFor(Result result);

} // namespace PVLHTMLScriptingSecret

// The password the unlock-screen action types: the generic password of service and
// account "Pivolan". An empty password removes the item (an empty item would only make
// the action type nothing and report success).
namespace PVLUnlockPassword {

inline const QString kService = QStringLiteral("Pivolan");
inline const QString kAccount = QStringLiteral("Pivolan");

// The stored password, nothing when there is none.
void read(std::function<void(const std::optional<QString>&)> done);
// Stores password, or removes the item for an empty one; done(false) when the keychain
// refused.
void store(const QString& password, std::function<void(bool ok)> done = {});

} // namespace PVLUnlockPassword
