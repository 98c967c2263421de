#pragma once

#include "presets/PVLTriggerRecordVocabulary.h"

// The vocabulary of preset records beyond the trigger record: the keys of the per-app
// settings, display, snap-area and snap-area app records, each list in writing order with
// the attribute it feeds and the condition under which it is written. The reader copies
// every key present (its kind checked as in trigger records).
namespace PVLPresetRecord {

using PVLTriggerRecord::AttributeKey;

const std::vector<AttributeKey>& appSpecificSettingsKeys();
// The nine scalar keys of a display record.
const std::vector<AttributeKey>& displayKeys();
// Every key of a snap-area record but its app list.
const std::vector<AttributeKey>& snapAreaKeys();
const std::vector<AttributeKey>& snapAreaAppKeys();

} // namespace PVLPresetRecord
