#pragma once

#include "preferences/PVLWindowFormService.h"
#include "preferences/forms/PVLFormDictionary.h"

#include <QList>

#include <array>
#include <functional>
#include <optional>

class Gesture;

// The form builders a selection can lead to: one slot per trigger family (and the app
// and action forms). The form descriptions of the trigger families fill their slots when
// the program starts; an empty slot gives the "No Selection" form.
enum class PVLFormBuilderSlot
{
    App,
    DefaultAction,
    Separator,
    Group,
    Trackpad,
    MagicMouse,
    TouchBar,
    KeySequence,
    Keyboard,
    NormalMouse,
    SiriRemote,
    PVLRemote,
    OtherTriggers,
    Drawings,
    MIDI,
    Count
};

// configForTrigger:isAction: of one builder: (row, isAction) -> form description.
using PVLFormBuilder = std::function<PVLFormDescription(pvl::ManagedObject* row, bool isAction)>;
// configForMultiSelection:isAction: of a builder.
using PVLFormMultiBuilder = std::function<PVLFormDescription(const QList<Gesture*>& rows, bool isAction)>;

class PVLFormBuilders
{
public:
    static PVLFormBuilders& shared();

    void setBuilder(PVLFormBuilderSlot slot, PVLFormBuilder builder);
    const PVLFormBuilder& builder(PVLFormBuilderSlot slot) const { return m_builders[size_t(slot)]; }
    // The Touch Bar form's own multi-selection form.
    void setTouchBarMultiSelectionBuilder(PVLFormMultiBuilder builder) { m_touchBarMulti = std::move(builder); }
    const PVLFormMultiBuilder& touchBarMultiSelectionBuilder() const { return m_touchBarMulti; }
    // Empties every slot (tests).
    void clear();

    // The builder class name a slot stands for, as the log names it.
    static QString slotName(PVLFormBuilderSlot slot);

private:
    std::array<PVLFormBuilder, size_t(PVLFormBuilderSlot::Count)> m_builders;
    PVLFormMultiBuilder m_touchBarMulti;
};

// Which form description belongs to the selected row.
class PVLFormConfigBase
{
public:
    static PVLFormDescription configForTrigger(pvl::ManagedObject* row, bool isAction);
    static PVLFormDescription configForMultiSelection(const QList<Gesture*>& rows, bool isAction);
    static bool saveTransformWithValues(const PVLFormValues& values, pvl::ManagedObject* row);

    // The builder slot the row's form comes from; none: the "No Selection" form.
    static std::optional<PVLFormBuilderSlot> slotForTrigger(const pvl::ManagedObject* row, bool isAction);
    // Built anew on each call.
    static PVLFormDescription noSelectionForm();
};
