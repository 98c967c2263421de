#pragma once

#include "platform/events/EventTapChain.h"

#include <QHash>
#include <QList>

#include <functional>
#include <memory>

namespace pvl {

// System-wide hot keys: key combinations (a virtual key code with modifier flags) that
// the desktop hands to the program alone, reporting each press and release by the
// number the program registered the combination under. Main thread only.
class SystemHotKeys
{
public:
    enum class Kind
    {
        Pressed,
        Released
    };
    using Handler = std::function<void(quint32 id, Kind kind)>;

    virtual ~SystemHotKeys() = default;
    // Registers the combination under the number (replacing what was registered under
    // it); false when the desktop cannot register it, or when another number holds the
    // same combination.
    virtual bool registerHotKey(quint32 id, int keyCode, quint64 modifiers) = 0;
    virtual void unregisterHotKey(quint32 id) = 0;
    // Called on the main thread for every press and release of a registered hot key.
    virtual void setHandler(Handler handler) = 0;
};

// Hot keys as key grabs on the program's tap chain: a tap at the end of the session taps
// swallows a registered combination's press, reports it, and swallows and reports the
// release of the same key. On X11 the grabs become passive key grabs on the root window;
// on the simulated desktop tests inject the keys. Modifiers that no grab can name (fn)
// do not take part in the match.
class TapChainHotKeys : public SystemHotKeys
{
public:
    // The chain must outlive the hot keys.
    explicit TapChainHotKeys(EventTapChain& chain);
    ~TapChainHotKeys() override;
    TapChainHotKeys(const TapChainHotKeys&) = delete;
    TapChainHotKeys& operator=(const TapChainHotKeys&) = delete;

    bool registerHotKey(quint32 id, int keyCode, quint64 modifiers) override;
    void unregisterHotKey(quint32 id) override;
    void setHandler(Handler handler) override { m_handler = std::move(handler); }

    // The grabs held for the registered hot keys.
    QList<EventGrab> grabs() const { return m_grabs; }

private:
    struct Entry
    {
        int keyCode;
        quint64 modifiers;
    };
    TapEvent* onEvent(TapEventType type, TapEvent& event);
    void syncGrabs();

    EventTapChain& m_chain;
    std::shared_ptr<InputTap> m_tap;
    Handler m_handler;
    QHash<quint32, Entry> m_entries;
    // The hot key whose press was reported, by key code, until its release.
    QHash<int, quint32> m_pressed;
    QList<EventTapChain::GrabId> m_grabIds;
    QList<EventGrab> m_grabs;
};

// The hot keys the program uses (never null: hot keys on the program's tap chain until
// another is installed); tests install their own.
SystemHotKeys& systemHotKeys();
void setSystemHotKeys(SystemHotKeys* hotKeys);

} // namespace pvl
