#pragma once

#include "platform/core/Clock.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class VXMacWinHandler;

// One entry of the overview menu (or a separator, tag -999).
struct VXOverviewEntry
{
    bool separator = false;
    QString title;
    qint64 tag = -999; // the position id
    QString image;
    bool templateImage = false;
    // Entries of the newer positions run through moveWindow (the focused window) rather
    // than the window at the menu's point.
    bool menubarMove = false;
    // The key equivalent from "registeredHotkeys": the lower-case character (empty:
    // none) and the modifier flags in the event-flag layout.
    QString character;
    quint64 modifiers = 0;
    int keyCode = -1;
    QKeySequence sequence() const;
};

// The overview menu: the window positions whose flags ("max_m", "left_m", ...) are on,
// in a fixed order with separators between the groups, shown at the pointer when a
// position action or a snap area asks for position id 100. Choosing an entry places the
// window under the menu's point. Main thread.
class VXOverviewMenu : public QObject
{
    Q_OBJECT
public:
    explicit VXOverviewMenu(VXMacWinHandler& windows, QObject* parent = nullptr);
    ~VXOverviewMenu() override;

    // The entries for the flags that are on, with their key equivalents from the
    // "registeredHotkeys" dictionary (position id as decimal text -> "keyCode" and
    // "modifiers" in the Carbon layout). Separators come only after an entry and never
    // twice in a row.
    static QList<VXOverviewEntry> entries(const QHash<QString, bool>& flags, const QVariantMap& registeredHotkeys);
    // The modifier flags (event-flag layout; 0 without an entry) and the lower-case key
    // character (nothing when the key types none) registered for the position id. The
    // arrow keys carry no function-key flag.
    static quint64 getModifierForIDFromDict(qint64 id, const QVariantMap& registeredHotkeys);
    static std::optional<QString> getCharacterForIDFromDict(qint64 id, const QVariantMap& registeredHotkeys);

    // Builds the menu and pops it up at the pointer with its first entry under it; does
    // nothing while it is open (and for 0.05 seconds after it closed) or when no entry
    // is on. The point (top-left coordinates) is where the chosen position applies.
    void showOverviewMenu(const QPointF& point);
    // The menu "Halvora Overview" while it is shown (the last one afterwards).
    QMenu* theMenu() const { return m_menu; }
    bool theMenuIsOpen() const { return m_open; }
    // The status-bar menu offered under "Preferences" when that setting is on.
    void setCreateStatusMenu(std::function<QMenu*()> create) { m_createStatusMenu = std::move(create); }

    // Entry actions.
    void overViewMove(qint64 tag, const QPointF& point);
    void menubarMenuMove(qint64 tag);
    // Menu delegate.
    void menuWillOpen();
    void menuDidClose();
    void closeMenu() { m_open = false; }

private:
    VXMacWinHandler& m_windows;
    QPointer<QMenu> m_menu;
    bool m_open = false;
    pvl::Timer m_closeTimer;
    std::function<QMenu*()> m_createStatusMenu;
};
