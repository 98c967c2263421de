#pragma once

#include "platform/keychain/Keychain.h"

namespace pvl {

// The keychain of the desktop session through QtKeychain (the Secret Service on the
// session bus: GNOME Keyring, KeePassXC, KWallet). An item is QtKeychain's password
// entry with the item's service name and the account as its key. Callbacks run on the
// main thread.
class SecretServiceKeychain : public Keychain
{
public:
    void readGenericPassword(const QString& service, const QString& account, ReadCallback done) override;
    void writeGenericPassword(const QString& service, const QString& account, const QString& secret,
                              WriteCallback done = {}) override;
    void deleteGenericPassword(const QString& service, const QString& account, WriteCallback done = {}) override;
};

} // namespace pvl
