#pragma once

#include <QVariant>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace pvl {

// The attribute values of one object. Most objects set few of their entity's attributes,
// so only values that were set take room: a byte an attribute tells where its value sits
// in a compact list (0: never set, which reads as nil). Both live in one block, so a read
// is two lookups in memory that is close together. An attribute set back to nil keeps its
// place, holding an invalid QVariant.
class AttributeValues
{
public:
    // At most this many attributes an entity (the byte of the slot map).
    static constexpr size_t kMaxAttributes = 255;

    AttributeValues() = default;
    ~AttributeValues() { release(); }
    AttributeValues(const AttributeValues& other) { copyFrom(other); }
    AttributeValues& operator=(const AttributeValues& other)
    {
        if (this != &other) {
            release();
            copyFrom(other);
        }
        return *this;
    }
    AttributeValues(AttributeValues&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) { }
    AttributeValues& operator=(AttributeValues&& other) noexcept
    {
        if (this != &other) {
            release();
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }

    // count attributes (at most kMaxAttributes), all nil.
    void reset(size_t count)
    {
        release();
        m_block = allocate(count, 0);
    }
    size_t size() const { return m_block ? m_block->count : 0; }

    const QVariant& at(size_t attribute) const
    {
        const uint8_t slot = m_block->slotMap()[attribute];
        return slot ? m_block->values()[slot - 1u] : s_nil;
    }
    // The place of the attribute's value, made (nil) when it has none yet. The reference
    // stays good until another attribute gets a place.
    QVariant& slot(size_t attribute)
    {
        uint8_t slot = m_block->slotMap()[attribute];
        if (!slot) {
            if (m_block->size == m_block->capacity)
                grow(m_block->capacity ? size_t(m_block->capacity) * 2 : 4);
            new (m_block->values() + m_block->size) QVariant();
            slot = ++m_block->size;
            m_block->slotMap()[attribute] = slot;
        }
        return m_block->values()[slot - 1u];
    }
    void set(size_t attribute, const QVariant& value)
    {
        if (value.isValid() || m_block->slotMap()[attribute])
            slot(attribute) = value;
    }
    void set(size_t attribute, QVariant&& value)
    {
        if (value.isValid() || m_block->slotMap()[attribute])
            slot(attribute) = std::move(value);
    }

    // Calls f(attribute, value) for each attribute that holds a place, in attribute order.
    template <class F> void forEachHeld(F&& f)
    {
        for (size_t i = 0, n = size(); i < n; ++i)
            if (const uint8_t slot = m_block->slotMap()[i])
                f(i, m_block->values()[slot - 1u]);
    }

    // Gives back the room kept for values not set yet.
    void compact()
    {
        if (m_block && m_block->capacity > m_block->size)
            grow(m_block->size);
    }

private:
    struct Block
    {
        uint8_t count = 0; // attributes
        uint8_t size = 0; // values held
        uint8_t capacity = 0; // values room is kept for

        // The slot bytes follow the header; the values start at the next multiple of
        // QVariant's alignment.
        static size_t valuesOffset(size_t count)
        {
            const size_t end = sizeof(Block) + count;
            return (end + alignof(QVariant) - 1) / alignof(QVariant) * alignof(QVariant);
        }
        uint8_t* slotMap() { return reinterpret_cast<uint8_t*>(this) + sizeof(Block); }
        QVariant* values() { return reinterpret_cast<QVariant*>(reinterpret_cast<char*>(this) + valuesOffset(count)); }
    };
    static_assert(alignof(Block) == 1);

    static Block* allocate(size_t count, size_t capacity)
    {
        void* memory = std::malloc(Block::valuesOffset(count) + capacity * sizeof(QVariant));
        if (!memory)
            throw std::bad_alloc();
        auto* block = new (memory) Block;
        block->count = uint8_t(count);
        block->capacity = uint8_t(capacity);
        std::fill_n(block->slotMap(), count, uint8_t(0));
        return block;
    }
    void release()
    {
        if (!m_block)
            return;
        QVariant* values = m_block->values();
        for (size_t i = 0; i < m_block->size; ++i)
            values[i].~QVariant();
        std::free(m_block);
        m_block = nullptr;
    }
    // Moves the values into a block with room for capacity (at least the values held).
    void grow(size_t capacity)
    {
        capacity = std::min(std::max(capacity, size_t(m_block->size)), kMaxAttributes);
        Block* next = allocate(m_block->count, capacity);
        std::copy_n(m_block->slotMap(), m_block->count, next->slotMap());
        QVariant* from = m_block->values();
        QVariant* to = next->values();
        for (size_t i = 0; i < m_block->size; ++i) {
            new (to + i) QVariant(std::move(from[i]));
            from[i].~QVariant();
        }
        next->size = m_block->size;
        std::free(m_block);
        m_block = next;
    }
    void copyFrom(const AttributeValues& other)
    {
        if (!other.m_block)
            return;
        Block* from = other.m_block;
        m_block = allocate(from->count, from->size);
        std::copy_n(from->slotMap(), from->count, m_block->slotMap());
        for (size_t i = 0; i < from->size; ++i)
            new (m_block->values() + i) QVariant(from->values()[i]);
        m_block->size = from->size;
    }

    static inline const QVariant s_nil;

    Block* m_block = nullptr;
};

} // namespace pvl
