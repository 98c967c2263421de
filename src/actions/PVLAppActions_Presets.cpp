// Switching and toggling presets from an action row.

#include "actions/PVLAppActions.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace {

// The three states are ordered numbers, and presetState uses kOff and kMaster as its range limits,
// so a new state must fit between them or move a limit.
constexpr qint64 kMaster = 2;
constexpr qint64 kEnabled = 1;
constexpr qint64 kOff = 0;

// A preset state in the selection text: an integer 0, 1 or 2; nothing for anything else.
std::optional<qint64> presetState(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The floor test rejects fractions before the cast could cut them off: 2.0 passes, 1.5 and 3
    // do not.
    if (d != std::floor(d) || d < kOff || d > kMaster)
        return std::nullopt;
    return qint64(d);
}

std::optional<QJsonObject> selectionObject(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

// Without a delegate or an object context the list is empty, so callers change no preset but still
// run the save steps.
QList<Preset*> PVLAppActions::allPresets() const
{
    pvl::ObjectContext* context = m_n.delegate ? m_n.delegate->managedObjectContext() : nullptr;
    if (!context)
        return {};
    return context->fetch<Preset>(pvl::FetchRequest(Preset::entityName()));
}

// The steps run in list order, saving first, and an unset hook is skipped without stopping the
// later ones.
void PVLAppActions::saveAfterPresetChange()
{
    for (const auto& step :
         {m_hooks.saveAction, m_hooks.changeStore, m_hooks.updateMasterPreset, m_hooks.fetchAppsAndRemoveDuplicates})
        if (step)
            step();
}

void PVLAppActions::togglePresetWithJSON(const QString& json)
{
    const std::optional<QJsonObject> selection = selectionObject(json);
    if (!selection) {
        PVLLog("ACT", "preset toggle: the selection is not a JSON object; nothing toggled");
    } else {
        const QList<Preset*> presets = allPresets();
        // Taken once before the loop, so switching the master off here does not alter how later
        // presets in the same selection are treated.
        const bool masterExists =
            std::any_of(presets.begin(), presets.end(), [](Preset* p) { return p->activated() == kMaster; });
        for (Preset* preset : presets) {
            const QJsonValue value = selection->value(preset->uniqueIdentifier());
            if (value.isUndefined())
                continue;
            if (!value.isDouble() && !value.isBool()) {
                PVLLog("ACT", "preset toggle: the value for %1 is not a number; left as it is",
                       preset->uniqueIdentifier());
                continue;
            }
            if (value.toDouble(value.toBool() ? 1 : 0) == 0)
                continue;
            // A selected preset at 1 or 2 goes to 0. One at 0 goes to 1 if a master existed at the
            // start, otherwise to 2.
            const bool on = preset->activated() != kOff;
            if (masterExists || on)
                preset->setActivated(on ? kOff : kEnabled);
            else
                preset->setActivated(kMaster);
        }
    }
    saveAfterPresetChange();
}

// Text that parses as a JSON object sets the state of every fetched preset; other non-empty text
// is taken as a preset name. Empty text changes nothing but still saves.
void PVLAppActions::activatePresetWithDictionaryString(const QString& text)
{
    const QList<Preset*> presets = allPresets();
    if (const std::optional<QJsonObject> selection = selectionObject(text)) {
        // Every value is checked before any preset changes: a bad selection changes none.
        QHash<Preset*, qint64> states;
        for (Preset* preset : presets) {
            const QJsonValue value = selection->value(preset->uniqueIdentifier());
            if (value.isUndefined()) {
                // A preset the selection does not mention is switched off, so "{}" turns all of
                // them off.
                states.insert(preset, kOff);
                continue;
            }
            const std::optional<qint64> state = presetState(value);
            if (!state) {
                PVLLog("ACT", "preset switch: the value for %1 is not 0, 1 or 2; no preset changed",
                       preset->uniqueIdentifier());
                // Emptying the collected states leaves the loop below nothing to apply.
                states.clear();
                break;
            }
            states.insert(preset, *state);
        }
        for (auto it = states.begin(); it != states.end(); ++it)
            it.key()->setActivated(it.value());
    } else if (!text.isEmpty()) {
        // The name must match exactly, including case, and the first match wins.
        const auto it = std::find_if(presets.begin(), presets.end(), [&](Preset* p) { return p->name() == text; });
        if (it != presets.end())
            (*it)->setActivated(kMaster);
        else
            PVLLog("ACT", "preset switch: no preset is named %1", text);
    }
    saveAfterPresetChange();
}
