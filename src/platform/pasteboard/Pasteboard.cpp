#include "platform/pasteboard/Pasteboard.h"

#include "platform/sim/SimPasteboard.h"

#include <atomic>

namespace pvl {

QByteArray Pasteboard::dataForType(const QString& type) const
{
    for (const auto& [t, data] : contents())
        if (t == type)
            return data;
    return {};
}

QString Pasteboard::string() const
{
    for (const auto& [t, data] : contents())
        if (t == QLatin1String(kPlainText))
            return QString::fromUtf8(data.isNull() ? QByteArray("") : data);
    return {};
}

void Pasteboard::setString(const QString& text)
{
    setContents({{QString::fromLatin1(kPlainText), text.toUtf8()}});
}

void Pasteboard::restoreTransient(const PasteboardContents& saved)
{
    PasteboardContents marked = saved;
    marked.append({QString::fromLatin1(kTransientType), QByteArray("1")});
    setContents(marked);
}

namespace {
std::atomic<Pasteboard*> g_pasteboard{nullptr};
}

Pasteboard& generalPasteboard()
{
    if (Pasteboard* p = g_pasteboard.load())
        return *p;
    static SimPasteboard inMemory;
    return inMemory;
}

void setGeneralPasteboard(Pasteboard* pasteboard) { g_pasteboard.store(pasteboard); }

} // namespace pvl
