#pragma once

#include <QString>

namespace pvl {

// An error as the store life cycle reports and shows it: a domain and code, the
// sentence shown to the user and the reason behind it.
struct PVLError
{
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
    QString localizedFailureReason;

    // The errors the life cycle makes itself carry this domain and code.
    static constexpr const char* ownDomain = "YOUR_ERROR_DOMAIN";
    static constexpr qint64 ownCode = 9999;
    static PVLError own(const QString& description, const QString& reason)
    {
        return PVLError{QString::fromLatin1(ownDomain), ownCode, description, reason};
    }
};

} // namespace pvl
