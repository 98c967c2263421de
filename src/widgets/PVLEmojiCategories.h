#pragma once

#include <QStringList>

// The emoji widget's seven categories.
enum class PVLEmojiCategory
{
    People,
    Nature,
    Activity,
    FoodAndDrink,
    TravelAndPlaces,
    Objects,
    Symbols
};

// The emoji of a category, made at build time from Unicode's emoji-test.txt: its
// fully-qualified entries without skin-tone modifiers, in the file's order. People holds
// "Smileys & Emotion" and "People & Body", Nature "Animals & Nature", Activity
// "Activities", and Symbols "Symbols" and "Flags".
QStringList PVLEmojiCategoryList(PVLEmojiCategory category);
