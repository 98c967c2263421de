/*
 * Carries out the calls that a floating window's page makes and sorts its navigations. A call is
 * checked against the list of names and its data turned into a map; a page from the web must then
 * pass two secret checks, each answering through a callback. After that, perform answers the
 * clipboard request itself and hands any other name to the command table, at once or after a short
 * delay.
 */
#include "scripting/floating/PVLFloatingHTMLBridgeCalls.h"

#include "app/PVLLog.h"
#include "platform/core/Clock.h"
#include "platform/pasteboard/Pasteboard.h"
#include "scripting/PVLGenericScriptHandler.h"
#include "scripting/PVLScriptingSecrets.h"
#include "scripting/floating/PVLFloatingHTMLManager.h"

#include <QJsonObject>
#include <QSet>

namespace PVLFloatingHTMLBridgeCalls {

namespace {

const QString kClipboard = QStringLiteral("get_clipboard_content");
const QString kCloseMenu = QStringLiteral("closeFloatingHTMLMenu");
// Run 10 ms after the call, after the window's own hide.
const QSet<QString> kDeferred = {QStringLiteral("trigger_action"), QStringLiteral("trigger_named"),
                                 QStringLiteral("trigger_named_async_without_response")};
// Run without the do-not-close flag: the table applies its own closing rule to them.
const QSet<QString> kTableCloses = {QStringLiteral("trigger_named"),
                                    QStringLiteral("trigger_named_async_without_response")};
constexpr double kDeferredDelay = 0.01;

QVariantMap dataObject(const QVariant& data)
{
    if (data.typeId() == QMetaType::QVariantMap)
        return data.toMap();
    if (data.typeId() == QMetaType::QJsonObject)
        return data.toJsonObject().toVariantMap();
    return {};
}

void perform(const QString& handler, const QVariantMap& d, const QString& uuid, const Reply& reply)
{
    // Answered before the close key is looked at, so a clipboard request does not hide the window.
    // A null text is passed on as an invalid value, an empty one as an empty string.
    if (handler == kClipboard) {
        const QString text = pvl::generalPasteboard().stringForType(QLatin1String(pvl::Pasteboard::kPlainText));
        reply(text.isNull() ? QVariant() : QVariant(text));
        return;
    }
    const QVariant close = d.value(kCloseMenu);
    // Only a real boolean counts: the number 1 or the text "true" leaves the window open.
    if (close.typeId() == QMetaType::Bool && close.toBool())
        PVLFloatingHTMLManager::sharedInstance()->hideFloatingWindow(uuid);
    // Captures copies, since a deferred run happens after perform has returned.
    auto run = [handler, d, reply] {
        // The third argument is the do-not-close flag: true for trigger_action, false for
        // trigger_named.
        PVLGenericScriptHandler::sharedInstance()->performActionsForScriptCommand(
            handler, d, !kTableCloses.contains(handler), [reply](const QVariant& result) { reply(result); });
    };
    if (kDeferred.contains(handler))
        pvl::clock().callAfter(kDeferredDelay, run);
    else
        run();
}

} // namespace

const QStringList& handlerNames()
{
    // This is also the list that call admits: a command missing here cannot be reached through it,
    // even if the table knows the name.
    static const QStringList names = {
        QStringLiteral("delete_trigger"),
        QStringLiteral("refresh_widget"),
        QStringLiteral("update_touch_bar_widget"),
        QStringLiteral("update_trigger"),
        QStringLiteral("execute_assigned_actions_for_trigger"),
        QStringLiteral("add_new_trigger"),
        QStringLiteral("trigger_action"),
        QStringLiteral("trigger_named"),
        QStringLiteral("trigger_named_async_without_response"),
        kClipboard,
        QStringLiteral("get_string_variable"),
        QStringLiteral("get_number_variable"),
        QStringLiteral("set_number_variable"),
        QStringLiteral("set_persistent_number_variable"),
        QStringLiteral("set_string_variable"),
        QStringLiteral("set_persistent_string_variable"),
        QStringLiteral("is_true_tone_enabled"),
        QStringLiteral("get_location"),
        QStringLiteral("get_active_touch_bar_group"),
        QStringLiteral("get_dock_badge_for"),
    };
    return names;
}

void call(const QString& handler, const QVariant& data, bool external, const QString& uuid, Reply reply)
{
    // perform uses the reply without testing it, so an empty one is turned away here.
    if (!handlerNames().contains(handler) || !reply)
        return;
    const QVariantMap d = dataObject(data);
    if (!external) {
        perform(handler, d, uuid, reply);
        return;
    }
    // A page from the web may call only when the user has set a secret for such pages,
    // and only with it. The data (and the secret in it) never reaches the log: the
    // request names only the handler.
    const QString request = QStringLiteral("\"%1\" from a floating web page").arg(handler);
    // Both checks report through callbacks, so the arguments are copied into each; for a web page,
    // perform is reached only from the inner one.
    PVLScriptingSecrets::htmlScriptingSecretConfigured([handler, d, uuid, reply, request](bool configured) {
        if (!configured) {
            PVLLog("HTML", "refused, no secret for web pages is set: %1", request);
            return;
        }
        PVLScriptingSecrets::careForHTMLScriptingSecretWithParams(d, request, [handler, d, uuid, reply](bool allowed) {
            if (allowed)
                perform(handler, d, uuid, reply);
        });
    });
}

bool isWebAddress(const QString& address)
{
    // Case is ignored; a qrc: address or an empty one does not count.
    return address.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
}

Navigation decideNavigation(const QString& address, const QString& browserPrefix)
{
    for (const QString& prefix : browserPrefix.split(QLatin1Char(',')))
        if (!prefix.isEmpty() && address.startsWith(prefix))
            return {Navigation::Kind::OpenInBrowser, false};
    if (address.startsWith(QLatin1String("pvl://")))
        return {Navigation::Kind::HandleURL, !address.contains(QLatin1String("resignActiveWindow=1"))};
    if (address.startsWith(QLatin1String("https://__")) || address.startsWith(QLatin1String("qrc:")))
        return {Navigation::Kind::Bridge, false};
    return {};
}

} // namespace PVLFloatingHTMLBridgeCalls
