#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// One update as the feed describes it.
struct PVLUpdateItem
{
    QString title;
    // The build number the update brings (compared with the running build).
    QString versionString;
    // The version shown to the user.
    QString displayVersionString;
    // The program file to download.
    QUrl fileURL;
    qint64 length = 0;
    // The Ed25519 signature of the downloaded file (raw, 64 bytes), empty when the feed
    // gives none.
    QByteArray signature;
    QUrl releaseNotesURL;
};
