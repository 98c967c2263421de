/*
 * Walks the accessibility tree of the frontmost application along a path split at semicolons and
 * presses the item where the path ends. clickMenuItem finds the menu bar and matches the first
 * entry there; clickMenuItemInMenu takes over below it and calls itself to go down a level. The
 * list of remaining entries is the state handed down, and a match removes its first entry before
 * the descent. A level without a match ends the walk silently, and the first match is final: later
 * siblings are not tried.
 */
#include "actions/PVLMenuItemClicker.h"

#include "actions/PVLActionTopicRouter.h"
#include "platform/desktop/Desktop.h"
#include "platform/permissions/Permissions.h"
#include "platform/predicate/Predicate.h"
#include "windows/VXApiAccess.h"

using pvl::AXElement;

namespace {

constexpr float kApplicationTimeout = 0.4f;
constexpr float kMenuTimeout = 0.2f;
const QString kEllipsis = QStringLiteral("\u2026");
const QString kDots = QStringLiteral("...");

QString titleOf(const AXElement& e)
{
    return VXApiAccess::descriptionOfValueBeingVerbose(QVariant::fromValue(e));
}

QList<AXElement> childrenOf(const AXElement& e)
{
    return VXApiAccess::elementsValue(VXApiAccess::copyAttributeValue(e, pvl::AX::children));
}

// Drops both spellings, so "Open…", "Open..." and "Open" compare as equal below the top level. The
// string is taken by value, so the caller's copy stays whole.
QString withoutEllipses(QString s)
{
    return s.remove(kEllipsis).remove(kDots);
}

// Four characters leave room for two digits: "(12)" passes, "(100)" does not.
bool isIndexEntry(const QString& w)
{
    return w.size() <= 4 && w.startsWith(QLatin1Char('(')) && w.endsWith(QLatin1Char(')'));
}

QString indexText(int n)
{
    return QStringLiteral("(%1)").arg(n);
}

} // namespace

PVLMenuItemClicker::PVLMenuItemClicker(std::function<qint64()> currentPid) : m_currentPid(std::move(currentPid)) { }

QStringList PVLMenuItemClicker::menuPathEntries(const QString& path)
{
    QString text = path;
    // Dropped before the split, which would otherwise yield an empty last entry. "File ; Open
    // Recent;" becomes "File ; Open Recent", then "File;Open Recent", and so two entries.
    if (text.endsWith(QLatin1Char(';')))
        text.chop(1);
    text.replace(QLatin1String(" ;"), QLatin1String(";")).replace(QLatin1String("; "), QLatin1String(";"));
    // An empty path still gives a list of one empty entry, so the caller may take the first entry
    // without a check.
    return text.split(QLatin1Char(';'));
}

bool PVLMenuItemClicker::itemIsEnabled(const AXElement& element)
{
    return VXApiAccess::boolValue(VXApiAccess::copyAttributeValue(element, "AXEnabled")).value_or(false);
}

