/*
 * Gives access to the installed keyboard translator, held in an atomic pointer without ownership.
 * While none is set, or after setting null, callers get a shared fallback that types no text and
 * finds no key.
 */
#include "platform/events/KeyTranslator.h"

#include <atomic>

namespace pvl {

namespace {

class UnknownLayoutTranslator : public KeyTranslator
{
public:
    QString charactersForKey(int, quint64) const override { return {}; }
    std::optional<KeyStroke> keyForCharacter(char32_t) const override { return std::nullopt; }
};

std::atomic<KeyTranslator*> g_translator{nullptr};

} // namespace

KeyTranslator& keyTranslator()
{
    if (KeyTranslator* t = g_translator.load())
        return *t;
    static UnknownLayoutTranslator unknown;
    return unknown;
}

void setKeyTranslator(KeyTranslator* translator)
{
    g_translator.store(translator);
}

} // namespace pvl
