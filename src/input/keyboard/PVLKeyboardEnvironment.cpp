#include "input/keyboard/PVLKeyboardEnvironment.h"

#include "platform/events/KeyTranslator.h"

QString PVLKeyboardEnvironment::keymapCharacterForKey(int keyCode)
{
    // The character the layout gives the key, as rows record it (upper case); keys that
    // type nothing printable have no name here.
    const QString text = pvl::keyTranslator().charactersForKey(keyCode);
    if (text.size() != 1 || !text.at(0).isPrint() || text.at(0).isSpace())
        return {};
    return text.toUpper();
}

quint16 PVLKeyboardEnvironment::keymapKeyCodeForCharacter(const QString& character)
{
    const QList<uint> code = character.toLower().toUcs4();
    if (code.size() != 1)
        return 0xFFFF;
    const auto key = pvl::keyTranslator().keyForCharacter(char32_t(code.first()));
    return key ? quint16(key->keyCode) : quint16(0xFFFF);
}
