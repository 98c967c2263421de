/*
 * Remembers the last loaded address so that a repeated refresh does not reload it; showing HTML
 * forgets it, so the address loads again afterwards.
 */
#include "scripting/floating/PVLFloatingHTMLContent.h"

void PVLFloatingHTMLContent::refreshURL()
{
    const bool same = !lastLoadedURL.isEmpty() && lastLoadedURL == urlToLoad;
    if (!same && !urlToLoad.isEmpty())
        loadURLInMainFrame(urlToLoad);
    lastLoadedURL = urlToLoad;
}

void PVLFloatingHTMLContent::showHTML(const QString& newHTML)
{
    loadHTMLInMainFrame(newHTML);
    urlToLoad = QUrl();
    html = newHTML;
    lastLoadedURL = QUrl();
}
