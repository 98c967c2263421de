#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// What a floating window's page may do through its JavaScript bridge, apart from the web
// engine: the handlers (named like the commands of the scripting command table, which
// they run), and the decision for each navigation of the page.
namespace PVLFloatingHTMLBridgeCalls {

using Reply = std::function<void(const QVariant& result)>;

// The handlers in the order the bridge offers them.
const QStringList& handlerNames();

// One call of a page. data is the page's data object (anything but an object counts as
// an empty one); external says whether the calling page came from the web, which needs
// the HTML scripting secret in the data (a call without it gets no reply and changes
// nothing). uuid names the calling window. The reply is called at most once, on the main
// thread. An unknown handler gets no reply.
void call(const QString& handler, const QVariant& data, bool external, const QString& uuid, Reply reply);

// Whether a page address counts as from the web (http and https).
bool isWebAddress(const QString& address);

// What becomes of one navigation of a floating window's page.
struct Navigation
{
    enum class Kind
    {
        OpenInBrowser, // a browser prefix matched: the default browser opens it (window
        // hidden first when it closes on browser opens)
        HandleURL, // a "pvl://" link for the URL scheme; not followed
        Bridge, // the bridge's own channel: never followed
        Follow,
    };
    Kind kind = Kind::Follow;
    // HandleURL: the window resigns the keyboard focus first.
    bool resignKey = false;

    bool operator==(const Navigation&) const = default;
};

// browserPrefix: comma-separated prefixes, used as they stand (not trimmed); empty pieces
// never match.
Navigation decideNavigation(const QString& address, const QString& browserPrefix);

} // namespace PVLFloatingHTMLBridgeCalls
