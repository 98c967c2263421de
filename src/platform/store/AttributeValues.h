#pragma once

#include <QVariant>

#include <cstdint>
#include <vector>

namespace pvl {

// The attribute values of one object. Most objects set few of their entity's attributes,
// so only values that were set take room: a byte an attribute tells where its value sits
// in a compact list (0: never set, which reads as nil). A read is two array lookups.
// An attribute set back to nil keeps its place, holding an invalid QVariant.
class AttributeValues
{
public:
    // At most this many attributes an entity (the byte of the slot map).
    static constexpr size_t kMaxAttributes = 255;

    // count attributes, all nil.
    void reset(size_t count)
    {
        m_slots.assign(count, 0);
        m_values.clear();
    }
    size_t size() const { return m_slots.size(); }

    const QVariant& at(size_t attribute) const
    {
        const uint8_t slot = m_slots[attribute];
        return slot ? m_values[slot - 1u] : s_nil;
    }
    // The place of the attribute's value, made (nil) when it has none yet. The reference
    // stays good until another attribute gets a place.
    QVariant& slot(size_t attribute)
    {
        uint8_t& slot = m_slots[attribute];
        if (!slot) {
            m_values.emplace_back();
            slot = uint8_t(m_values.size());
        }
        return m_values[slot - 1u];
    }
    void set(size_t attribute, const QVariant& value)
    {
        if (value.isValid() || m_slots[attribute])
            slot(attribute) = value;
    }
    void set(size_t attribute, QVariant&& value)
    {
        if (value.isValid() || m_slots[attribute])
            slot(attribute) = std::move(value);
    }

    // Calls f(attribute, value) for each attribute that holds a place, in attribute order.
    template <class F> void forEachHeld(F&& f)
    {
        for (size_t i = 0; i < m_slots.size(); ++i)
            if (const uint8_t slot = m_slots[i])
                f(i, m_values[slot - 1u]);
    }

    // Gives back the room kept for values not set yet.
    void compact()
    {
        if (m_values.capacity() > m_values.size())
            m_values.shrink_to_fit();
    }

private:
    static inline const QVariant s_nil;

    std::vector<uint8_t> m_slots;
    std::vector<QVariant> m_values;
};

} // namespace pvl
