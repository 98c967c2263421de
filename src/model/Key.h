/*
 * Declares one stored entry of a key sequence, with its values and its links to the sequence given
 * as row lists. KeySequence::toString reads the code, orderRelevant and required values to build
 * its comparison string.
 */
#pragma once

#include "model/PVLBaseEntity.h"

class KeySequence;

// One entry of a recorded key sequence. `code` is a 16-bit unsigned virtual key code.
#define PVL_KEY_ATTRIBUTES(X, C)                                                                                       \
    X(C, Integer, code, Code)                                                                                          \
    X(C, String, character, Character)                                                                                 \
    X(C, Boolean, down, Down)                                                                                          \
    X(C, Double, time, Time)                                                                                           \
    X(C, Boolean, required, Required)                                                                                  \
    X(C, Boolean, orderRelevant, OrderRelevant)                                                                        \
    X(C, Number, downtime, Downtime)                                                                                   \
    X(C, Number, downtimeRequired, DowntimeRequired)                                                                   \
    X(C, String, meta, Meta)

// One link for each of the three ordered key lists of KeySequence: downKeys, upKeys and mixedKeys.
// Only entries in mixedKeys take part in comparing sequences.
#define PVL_KEY_RELATIONSHIPS(X, C)                                                                                    \
    X(C, ToOne, KeySequence, belongsToKeySequenceDOWN, BelongsToKeySequenceDOWN)                                       \
    X(C, ToOne, KeySequence, belongsToKeySequenceUP, BelongsToKeySequenceUP)                                           \
    X(C, ToOne, KeySequence, belongsToKeySequenceMixed, BelongsToKeySequenceMixed)

// The code can be absent: KeySequence reads it through codeNumber(), which tells a missing code
// from code 0.
class Key : public PVLBaseEntity
{
    PVL_ENTITY_MEMBERS(Key, PVLBaseEntity, PVL_KEY_ATTRIBUTES, PVL_KEY_RELATIONSHIPS)
};
