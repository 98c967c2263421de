#pragma once

#include "actions/PVLMenuBarMirror.h"
#include "platform/core/Clock.h"
#include "platform/desktop/Accessibility.h"

#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QAction;

// One mirrored item of another application's menu bar.
struct PVLMenuBarItem
{
    PVLMenuBarItem();
    QString title = QStringLiteral("");
    // The real menu-bar or menu item.
    std::optional<pvl::AXElement> elementRef;
    // The position among the menu bar's visible children (top level only).
    qint64 tag = 0;
    bool isSeperator = false;
    // The command character and the raw command-modifier value (0-15) of the item's
    // shortcut; "" when it has none.
    QString key = QStringLiteral("");
    QVariant modifier = QStringLiteral("");
    bool hasMark = false;
    bool isEnabled = false;
    bool isParent = false;
    // Made new for every item: the phone names items by it.
    QString identifier;

    // The eight keys the phone remote reads.
    QVariantMap dictionaryRepresentation() const;
};

// The shortcut a mirrored entry shows for a command-modifier value (bits: 1 shift,
// 2 option, 4 control, 8 no command key) and the command character: the modifiers and
// the character, lower-cased except for values 1 and 3, where the character is kept
// as reported (an upper-case letter carries the shift). Command shows as Ctrl here,
// option as Alt and control as Meta.
struct PVLMenuKeyEquivalent
{
    bool command = false;
    bool option = false;
    bool control = false;
    bool shift = false;
    QString character;
    QKeySequence sequence() const;
};
std::optional<PVLMenuKeyEquivalent> PVLMenuKeyEquivalentFor(qint64 modifierValue, const QString& character);

// What the mirror asks of the rest of the program; an empty slot does nothing.
struct PVLMenuBarNeighbours
{
    // The frontmost app's process id (the context tracker's).
    std::function<qint64()> currentPid;
    // Tells the connected phones that accessibility access must be enabled.
    std::function<void()> sendAccessibilityAPINeedsToBeEnabled;
    // Switch the program's triggers off (keyboard shortcuts and the Touch Bar stay) while
    // the pop-up is open, and on again.
    std::function<void()> disableProgram;
    std::function<void()> enableProgram;
};

// The menu-bar mirror: reads the frontmost application's menu bar through the
// accessibility service and offers it as a pop-up menu at the pointer, filled level by
// level as submenus open, and as dictionaries for the phone remote. Its items stay valid
// until the next top-level read. The "MT" operations run on the main thread; their twins
// without it may be called from any thread (the remote server's) and hop there first.
class PVLMenuBarManager : public QObject, public PVLMenuBarMirror
{
    Q_OBJECT
public:
    explicit PVLMenuBarManager(PVLMenuBarNeighbours neighbours = {}, QObject* parent = nullptr);
    ~PVLMenuBarManager() override;
    // The program's one manager, made on first use.
    static PVLMenuBarManager& sharedInstance();
    void setNeighbours(PVLMenuBarNeighbours neighbours) { m_n = std::move(neighbours); }
    void setAccessibilityNotice(std::function<void()> notice)
    {
        m_n.sendAccessibilityAPINeedsToBeEnabled = std::move(notice);
    }

    // The top-level items (replaces currentMenubarItems).
    QList<PVLMenuBarItem> mainMenubar();
    // The entries of the element's menu; appended to currentMenubarItems.
    QList<PVLMenuBarItem> getChildElementsForMenuItem(const pvl::AXElement& element);
    const QList<PVLMenuBarItem>& currentMenubarItems() const { return m_items; }

    // For the phone: position (decimal text, from 0) -> item dictionary.
    QVariantMap mainMenubarDictionary();
    QVariantMap mainMenubarDictionaryMT();
    // The dictionary of a parent item's entries; an item without children is pressed and
    // answers nothing, as does an identifier from before the last top-level read.
    std::optional<QVariantMap> childrenDictionaryForIdentifier(const QString& identifier);
    std::optional<QVariantMap> childrenDictionaryForIdentifierMT(const QString& identifier);

    // The pop-up "Menubar": one entry per top-level item, submenus filled when opened.
    QMenu* mainMenubarMenu();
    void updateNSMenuForMenubarItemAndMenu(const pvl::AXElement& element, QMenu* menu);
    // Opens the pop-up at the pointer, or, when it is open, chooses the highlighted entry
    // and closes it.
    void showMenuBarMenu() override;
    void triggerMenuItem(QAction* entry);
    static bool itemIsEnabled(const pvl::AXElement& element);
    static bool itemHasMarkChar(const pvl::AXElement& element);
    void resetSent() { m_sent = false; }
    bool sent() const { return m_sent; }

    QMenu* currentMenu() const { return m_currentMenu; }
    QMenu* currentSubMenu() const { return m_currentSubMenu; }

    // Menu delegate: a "dummy" submenu is read again each time it opens; a closing menu
    // hands the current submenu to its parent.
    void menuNeedsUpdate(QMenu* menu);
    void menuDidClose(QMenu* menu);

private:
    void accessibilityNotice();
    // A dummy submenu whose placeholder entry carries the element.
    QMenu* dummySubmenu(QMenu* parent, const pvl::AXElement& element);

    PVLMenuBarNeighbours m_n;
    QList<PVLMenuBarItem> m_items;
    QPointer<QMenu> m_currentMenu;
    QPointer<QMenu> m_currentSubMenu;
    bool m_sent = false;
    pvl::Timer m_sentTimer;
};
