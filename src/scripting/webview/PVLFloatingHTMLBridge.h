#pragma once

#include <QObject>
#include <QVariant>

#include <functional>

// The object a floating window's page reaches through the web channel, under the name
// "pvlBridge". Each handler takes the page's data object and a call number; its reply
// comes back through the replied signal with the same number (the bootstrap script turns
// this into callbacks: pvl.<handler>(data, callback)). A call that is refused gets no
// reply at all.
class PVLFloatingHTMLBridge : public QObject
{
    Q_OBJECT
public:
    struct Caller
    {
        // Asked at call time: whether the calling page counts as from the web.
        std::function<bool()> isExternal;
        std::function<QString()> uuid;
    };
    PVLFloatingHTMLBridge(Caller caller, QObject* parent);

#define PVL_BRIDGE_HANDLER(name)                                                                                       \
    Q_INVOKABLE void name(const QVariant& data, double callId)                                                         \
    {                                                                                                                  \
        call(QStringLiteral(#name), data, callId);                                                                     \
    }
    PVL_BRIDGE_HANDLER(delete_trigger)
    PVL_BRIDGE_HANDLER(refresh_widget)
    PVL_BRIDGE_HANDLER(update_touch_bar_widget)
    PVL_BRIDGE_HANDLER(update_trigger)
    PVL_BRIDGE_HANDLER(execute_assigned_actions_for_trigger)
    PVL_BRIDGE_HANDLER(add_new_trigger)
    PVL_BRIDGE_HANDLER(trigger_action)
    PVL_BRIDGE_HANDLER(trigger_named)
    PVL_BRIDGE_HANDLER(trigger_named_async_without_response)
    PVL_BRIDGE_HANDLER(get_clipboard_content)
    PVL_BRIDGE_HANDLER(get_string_variable)
    PVL_BRIDGE_HANDLER(get_number_variable)
    PVL_BRIDGE_HANDLER(set_number_variable)
    PVL_BRIDGE_HANDLER(set_persistent_number_variable)
    PVL_BRIDGE_HANDLER(set_string_variable)
    PVL_BRIDGE_HANDLER(set_persistent_string_variable)
    PVL_BRIDGE_HANDLER(is_true_tone_enabled)
    PVL_BRIDGE_HANDLER(get_location)
    PVL_BRIDGE_HANDLER(get_active_touch_bar_group)
    PVL_BRIDGE_HANDLER(get_dock_badge_for)
#undef PVL_BRIDGE_HANDLER

    // The script run after every load: the web channel's client and the page's "pvl"
    // object, then the "pvlReady" event; then PVLInitialize() when the page has it.
    static QString bootstrapScript();

signals:
    void replied(double callId, const QVariant& result);

private:
    void call(const QString& handler, const QVariant& data, double callId);
    Caller m_caller;
};
