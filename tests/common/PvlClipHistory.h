#pragma once

#include "PvlXDisplayFixture.h"

#include <QFile>
#include <QString>
#include <QStringList>

// The rows of the program's clipboard history under the data folder, newest first, read
// with sqlite3 as a user would; each row is `columns` of one clip (its preview text by
// default). Empty while the history has no store yet.
inline QStringList pvlClipHistory(PvlXDisplay& display, const QString& dataHome,
                                  const QString& columns = QStringLiteral("coalesce(previewText, '')"))
{
    const QString db = dataHome + "/Pivolan/PVLClipboardManager.sqlite";
    if (!QFile::exists(db))
        return {};
    const auto out = display.run("sqlite3", {db, "SELECT " + columns + " FROM PVLClip ORDER BY date DESC"});
    return out ? out->split('\n', Qt::SkipEmptyParts) : QStringList();
}
