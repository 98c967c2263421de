#pragma once

#include <QSet>
#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace pvl {

// The keyboard as the hardware holds it right now: which keys are down and which
// modifier flags (EventFlags bits together with the device bits that tell the left and
// right modifier keys apart) that makes. Every call may come from any thread.
class KeyState
{
public:
    // Device bits of the left and right modifier keys, as key events carry them.
    static constexpr quint64 kLeftControlBit = 0x1;
    static constexpr quint64 kLeftShiftBit = 0x2;
    static constexpr quint64 kRightShiftBit = 0x4;
    static constexpr quint64 kLeftCommandBit = 0x8;
    static constexpr quint64 kRightCommandBit = 0x10;
    static constexpr quint64 kLeftOptionBit = 0x20;
    static constexpr quint64 kRightOptionBit = 0x40;
    static constexpr quint64 kRightControlBit = 0x2000;

    virtual ~KeyState() = default;
    // Whether the key (virtual key code) is held down.
    virtual bool isKeyDown(int keyCode) const = 0;
    // The flags of the modifiers held now, caps lock included while it is locked.
    virtual quint64 modifierFlags() const = 0;
};

// A key state that tests (and desktops without a keyboard) set by hand.
class SimKeyState : public KeyState
{
public:
    bool isKeyDown(int keyCode) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_down.contains(keyCode);
    }
    quint64 modifierFlags() const override { return m_flags.load(); }
    void setKeyDown(int keyCode, bool down)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (down)
            m_down.insert(keyCode);
        else
            m_down.remove(keyCode);
    }
    void setModifierFlags(quint64 flags) { m_flags.store(flags); }

private:
    mutable std::mutex m_mutex;
    QSet<int> m_down;
    std::atomic<quint64> m_flags{0};
};

// The key state the program reads (never null: one with no key down until the
// application installs the desktop's); tests install their own.
KeyState& keyState();
void setKeyState(KeyState* state);

} // namespace pvl
