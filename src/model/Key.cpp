/*
 * Defines the Key accessors where KeySequence is a complete type.
 */
#include "model/Key.h"

#include "model/KeySequence.h"

PVL_DEFINE_ENTITY_ACCESSORS(Key, PVL_KEY_ATTRIBUTES, PVL_KEY_RELATIONSHIPS)
