/*
 * Reads the menu bar of an application through the accessibility interface and offers it in two
 * ways. As dictionaries, a caller fetches the top level, then passes an item's identifier back to
 * get its children or to press it; m_items connects identifiers with elements between those calls.
 * As a pop-up, the same entries become a QMenu at the pointer, whose submenus are filled only when
 * they open. m_currentMenu and m_currentSubMenu track the open pop-up, and a second request while
 * it is open picks the highlighted entry and closes it.
 */
#include "actions/PVLMenuBarManager.h"

#include "app/PVLControlTitle.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"
#include "platform/permissions/Permissions.h"
#include "windows/VXApiAccess.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QUuid>

using pvl::AXElement;

namespace {

// Each question goes to another process, so these limits keep an application that does not answer
// from holding up this one for long.
constexpr float kApplicationTimeout = 0.4f;
constexpr float kMenuTimeout = 0.2f;
// How long the notice that accessibility access is missing holds off the next one.
constexpr double kNoticeInterval = 1.0;
const QString kDummy = QStringLiteral("dummy");
const char* const kDummyMark = "pvlMirroredSubmenu";
// Entries of this title are the menus' hidden spacers.
const QString kFourBlanks = QStringLiteral("    ");

QVariant attribute(const AXElement& e, const char* name)
{
    return VXApiAccess::copyAttributeValue(e, name);
}

// The entries of a menu-bar or menu item: the children of its first child (its menu).
QList<AXElement> menuChildrenOf(const AXElement& element)
{
    pvl::desktop().axSetMessagingTimeout(element, kMenuTimeout);
    const QList<AXElement> children = VXApiAccess::elementsValue(attribute(element, pvl::AX::children));
    // An entry without a submenu has no children, and first() below needs one.
    if (children.isEmpty())
        return {};
    return VXApiAccess::elementsValue(attribute(children.first(), pvl::AX::children));
}

QString titleOf(const AXElement& e)
{
    return VXApiAccess::descriptionOfValueBeingVerbose(QVariant::fromValue(e));
}

// The entries worth mirroring, with their titles: those with a place on screen, without
// the four-blank spacers.
QList<std::pair<AXElement, QString>> menuEntriesOf(const AXElement& element)
{
    QList<std::pair<AXElement, QString>> out;
    for (const AXElement& entry : menuChildrenOf(element)) {
        if (!attribute(entry, pvl::AX::position).isValid())
            continue;
        // Empty titles are let through on purpose: they become separators.
        if (const QString title = titleOf(entry); title != kFourBlanks)
            out.append({entry, title});
    }
    return out;
}

bool isSeparatorTitle(const QString& title)
{
    return title.isEmpty() || title == QLatin1String("-");
}

bool hasChildren(const AXElement& e)
{
    return !VXApiAccess::elementsValue(attribute(e, pvl::AX::children)).isEmpty();
}

std::optional<AXElement> elementOf(const QAction* a)
{
    // The element travels in the action's data. Actions without one, such as disabled entries,
    // give nothing and so cannot be pressed.
    return a ? VXApiAccess::elementValue(a->data()) : std::nullopt;
}

} // namespace

// ---- items ---------------------------------------------------------------------------------------

PVLMenuBarItem::PVLMenuBarItem() : identifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) { }

QVariantMap PVLMenuBarItem::dictionaryRepresentation() const
{
    // The element itself is left out, since it means nothing outside this process; the identifier
    // stands for it when the caller asks again.
    return {{QStringLiteral("title"), title},       {QStringLiteral("isSeperator"), isSeperator},
            {QStringLiteral("key"), key},           {QStringLiteral("modifier"), modifier},
            {QStringLiteral("hasMark"), hasMark},   {QStringLiteral("isEnabled"), isEnabled},
            {QStringLiteral("isParent"), isParent}, {QStringLiteral("identifier"), identifier}};
}

// ---- key equivalents -----------------------------------------------------------------------------

std::optional<PVLMenuKeyEquivalent> PVLMenuKeyEquivalentFor(qint64 m, const QString& character)
{
    if (m < 0 || m > 15 || character.isEmpty())
        return std::nullopt;
    PVLMenuKeyEquivalent k;
    // Bit 8 is inverted: it says the command key is not needed. So 0 is command alone, 5 is
    // command with control and shift, and 8 is the bare key.
    k.command = !(m & 8);
    k.option = m & 2;
    k.control = m & 4;
    // With the command key, shift alone (1) and shift with option (3) are carried by the
    // character as reported; with control the shift bit shows as a modifier.
    const bool keepsCase = m == 1 || m == 3;
    k.shift = (m & 1) && !keepsCase;
    // Lower case keeps sequence() from reading a capital as shift: 0 with "N" becomes "n", while 1
    // with "N" stays "N" and gains shift there.
    k.character = keepsCase ? character : character.toLower();
    return k;
}