void PVLMenuItemClicker::clickMenuItem(const QString& path)
{
    QStringList entries = menuPathEntries(path);
    if (!pvl::permissions().isAccessibilityApiEnabled())
        return;
    pvl::Desktop& d = pvl::desktop();
    // Without a process id callback the id is 0, which ends the click just below.
    const qint64 pid = m_currentPid ? m_currentPid() : 0;
    const auto app = pid > 0 ? d.axApplicationElement(pid) : std::nullopt;
    if (!app)
        return;
    // Set before the first read from the application, so that the menu bar lookup is already
    // limited by it.
    d.axSetMessagingTimeout(*app, kApplicationTimeout);
    const auto menuBar = VXApiAccess::elementValue(d.axAttributeValue(*app, QStringLiteral("AXMenuBar")));
    if (!menuBar)
        return;
    const QString w = entries.first().toLower();
    int n = 0;
    for (const AXElement& child :
         VXApiAccess::elementsValue(d.axAttributeValue(*menuBar, QStringLiteral("AXVisibleChildren")))) {
        // Counted before the comparison, and for untitled children too, so "(1)" is the first
        // visible child.
        ++n;
        // The ellipsis is respelled as three dots here, not removed as in the lower levels, so a
        // top-level entry has to contain the dots to match.
        const QString t = titleOf(child).replace(kEllipsis, kDots).toLower();
        bool match = false;
        if (!w.contains(QLatin1String("||"))) {
            // A single entry must equal the whole title; wildcards work at this level only among
            // alternatives. "apple" accepts whichever child is looked at first, hence the first
            // menu.
            match = t == w || w == QLatin1String("apple") || w == indexText(n);
        } else {
            // Bar order decides, not the order of the alternatives: "help||(2)" takes the second
            // child if Help stands further right.
            for (const QString& alternative : w.split(QStringLiteral("||")))
                if (pvl::isLike(t, alternative) || alternative == QLatin1String("apple") ||
                    alternative == indexText(n)) {
                    match = true;
                    break;
                }
        }
        if (match) {
            entries.removeFirst();
            clickMenuItemInMenu(entries, child);
            return;
        }
    }
}

void PVLMenuItemClicker::clickMenuItemInMenu(QStringList& entries, const AXElement& element)
{
    pvl::Desktop& d = pvl::desktop();
    d.axSetMessagingTimeout(element, kMenuTimeout);
    QList<AXElement> items = childrenOf(element);
    // A leaf is pressed whatever entries remain, so a path longer than the menu is deep still
    // presses the last item reached.
    if (items.isEmpty()) {
        d.axPerformAction(element, QLatin1String(pvl::AX::pressAction));
        return;
    }
    // A menu-bar entry's only child is its menu; the menu's children are the items.
    if (const QList<AXElement> inner = childrenOf(items.first()); !inner.isEmpty())
        items = inner;
    if (entries.isEmpty())
        return; // the walk reached a menu with no entry left to match an item
    const QString w = withoutEllipses(entries.first().toLower());
    const bool alternatives = w.contains(QLatin1String("||"));
    const QStringList options = alternatives ? w.split(QStringLiteral("||")) : QStringList{w};
    int n = 0;
    for (const AXElement& item : items) {
        const QString t = withoutEllipses(titleOf(item)).toLower();
        // For an index entry, items that report no position are passed over before counting, so
        // they do not shift the numbers.
        if (isIndexEntry(w) && !VXApiAccess::copyAttributeValue(item, pvl::AX::position).isValid())
            continue;
        // Untitled, disabled items such as separators get no number. The enabled state is asked
        // for only when the title is empty, which saves a call to the other application per titled
        // item.
        if (!t.isEmpty() || itemIsEnabled(item))
            ++n;
        bool match = false;
        for (const QString& option : options)
            if (pvl::isLike(t, option) || option == indexText(n)) {
                match = true;
                break;
            }
        if (!match)
            continue;
        // A plain last entry presses its item directly, even one with a submenu. With alternatives
        // the walk descends once more instead: a leaf is pressed there, but an item with children
        // is not, as no entry is left.
        if (!alternatives && entries.size() == 1) {
            entries.removeFirst();
            d.axPerformAction(item, QLatin1String(pvl::AX::pressAction));
            return;
        }
        entries.removeFirst();
        clickMenuItemInMenu(entries, item);
        return;
    }
}

void PVLMenuItemClicker::addOperationsTo(PVLActionTopicRouter& text)
{
    text.add(QStringLiteral("clickMenuItem:"), [this](const PVLOperation& op) {
        clickMenuItem(op.arguments.value(0).toString());
        return QVariant();
    });
    text.add(QStringLiteral("clickMenuItem:inMenu:"), [this](const PVLOperation& op) {
        // A local copy, because the descent removes entries from the list it is given.
        QStringList entries = op.arguments.value(0).toStringList();
        if (const auto element = VXApiAccess::elementValue(op.arguments.value(1)); element && !entries.isEmpty())
            clickMenuItemInMenu(entries, *element);
        return QVariant();
    });
}
