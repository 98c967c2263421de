/*
 * Expands the Trait accessors with the headers of Gesture and Preset included.
 */
#include "model/Trait.h"

#include "model/Gesture.h"
#include "model/Preset.h"

PVL_DEFINE_ENTITY_ACCESSORS(Trait, PVL_TRAIT_ATTRIBUTES, PVL_TRAIT_RELATIONSHIPS)