QKeySequence PVLMenuKeyEquivalent::sequence() const
{
    // This follows Qt's naming on macOS, where ControlModifier is the command key and MetaModifier
    // the control key.
    int mods = 0;
    if (command)
        mods |= Qt::ControlModifier;
    if (option)
        mods |= Qt::AltModifier;
    if (control)
        mods |= Qt::MetaModifier;
    // An upper-case letter carries the shift.
    if (shift || (character.size() == 1 && character.at(0).isUpper()))
        mods |= Qt::ShiftModifier;
    const QKeySequence key(character.toUpper());
    // Text that is not a key name gives an empty sequence, and key[0] would then have nothing to
    // return.
    if (key.isEmpty())
        return {};
    return QKeySequence(key[0].key() | Qt::KeyboardModifiers(mods));
}

// ---- the manager ---------------------------------------------------------------------------------

PVLMenuBarManager::PVLMenuBarManager(PVLMenuBarNeighbours neighbours, QObject* parent)
    : QObject(parent), m_n(std::move(neighbours))
{ }

PVLMenuBarManager::~PVLMenuBarManager()
{
    // The timer's callback uses this object. The pop-up was made without a parent, so it is
    // deleted here if still open.
    m_sentTimer.cancel();
    delete m_currentMenu;
}

PVLMenuBarManager& PVLMenuBarManager::sharedInstance()
{
    // Created at first use and not destroyed at exit. It is given no neighbours, which is why each
    // callback in m_n is tested before it is called.
    static PVLMenuBarManager* manager = new PVLMenuBarManager();
    return *manager;
}

void PVLMenuBarManager::accessibilityNotice()
{
    if (pvl::permissions().isAccessibilityApiEnabled() || m_sent)
        return;
    // Set before the callback, so a call that comes back here while the notice is being sent does
    // not send a second one.
    m_sent = true;
    if (m_n.sendAccessibilityAPINeedsToBeEnabled)
        m_n.sendAccessibilityAPINeedsToBeEnabled();
    m_sentTimer = pvl::clock().callAfter(kNoticeInterval, [this] { resetSent(); });
}

QList<PVLMenuBarItem> PVLMenuBarManager::mainMenubar()
{
    accessibilityNotice();
    // Identifiers handed out earlier stop working here, because every new item gets a fresh one.
    // The early returns below therefore answer with an empty list.
    m_items.clear();
    pvl::Desktop& d = pvl::desktop();
    const qint64 pid = m_n.currentPid ? m_n.currentPid() : 0;
    const auto app = pid > 0 ? d.axApplicationElement(pid) : std::nullopt;
    if (!app)
        return m_items;
    d.axSetMessagingTimeout(*app, kApplicationTimeout);
    const auto menuBar = VXApiAccess::elementValue(d.axAttributeValue(*app, QStringLiteral("AXMenuBar")));
    if (!menuBar)
        return m_items;
    const QList<AXElement> children =
        VXApiAccess::elementsValue(d.axAttributeValue(*menuBar, QStringLiteral("AXVisibleChildren")));
    for (qsizetype i = 0; i < children.size(); ++i) {
        PVLMenuBarItem item;
        // Every menu by its own title: an application's first menu here is one of its
        // own, with no system logo to stand for it.
        item.title = QLatin1Char(' ') + titleOf(children[i]) + QLatin1Char(' ');
        // Assumed without asking, so choosing a top-level menu lists its entries and does not
        // press it.
        item.isParent = true;
        item.isEnabled = true;
        item.tag = i;
        item.elementRef = children[i];
        m_items.append(item);
    }
    return m_items;
}

QList<PVLMenuBarItem> PVLMenuBarManager::getChildElementsForMenuItem(const AXElement& element)
{
    accessibilityNotice();
    QList<PVLMenuBarItem> out;
    for (const auto& [entry, title] : menuEntriesOf(element)) {
        PVLMenuBarItem item;
        if (isSeparatorTitle(title)) {
            item.isSeperator = true;
        } else {
            item.title = title;
            if (const auto key = VXApiAccess::stringValue(attribute(entry, "AXMenuItemCmdChar")))
                item.key = *key;
            if (const QVariant m = attribute(entry, "AXMenuItemCmdModifiers"); m.isValid())
                item.modifier = m;
            item.hasMark = itemHasMarkChar(entry);
            item.isEnabled = itemIsEnabled(entry);
        }
        item.elementRef = entry;
        // Decides what a later request with this identifier does: list the children or press the
        // entry.
        item.isParent = hasChildren(entry);
        out.append(item);
    }
    // Appended, not replaced, so parents and deeper levels stay reachable by identifier. The list
    // grows until mainMenubar() clears it.
    m_items.append(out);
    return out;
}

