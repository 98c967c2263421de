// Window layouts: describing the current windows and putting a saved layout back.

#include "windows/VXApiAccess.h"
#include "windows/VXMacWinHandler.h"
#include "windows/VXWindowLayouts.h"

using pvl::AXElement;
namespace L = VXWindowLayouts;

namespace {

// Windows smaller than this are no part of a layout (tool tips, palettes).
constexpr double kMinimumWidth = 65;
constexpr double kMinimumHeight = 24;
// The program's own app name: its windows are never part of a layout.
constexpr const char* kOwnAppName = "Pivolan";

QVariant attribute(const AXElement& e, const char* name)
{
    return VXApiAccess::copyAttributeValue(e, name);
}

// A missing element gives the same empty answer as a text that cannot be read, so callers can pass
// an optional parent straight in without testing it first.
std::optional<QString> textOf(const std::optional<AXElement>& e, const char* name)
{
    return e ? VXApiAccess::stringValue(attribute(*e, name)) : std::nullopt;
}

} // namespace

// Builds one map per window that a layout can hold. A key is present only when its value could be
// read, so readers of the maps must expect gaps. With includeReferences each map also carries the
// live element, which restoreWindowForLayoutMatchingAccuracy needs to move a window.
QList<QVariantMap> VXMacWinHandler::generateAllWindowLayoutDescription(bool includeReferences)
{
    QList<QVariantMap> out;
    const qint64 ownPid = pvl::desktop().currentProcessId();
    for (const AXElement& window : getAllVisibleWindows()) {
        // A window whose position cannot be set could not be put back, so it is dropped before its
        // other attributes are fetched.
        if (!VXApiAccess::accessibilityAttributeIsSettableForElement(QLatin1String(pvl::AX::position), window))
            continue;
        const auto title = textOf(window, pvl::AX::title);
        const auto position = VXApiAccess::pointValue(attribute(window, pvl::AX::position));
        const auto size = VXApiAccess::sizeValue(attribute(window, pvl::AX::size));
        // A standard window stays even without a title. Another kind needs a title of at least two
        // characters, and an unreadable title counts as empty.
        if (!isThisAStandardWindow(window) && title.value_or(QString()).size() <= 1)
            continue;
        QVariantMap d;
        if (size) {
            // One short side is enough to drop the window: 64 by 500 goes, 65 by 24 stays. A
            // window of unreadable size skips this test and is listed without a size.
            if (size->width() < kMinimumWidth || size->height() < kMinimumHeight)
                continue;
            d.insert(QLatin1String(L::kSize), L::writePair(size->width(), size->height()));
        }
        if (position)
            d.insert(QLatin1String(L::kPosition), L::writePair(position->x(), position->y()));
        const auto role = textOf(window, pvl::AX::role);
        const auto topLevel = VXApiAccess::elementValue(attribute(window, "AXTopLevelUIElement"));
        const auto topLevelDesc = textOf(topLevel, "AXDescription");
        const auto parent = VXApiAccess::elementValue(attribute(window, pvl::AX::parent));
        const auto parentDesc = textOf(parent, "AXDescription");
        const auto parentTitle = textOf(parent, pvl::AX::title);
        // The process test counts only when the desktop gave a positive id; the parent's title is
        // tested in either case.
        if (parentTitle == QLatin1String(kOwnAppName) || (ownPid > 0 && window.pid == ownPid))
            continue;
        const auto desc = textOf(window, "AXDescription");
        const auto document = textOf(window, "AXDocument");
        // The pairs refer to the optionals above instead of copying them, so those must stay alive
        // until the loop is done.
        const std::pair<const char*, const std::optional<QString>&> present[] = {
            {L::kParentDesc, parentDesc},     {L::kDocument, document}, {L::kWindowName, title},
            {L::kTopLevelDesc, topLevelDesc}, {L::kDesc, desc},         {L::kRole, role},
            {L::kParentTitle, parentTitle}};
        for (const auto& [key, value] : present)
            if (value)
                d.insert(QLatin1String(key), *value);
        if (includeReferences)
            d.insert(QLatin1String(L::kAxRef), QVariant::fromValue(window));
        out.append(d);
    }
    return out;
}

void VXMacWinHandler::restoreLayout(const QVariant& layout)
{
    restoreLayoutMatchingAccuracyNewCurrent(L::descriptionsOf(layout), 1, std::nullopt);
}

// Works through the matching rules from the given accuracy up to the last one. Each window that is
// matched leaves the current list, so it cannot serve a second saved window.
void VXMacWinHandler::restoreLayoutMatchingAccuracyNewCurrent(const QList<QVariantMap>& saved, int accuracy,
                                                              const std::optional<QList<QVariantMap>>& given)
{
    QList<QVariantMap> unmatched = saved;
    QList<QVariantMap> current = given ? *given : QList<QVariantMap>();
    bool read = given.has_value();
    // The passes run in turn, each on what the earlier ones left.
    for (; accuracy <= L::kAccuracies && !unmatched.isEmpty(); ++accuracy) {
        // The windows are read at most once, and not at all when nothing is saved. Reading again
        // in a later pass would bring back windows already used.
        if (!read) {
            current = generateAllWindowLayoutDescription(true);
            read = true;
        }
        QList<QVariantMap> left;
        for (const QVariantMap& s : unmatched) {
            // An empty list is still a success: it means the last current window was used. Only
            // nullopt sends the saved window on to the next pass.
            if (auto rest = restoreWindowForLayoutMatchingAccuracy(s, current, accuracy))
                current = std::move(*rest);
            else
                left.append(s);
        }
        unmatched = std::move(left);
    }
}

std::optional<QList<QVariantMap>> VXMacWinHandler::restoreWindowForLayoutMatchingAccuracy(
    const QVariantMap& s, const QList<QVariantMap>& current, int accuracy)
{
    // Accuracies count from 1 while the matcher table counts from 0; this check keeps the index
    // below within the table.
    if (accuracy < 1 || accuracy > L::kAccuracies)
        return std::nullopt;
    // A saved window without a readable frame has nowhere to go back to.
    const auto size = L::parsePair(L::text(s, L::kSize));
    const auto position = L::parsePair(L::text(s, L::kPosition));
    if (!size || !position)
        return std::nullopt;
    const QList<QVariantMap> sameApp = L::sameApplication(s, current);
    const L::Matcher rule = L::kMatchers[accuracy - 1];
    for (const QVariantMap& c : current) {
        if (!rule(s, c, sameApp))
            continue;
        // The removal works on a copy, so c, which refers into current, stays valid.
        const auto without = [&] {
            QList<QVariantMap> rest = current;
            rest.removeAll(c);
            return rest;
        };
        // A window already in place is used up without being moved, and so needs no element
        // reference.
        if (L::alreadyInPlace(s, c))
            return without();
        // Without a live element this candidate cannot be moved, so the search goes on to the next
        // one that fits the rule.
        const auto window = VXApiAccess::elementValue(c.value(QLatin1String(L::kAxRef)));
        if (!window)
            continue;
        setSpecificRect(QRectF(position->x(), position->y(), size->x(), size->y()), window);
        return without();
    }
    return std::nullopt;
}
