/*
 * Holds the table of features this system lacks and turns an entry into a log line or into a mark
 * on a control's title. The enumeration value indexes both the table and the flags that limit each
 * entry to one log line.
 */
#include "app/PVLNotAvailable.h"

#include "app/PVLLog.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/haptics/Haptics.h"

#include <atomic>

namespace {

constexpr std::array<PVLUnavailableEntry, size_t(PVLUnavailable::kCount)> kUnavailableEntries{{
    {PVLUnavailable::HapticFeedback, "haptic feedback on the trackpad"},
}};

// The table is indexed by the enumeration.
constexpr bool unavailableEntriesInOrder()
{
    for (size_t i = 0; i < kUnavailableEntries.size(); ++i)
        if (size_t(kUnavailableEntries[i].id) != i)
            return false;
    return true;
}
// Stops the build when a row is out of place, since PVLUnavailableText() would then name the wrong
// feature.
static_assert(unavailableEntriesInOrder());

std::array<std::atomic<bool>, size_t(PVLUnavailable::kCount)> g_unavailableLogged{};

} // namespace

const std::array<PVLUnavailableEntry, size_t(PVLUnavailable::kCount)>& PVLUnavailableEntries()
{
    return kUnavailableEntries;
}

QString PVLUnavailableText(PVLUnavailable what)
{
    return QString::fromUtf8(kUnavailableEntries[size_t(what)].what) + QLatin1String(" not available on this system");
}

void PVLNotAvailable(PVLUnavailable what)
{
    // exchange() sets the flag and returns its old value in one step, so of several threads
    // reporting the same entry only one logs it.
    if (!g_unavailableLogged[size_t(what)].exchange(true))
        PVLLog("LINK", "%1", PVLUnavailableText(what));
}

void PVLNotAvailableForgetLogged()
{
    for (auto& logged : g_unavailableLogged)
        logged = false;
}

QString PVLMarkedIfUnavailable(const QString& title, bool available)
{
    if (available)
        return title;
    const QString mark = QLatin1Char(' ') + pvl::localizedString("(not available on this system)");
    // Untranslated, "Tap:" becomes "Tap (not available on this system):".
    if (title.endsWith(QLatin1Char(':')))
        return title.chopped(1) + mark + QLatin1Char(':');
    return title + mark;
}

QString PVLHapticChoiceTitle(const QString& title)
{
    return PVLMarkedIfUnavailable(title, pvl::haptics().available());
}
