/*
 * Builds documentation addresses and answers the help search with one fixed item, so the search
 * string, the limit and the item handed back are not looked at.
 */
#include "preferences/settings/PVLHelpSearchHandler.h"

#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/Desktop.h"

QUrl PVLHelpSearchHandler::documentationURL(const QString& path)
{
    // The path is appended directly to the host, so a caller's path must begin with a slash.
    return QUrl(QStringLiteral("https://docs.pivolan.app") + (path.isEmpty() ? QStringLiteral("/") : path));
}

QStringList PVLHelpSearchHandler::searchForItemsWithSearchString(const QString&, int)
{
    return {QStringLiteral("wuhu")};
}

QStringList PVLHelpSearchHandler::localizedTitlesForItem(const QString&)
{
    return {pvl::localizedString("Click to open online documentation")};
}

void PVLHelpSearchHandler::performActionForItem(const QString&)
{
    pvl::desktop().openURL(documentationURL());
}
