#pragma once

// The constant tables of the vocabulary. Internal to PVLData*.cpp.

#include <QtGlobal>

#include <span>

namespace pvl::vocab {

struct TriggerClassEntry
{
    int triggerClass;
    const char* presetName; // stored in preset files under "PVLTriggerClass"
    const char* kindText; // localized in the lists; "" for none
};

// Display names of trigger types; one row per text, listing every type that uses it.
struct TriggerNameEntry
{
    int types[3]; // unused slots are 0 (type 0 has no entry)
    const char* text; // English text, the localization key
    const char* english = nullptr; // English form where it differs from the key
};

struct ScrollNameEntry
{
    int type;
    const char* name; // natural scrolling off
    const char* naturalName; // natural scrolling on
};

struct ActionNameEntry
{
    int first;
    int last;
    const char* text;
};

struct ImageForTypeEntry
{
    int types[2]; // unused slot 0
    const char* image;
};

struct NamedIdEntry
{
    int id;
    const char* text;
};

// A token of a picker menu: an item of a trigger type, a separator, or a heading.
struct MenuToken
{
    static constexpr int kSeparator = -1000000;
    int tag; // trigger type, or kSeparator
    const char* title = nullptr; // set: a heading with this title
};

struct MenuTable
{
    const char* promptTitle;
    bool promptLocalized;
    bool titlesLocalized;
    std::span<const MenuToken> tokens;
};

struct ImageGlyphEntry
{
    const char* name;
    const char* glyph; // what the stand-in picture shows
    bool light; // drawn light, for dark backgrounds
};

struct LanguageEntry
{
    const char* name;
    const char* code;
};

struct SettingReachEntry
{
    const char* key;
    int reach; // PVLSettingReach
};

std::span<const TriggerClassEntry> triggerClasses();
std::span<const TriggerNameEntry> triggerNames();
std::span<const ScrollNameEntry> scrollNames();
std::span<const ActionNameEntry> actionNames();
std::span<const ImageForTypeEntry> hudImages();
std::span<const ImageForTypeEntry> previewImages();
std::span<const NamedIdEntry> windowPositionNames();
std::span<const NamedIdEntry> moveReferencePoints();
std::span<const NamedIdEntry> pasteModes();
std::span<const int> widgetTypes();
std::span<const int> fnKeyCodes();
std::span<const ImageGlyphEntry> imageGlyphs();
std::span<const char* const> exportImportKeys();
std::span<const SettingReachEntry> exportImportKeyReach();
std::span<const LanguageEntry> languages();
std::span<const char* const> timeZoneIdentifiers();

const MenuTable& otherTriggersMenu();
const MenuTable& trackpadMenu();
const MenuTable& magicMouseMenu();
const MenuTable& remoteMenu();

} // namespace pvl::vocab