QVariantMap PVLMenuBarManager::mainMenubarDictionary()
{
    QVariantMap out;
    // The block writes to a local by reference, so this relies on the call returning only after
    // the block has run.
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] { out = mainMenubarDictionaryMT(); });
    return out;
}

QVariantMap PVLMenuBarManager::mainMenubarDictionaryMT()
{
    QVariantMap out;
    const QList<PVLMenuBarItem> items = mainMenubar();
    // The keys are positions written as text. The map sorts them as text, with "10" ahead of "2",
    // so readers must order them by number.
    for (qsizetype i = 0; i < items.size(); ++i)
        out.insert(QString::number(i), items[i].dictionaryRepresentation());
    return out;
}

std::optional<QVariantMap> PVLMenuBarManager::childrenDictionaryForIdentifier(const QString& identifier)
{
    std::optional<QVariantMap> out;
    PivolanAppDelegate::runOnMainQueueWithoutDeadlocking([&] { out = childrenDictionaryForIdentifierMT(identifier); });
    return out;
}

std::optional<QVariantMap> PVLMenuBarManager::childrenDictionaryForIdentifierMT(const QString& identifier)
{
    if (identifier.isEmpty())
        return std::nullopt;
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(),
                                 [&](const PVLMenuBarItem& i) { return i.identifier == identifier; });
    if (it == m_items.cend() || !it->elementRef)
        return std::nullopt;
    // A copy, because getChildElementsForMenuItem appends to m_items, which can move its storage
    // and leave the iterator invalid.
    const AXElement element = *it->elementRef;
    // A leaf is pressed and yields no dictionary, the same answer as for an unknown identifier. A
    // parent with nothing to list yields an empty map instead.
    if (!it->isParent) {
        pvl::desktop().axPerformAction(element, QLatin1String(pvl::AX::pressAction));
        return std::nullopt;
    }
    QVariantMap out;
    const QList<PVLMenuBarItem> children = getChildElementsForMenuItem(element);
    for (qsizetype i = 0; i < children.size(); ++i)
        out.insert(QString::number(i), children[i].dictionaryRepresentation());
    return out;
}

bool PVLMenuBarManager::itemIsEnabled(const AXElement& element)
{
    // An element that does not answer counts as disabled.
    return VXApiAccess::boolValue(attribute(element, "AXEnabled")).value_or(false);
}

bool PVLMenuBarManager::itemHasMarkChar(const AXElement& element)
{
    // Only the presence of a mark counts, so any mark character shows as a check in the pop-up.
    return attribute(element, "AXMenuItemMarkChar").isValid();
}

// ---- the pop-up ----------------------------------------------------------------------------------

QMenu* PVLMenuBarManager::dummySubmenu(QMenu* parent, const AXElement& element)
{
    auto* sub = new QMenu(kDummy, parent);
    // Attaching the submenu to its entry renames it: the mark stays with it.
    sub->setProperty(kDummyMark, true);
    // The hidden placeholder carries the element whose entries belong here. It has to stay the
    // first action, since menuNeedsUpdate looks for it there.
    QAction* placeholder = sub->addAction(kDummy);
    placeholder->setVisible(false);
    placeholder->setData(QVariant::fromValue(element));
    // Entries are read when the submenu opens, so levels the user does not visit are not filled.
    connect(sub, &QMenu::aboutToShow, this, [this, sub] { menuNeedsUpdate(sub); });
    connect(sub, &QMenu::aboutToHide, this, [this, sub] { menuDidClose(sub); });
    return sub;
}

QMenu* PVLMenuBarManager::mainMenubarMenu()
{
    // Made without a parent; once it is m_currentMenu, menuDidClose deletes it.
    auto* menu = new QMenu(QStringLiteral("Menubar"));
    const QList<PVLMenuBarItem> items = mainMenubar();
    for (const PVLMenuBarItem& item : items) {
        QAction* entry = menu->addAction(PVLControlTitle(item.title));
        // The element is present because mainMenubar() sets it on each item it returns.
        entry->setData(QVariant::fromValue(*item.elementRef));
        connect(entry, &QAction::triggered, this, [this, entry] { triggerMenuItem(entry); });
        entry->setMenu(dummySubmenu(menu, *item.elementRef));
    }
    if (items.isEmpty())
        menu->addAction(tr("Menubar not available while in this application"));
    connect(menu, &QMenu::aboutToHide, this, [this, menu] { menuDidClose(menu); });
    return menu;
}

