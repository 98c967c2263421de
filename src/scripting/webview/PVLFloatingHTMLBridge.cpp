/*
 * Carries calls from a page's script to the native handlers and their results back. Each handler
 * slot ends in call(), which adds the caller's standing and UUID and later emits replied() with
 * the page's call number. The bootstrap script is the other half: it numbers the calls and matches
 * replies to callbacks.
 */
#include "scripting/webview/PVLFloatingHTMLBridge.h"

#include "scripting/floating/PVLFloatingHTMLBridgeCalls.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

PVLFloatingHTMLBridge::PVLFloatingHTMLBridge(Caller caller, QObject* parent)
    : QObject(parent), m_caller(std::move(caller))
{ }

void PVLFloatingHTMLBridge::call(const QString& handler, const QVariant& data, double callId)
{
    // Without a callback to ask, the caller counts as external.
    const bool external = !m_caller.isExternal || m_caller.isExternal();
    const QString uuid = m_caller.uuid ? m_caller.uuid() : QString();
    PVLFloatingHTMLBridgeCalls::call(handler, data, external, uuid,
                                     [self = QPointer<PVLFloatingHTMLBridge>(this), callId](const QVariant& result) {
                                         // A reply may arrive after the bridge is gone; it is then
                                         // dropped.
                                         if (self)
                                             emit self->replied(callId, result);
                                     });
}

QString PVLFloatingHTMLBridge::bootstrapScript()
{
    // Built once per process, since neither the client source nor the handler names depend on the
    // page.
    static const QString script = [] {
        QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        QString source = client.open(QIODevice::ReadOnly) ? QString::fromUtf8(client.readAll()) : QString();
        const QString names =
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(PVLFloatingHTMLBridgeCalls::handlerNames()))
                                  .toJson(QJsonDocument::Compact));
        // The names replace %1 as a JSON array. The first call gets id 1 and stores pending[1];
        // replied(1, result) removes that entry before running it, so a callback runs at most
        // once.
        source += QStringLiteral(R"JS(
;(function () {
  if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined') return;
  new QWebChannel(qt.webChannelTransport, function (channel) {
    var bridge = channel.objects.pvlBridge;
    var pending = {};
    var next = 0;
    var pvl = {};
    %1.forEach(function (name) {
      pvl[name] = function (data, callback) {
        var id = ++next;
        if (typeof callback === 'function') pending[id] = callback;
        bridge[name](data === undefined ? {} : data, id);
      };
    });
    bridge.replied.connect(function (id, result) {
      var callback = pending[id];
      delete pending[id];
      if (callback) callback(result);
    });
    window.pvl = pvl;
    window.dispatchEvent(new Event('pvlReady'));
  });
})();
if (typeof PVLInitialize === 'function') PVLInitialize();
)JS")
                      .arg(names);
        return source;
    }();
    return script;
}
