#pragma once

#include "platform/keychain/Keychain.h"

// A keychain that refuses every write, as a locked or unreachable one does.
class PvlRefusingKeychain : public pvl::InMemoryKeychain
{
public:
    void writeGenericPassword(const QString&, const QString&, const QString&, WriteCallback done) override
    {
        if (done)
            done(false);
    }
};