void PVLMenuBarManager::menuNeedsUpdate(QMenu* menu)
{
    if (!menu || !menu->property(kDummyMark).toBool() || menu->actions().isEmpty())
        return;
    QAction* first = menu->actions().first();
    const auto element = elementOf(first);
    // Everything but the placeholder goes, so the submenu is read anew each time.
    for (QAction* a : menu->actions())
        if (a != first) {
            menu->removeAction(a);
            // removeAction only takes the entry out of the menu. Those the menu created are
            // deleted as well, or each opening would leave another set behind.
            if (a->parent() == menu)
                a->deleteLater();
        }
    // Direct children are enough, since deeper submenus are deleted with their parents.
    for (QMenu* sub : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    if (element)
        updateNSMenuForMenubarItemAndMenu(*element, menu);
}

void PVLMenuBarManager::updateNSMenuForMenubarItemAndMenu(const AXElement& element, QMenu* menu)
{
    // Remembers the level opened last; showMenuBarMenu looks for the highlighted entry there.
    m_currentSubMenu = menu;
    for (const auto& [entry, title] : menuEntriesOf(element)) {
        if (isSeparatorTitle(title)) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(PVLControlTitle(title));
        const auto character = VXApiAccess::stringValue(attribute(entry, "AXMenuItemCmdChar"));
        const QVariant modifier = attribute(entry, "AXMenuItemCmdModifiers");
        bool ok = false;
        const qint64 m = modifier.toLongLong(&ok);
        // A modifier that is missing or not a number leaves the entry without a shortcut, so a
        // wrong one is not shown.
        if (character && modifier.isValid() && ok)
            if (const auto k = PVLMenuKeyEquivalentFor(m, *character)) {
                // Shown only: the other application handles its own shortcuts.
                a->setShortcut(k->sequence());
                a->setShortcutContext(Qt::WidgetShortcut);
            }
        if (itemHasMarkChar(entry)) {
            // Must come first: setChecked has no effect on an action that is not checkable.
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (itemIsEnabled(entry)) {
            a->setData(QVariant::fromValue(entry));
            connect(a, &QAction::triggered, this, [this, a] { triggerMenuItem(a); });
        } else {
            a->setEnabled(false);
        }
        if (hasChildren(entry)) {
            QMenu* sub = dummySubmenu(menu, entry);
            // The placeholder of a nested submenu is a hidden separator.
            QAction* placeholder = sub->actions().first();
            placeholder->setSeparator(true);
            a->setMenu(sub);
        }
    }
}

void PVLMenuBarManager::triggerMenuItem(QAction* entry)
{
    if (const auto element = elementOf(entry))
        pvl::desktop().axPerformAction(*element, QLatin1String(pvl::AX::pressAction));
}

void PVLMenuBarManager::showMenuBarMenu()
{
    // Outside a graphical session there is nothing to show the menu on.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return;
    if (m_currentMenu) {
        // A second request chooses the highlighted entry and closes the pop-up.
        if (m_currentSubMenu)
            if (QAction* highlighted = m_currentSubMenu->activeAction(); highlighted && !highlighted->menu())
                triggerMenuItem(highlighted);
        // Kept in a local because closing the menu clears m_currentMenu.
        QMenu* menu = m_currentMenu;
        if (m_currentSubMenu && m_currentSubMenu != menu)
            m_currentSubMenu->hide();
        menu->hide();
        // A pop-up that was not on screen yet reports no closing of its own.
        if (m_currentMenu == menu)
            menuDidClose(menu);
        return;
    }
    m_currentSubMenu = nullptr;
    m_currentMenu = mainMenubarMenu();
    // Paired with enableProgram in menuDidClose, which every way of closing this pop-up has to
    // reach.
    if (m_n.disableProgram)
        m_n.disableProgram();
    // The action returns first; the pop-up opens from the main queue, where the pointer
    // is read.
    pvl::MainThread::post([this, menu = QPointer<QMenu>(m_currentMenu)] {
        // The pointer turns null if the menu was deleted before this ran.
        if (!menu)
            return;
        const QPointF p = pvl::desktop().pointerLocation();
        menu->popup(QPoint(int(p.x()), int(p.y())));
    });
}

void PVLMenuBarManager::menuDidClose(QMenu* menu)
{
    if (!menu)
        return;
    if (menu == m_currentMenu) {
        m_currentMenu = nullptr;
        m_currentSubMenu = nullptr;
        // This is normally called from the menu's own aboutToHide signal, so the menu cannot be
        // deleted on the spot.
        menu->deleteLater();
        if (m_n.enableProgram)
            m_n.enableProgram();
        return;
    }
    // Closing a submenu moves the current level back to the menu that contains it, so a second
    // request finds the entry highlighted there.
    if (menu->property(kDummyMark).toBool())
        if (auto* parent = qobject_cast<QMenu*>(menu->parent()))
            m_currentSubMenu = parent;
}
