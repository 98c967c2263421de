#pragma once

#include "model/PVLBaseEntity.h"

class Gesture;
class Key;

// The key sequence of a key-sequence trigger.
#define PVL_KEYSEQUENCE_ATTRIBUTES(X, C)                                                                               \
    X(C, Integer, keyCount, KeyCount)                                                                                  \
    X(C, Integer, numberOfRequired, NumberOfRequired)                                                                  \
    X(C, Double, beforeTime, BeforeTime)                                                                               \
    X(C, Double, betweenTime, BetweenTime)                                                                             \
    X(C, Double, afterTime, AfterTime)                                                                                 \
    X(C, Boolean, allowRetrigger, AllowRetrigger)                                                                      \
    X(C, Integer, deleteAfterwards, DeleteAfterwards)                                                                  \
    X(C, Boolean, undoAfterwards, UndoAfterwards)                                                                      \
    X(C, Integer, keyboardType, KeyboardType)                                                                          \
    X(C, Integer, keyboardScope, KeyboardScope)

#define PVL_KEYSEQUENCE_RELATIONSHIPS(X, C)                                                                            \
    X(C, ToOne, Gesture, belongsToGesture, BelongsToGesture)                                                           \
    X(C, OrderedToMany, Key, downKeys, DownKeys)                                                                       \
    X(C, OrderedToMany, Key, upKeys, UpKeys)                                                                           \
    X(C, OrderedToMany, Key, mixedKeys, MixedKeys)

class KeySequence : public PVLBaseEntity
{
    PVL_ENTITY_MEMBERS(KeySequence, PVLBaseEntity, PVL_KEYSEQUENCE_ATTRIBUTES, PVL_KEYSEQUENCE_RELATIONSHIPS)

public:
    // The comparison string: for each entry of mixedKeys that has a code, "o" when its
    // order is relevant, then "r" and the code in decimal when it is required.
    QString toString() const;
    // Both sequences give the same comparison string.
    bool isEqualToKeySequence(const KeySequence* other) const;
    // Always 0.
    qint64 count() const { return 0; }
};
