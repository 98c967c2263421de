#pragma once

#include "widgets/PVLWeatherService.h"

#include <QJsonDocument>
#include <QJsonObject>

// The network as a recording: each GET is kept with its headers and answered when the
// test says so, as the network's completion would.
class FakeWeatherHTTP : public PVLWeatherHTTPClient
{
public:
    struct Call
    {
        QUrl url;
        Headers headers;
        Done done;
    };
    QList<Call> calls;

    void get(const QUrl& url, const Headers& headers, Done done) override
    {
        calls.append({url, headers, std::move(done)});
    }
    void answer(int call, int status, const QByteArray& body) { calls.at(call).done(status, body); }
    void answerLast(int status, const QByteArray& body) { answer(int(calls.size()) - 1, status, body); }
};

inline QByteArray jsonText(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}
