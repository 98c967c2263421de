#pragma once

#include "platform/desktop/Accessibility.h"

#include <QStringList>

#include <functional>

class PVLActionTopicRouter;

// Presses an item of the frontmost application's menu bar named by a menu path
// ("File;Open Recent;Clear Menu"), through the accessibility service and without
// opening the menus. Titles from other applications are only compared, never
// evaluated: an entry is a title (a wildcard pattern below the top level), alternatives
// joined by "||", an index "(n)" counted from 1, or at the top level "apple" for the
// first menu. Runs on the caller's thread; each call to the other app waits at most its
// messaging time-out.
class PVLMenuItemClicker
{
public:
    // The frontmost application's process id (the context tracker's); 0 for none.
    explicit PVLMenuItemClicker(std::function<qint64()> currentPid);

    // The path's entries: one trailing ";" dropped, one blank on either side of a ";"
    // dropped, split at ";".
    static QStringList menuPathEntries(const QString& path);
    // Presses the named item of the frontmost app's menu bar.
    void clickMenuItem(const QString& path);
    // Descends one level below the element with the remaining entries, or presses the
    // element when it has no children.
    void clickMenuItemInMenu(QStringList& entries, const pvl::AXElement& element);
    // The element's "AXEnabled" value (no when missing).
    static bool itemIsEnabled(const pvl::AXElement& element);

    // "clickMenuItem:" (path) and "clickMenuItem:inMenu:" (entries, element) of the text
    // topic.
    void addOperationsTo(PVLActionTopicRouter& text);

private:
    std::function<qint64()> m_currentPid;
};
