/*
 * Declares the Shortcut entity from one list of attribute rows, each giving the value type, the
 * name and the capitalised name.
 */
#pragma once

#include "model/PVLBaseEntity.h"

// The oldest keyboard-shortcut format (same meanings as the Gesture attributes).
#define PVL_SHORTCUT_ATTRIBUTES(X, C)                                                                                  \
    X(C, Integer, action, Action)                                                                                      \
    X(C, Boolean, isEnabled, IsEnabled)                                                                                \
    X(C, Integer, keycode, Keycode)                                                                                    \
    X(C, String, launchPath, LaunchPath)                                                                               \
    X(C, Integer, modifier, Modifier)                                                                                  \
    X(C, Integer, order, Order)                                                                                        \
    X(C, String, shortcut, Shortcut)

// A row added to the list becomes part of this class with no further edit here.
class Shortcut : public PVLBaseEntity
{
    // PVL_NO_RELATIONSHIPS fills the relationship argument, so no other entity class has to be
    // named in this header.
    PVL_ENTITY_MEMBERS(Shortcut, PVLBaseEntity, PVL_SHORTCUT_ATTRIBUTES, PVL_NO_RELATIONSHIPS)
};
