#pragma once

#include <QString>

#include <array>

// What the program cannot do on this system, in one place: a link that has no way here
// calls PVLNotAvailable(), which logs "<what> not available on this system" (once a run,
// so that a hook called on every contact frame does not fill the log). The README's
// "Not available on this system" list shows the same entries, and the composition test
// compares the two.
enum class PVLUnavailable
{
    HapticFeedback,
    kCount
};

struct PVLUnavailableEntry
{
    PVLUnavailable id;
    const char* what;
};

// Every entry, in the order of the enumeration.
const std::array<PVLUnavailableEntry, size_t(PVLUnavailable::kCount)>& PVLUnavailableEntries();
QString PVLUnavailableText(PVLUnavailable what);
void PVLNotAvailable(PVLUnavailable what);
// Lets each entry log again (a test that watches the log starts with this).
void PVLNotAvailableForgetLogged();

// The title of a control whose choices this system cannot carry out: with "(not
// available on this system)" before its closing colon, so that the stored choice stays
// visible and the user knows it does nothing here; the title itself where available.
QString PVLMarkedIfUnavailable(const QString& title, bool available);
// The title of a haptic-feedback choice, marked where the system has no haptics.
QString PVLHapticChoiceTitle(const QString& title);
