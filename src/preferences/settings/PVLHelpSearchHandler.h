#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The Help menu's search: whatever is typed, one item that opens the online
// documentation.
class PVLHelpSearchHandler
{
public:
    static QUrl documentationURL(const QString& path = {});

    // Always the one item "wuhu".
    static QStringList searchForItemsWithSearchString(const QString& searchString, int resultLimit);
    // Its title: "Click to open online documentation".
    static QStringList localizedTitlesForItem(const QString& item);
    // Opens the documentation in the default browser.
    static void performActionForItem(const QString& item);
};
