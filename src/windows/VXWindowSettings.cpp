/*
 * Builds one complete VXWindowSettings value from user defaults. load() first walks a table that
 * pairs a key with the member it fills, then reads the keys with rules of their own, and last
 * applies corrections that depend on values already read. Numbers and flags come through
 * numberFor(), so a value of the wrong kind falls back to the registered one; the cursor rectangle
 * alone is parsed from text. The order inside load() matters, because the switch for window
 * snapping clears flags that earlier steps set.
 */
#include "windows/VXWindowSettings.h"

#include "platform/core/UserDefaults.h"
#include "platform/core/VariantTypes.h"
#include "platform/desktop/Desktop.h"

#include <QRegularExpression>

#include <optional>
#include <type_traits>
#include <variant>

namespace {

enum class Kind
{
    Flag,
    Float,
    Integer
};

using Member = std::variant<bool VXWindowSettings::*, double VXWindowSettings::*, int VXWindowSettings::*>;

// The variant's alternative tells load() how to convert the number, so a new bool, double or int
// setting takes one row in the table and no change to the loop.
struct Entry
{
    const char* key;
    Member member;
};

// The keys read into a variable of the same kind, in the order of the reload. The keys
// with rules of their own follow in load().
const Entry kEntries[] = {
    {"HLVEnableEnhancementCheck", &VXWindowSettings::enableEnhancementCheck},
    {"HLVBrokenAPICheckEnabled", &VXWindowSettings::brokenAPICheckEnabled},
    {"HLVBrokenAPICheckDelay", &VXWindowSettings::brokenAPICheckDelay},
    {"HLVMoveTreshold", &VXWindowSettings::moveTreshold},
    {"PVLWindowSnappingHighPerformanceMode", &VXWindowSettings::highPerformanceMode},
    {"HLVAllowMicrosoftSnap", &VXWindowSettings::allowWordSnap},
    {"HLVLeaveGapAboveDock", &VXWindowSettings::leaveGapAboveDock},
    {"HLVGapAboveDock", &VXWindowSettings::gapAboveDock},
    {"HLVDuplicateMenubarMenu", &VXWindowSettings::duplicateMenubarPreferences},
    {"recognitionArea", &VXWindowSettings::globalRecognitionArea},
    {"HLVIncreaseSnappingArea", &VXWindowSettings::increaseSnappingArea},
    {"HLVDelayEnabled", &VXWindowSettings::delayEnabled},
    {"HLVDelayTime", &VXWindowSettings::delayTime},
    {"HLVDontOverlap", &VXWindowSettings::dontOverlap},
    {"doubleclickTitlebarRestore", &VXWindowSettings::titlebarRestore},
    {"noPaddingForMaximize", &VXWindowSettings::noPaddingForMaximize},
    {"borderWidth", &VXWindowSettings::borderWidthP},
    {"previewWindowAnimationDuration", &VXWindowSettings::animationDuration},
    {"padding", &VXWindowSettings::padding},
    {"cornerArea", &VXWindowSettings::cornerArea},
    {"roundedCorners", &VXWindowSettings::hasRoundCorners},
    {"maximizedDontRestore", &VXWindowSettings::maximizedDontRestore},
    {"altDontRestore", &VXWindowSettings::altDontRestore},
    {"dragMaxRight", &VXWindowSettings::dragMaxRight},
    {"dragMaxLeft", &VXWindowSettings::dragMaxLeft},
    {"dragMaxTop", &VXWindowSettings::dragMaxTop},
    {"snapBack", &VXWindowSettings::snapBack},
    {"animateHighlightWindow", &VXWindowSettings::animatePreviewWindow},
    {"windowActionOnMouseMonitor", &VXWindowSettings::windowActionOnMouseMonitor},
    {"cornerSnap", &VXWindowSettings::cornerSnap},
    {"cornerSnapViaGesture", &VXWindowSettings::cornerSnapViaGesture},
    {"bringMovingWindowToFront", &VXWindowSettings::bringToFront},
    {"maxLeft", &VXWindowSettings::maxLeft},
    {"maxRight", &VXWindowSettings::maxRight},
    {"maxTop", &VXWindowSettings::maxTop},
    {"HLVWindowGrabPosY", &VXWindowSettings::windowGrabY},
    {"HLVWindowGrabPosX", &VXWindowSettings::windowGrabX},
};

// The stored value when it is a number (flags are numbers too), else the registered
// one when that is, else none.
QVariant numberFor(const pvl::UserDefaults& d, const QString& key)
{
    const QVariant stored = d.objectForKey(key);
    if (pvl::isNumericValue(stored))
        return stored;
    // Asked for separately because a stored value of the wrong kind, say a list, would otherwise
    // hide a usable registered number.
    const QVariant registered = d.registrationDomain().value(key);
    // The invalid QVariant converts to 0, which gives callers false or 0 without a check of their
    // own.
    return pvl::isNumericValue(registered) ? registered : QVariant();
}

bool flag(const pvl::UserDefaults& d, const char* key)
{
    return numberFor(d, QLatin1String(key)).toDouble() != 0;
}

// The text form of a rectangle, "{{x, y}, {w, h}}".
std::optional<QRectF> parseRect(const QVariant& v)
{
    // Tested by type because toString() would also convert other kinds, such as numbers.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*\{\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*,\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*\}\s*$)"));
    const auto m = form.match(v.toString());
    if (!m.hasMatch())
        return std::nullopt;
    double n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Capture 0 is the whole match, so "{{9, 9}, {20, 20}}" fills n from captures 1 to 4 with
        // 9, 9, 20, 20.
        n[i] = m.captured(i + 1).toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QRectF(n[0], n[1], n[2], n[3]);
}

} // namespace

// Each text is both the defaults key that load() reads and the key under which menuEntries holds
// the result.
const QStringList& VXWindowSettings::menuEntryKeys()
{
    static const QStringList keys = {"max_m",          "left_m",         "right_m",       "bottom_m",       "top_m",
                                     "bottomleft_m",   "bottomright_m",  "topright_m",    "topleft_m",      "center_m",
                                     "centernext_m",   "next_m",         "leftwithout_m", "rightwithout_m", "cycle_lrm",
                                     "maxnext_m",      "leftthird_m",    "rightthird_m",  "middlethird_m",  "oldsize_m",
                                     "lefttwothird_m", "righttwothird_m"};
    return keys;
}

// The loop overwrites the members of the table even when no number is found, so their initializers
// in the struct do not survive a missing key: they become 0 or false.
VXWindowSettings VXWindowSettings::load(const pvl::UserDefaults& d)
{
    VXWindowSettings s;
    for (const Entry& e : kEntries) {
        const QVariant v = numberFor(d, QLatin1String(e.key));
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(s.*member)>;
                // Comparing with 0 keeps a stored 0.5 true; a cast to int first would make it
                // false.
                if constexpr (std::is_same_v<T, bool>)
                    s.*member = v.toDouble() != 0;
                else if constexpr (std::is_same_v<T, int>)
                    s.*member = int(v.toDouble()); // integer values truncate
                else
                    s.*member = v.toDouble();
            },
            e.member);
    }
    for (const QString& key : menuEntryKeys())
        s.menuEntries.insert(key, numberFor(d, key).toDouble() != 0);

    // A missing or malformed text gives the same rectangle as the member's initializer.
    s.currentCursorReference =
        parseRect(d.objectForKey(QStringLiteral("HLVCurrentCursorRect"))).value_or(QRectF(9, 9, 20, 20));
    // Either spelling of the key turns this on; a NO under one does not cancel a YES under the
    // other.
    s.leaveFourPixelsFreeIfDockIsHiddenOnLeftSide = flag(d, "HLVLeaveFourPixelsFreeIfDockIsHiddenOnLefSide") ||
        flag(d, "HLVLeaveFourPixelsFreeIfDockIsHiddenOnLeftSide");
    // Must follow the loop, which fills cornerArea.
    s.originalCornerArea = s.cornerArea;
    const QVariant stop = numberFor(d, QStringLiteral("whenToStopMoveResize"));
    // Absence counts as 0 here. The cast truncates, so 0.9 still sets the flag and 1 clears it.
    s.stopWhenKeyReleased = !stop.isValid() || qint64(stop.toDouble()) == 0;
    if (s.cornerSnap) {
        s.cornerSnapTopLeft = s.cornerSnapTopRight = s.cornerSnapBottomLeft = s.cornerSnapBottomRight = true;
    } else {
        s.cornerSnapTopLeft = flag(d, "snapTopLeft");
        s.cornerSnapTopRight = flag(d, "snapTopRight");
        s.cornerSnapBottomLeft = flag(d, "snapBottomLeft");
        s.cornerSnapBottomRight = flag(d, "snapBottomRight");
    }
    s.menubarHeight = menuBarHeight(flag(d, "_HIHideMenuBar"));
    // Comes after the corner flags are set, so that switched-off snapping wins over them. A
    // missing key counts as off.
    if (!flag(d, "windowSnappingEnabled")) {
        s.dragMaxRight = s.dragMaxLeft = s.dragMaxTop = false;
        s.maxLeft = s.maxRight = s.maxTop = s.cornerSnap = false;
        s.cornerSnapTopLeft = s.cornerSnapTopRight = s.cornerSnapBottomLeft = s.cornerSnapBottomRight = false;
    }
    // A missing key has left 0 here, which becomes 10, as do negative values; a stored 5 stays.
    if (s.windowGrabY < 1)
        s.windowGrabY = 10;
    if (s.windowGrabX < 1)
        s.windowGrabX = 67;
    return s;
}

// The whole "or" is the condition of the choice, so either reason alone gives 0.
int VXWindowSettings::menuBarHeight(bool hiddenByDefault)
{
    // A desktop without a menu bar (X11) has nothing above the visible frames to leave.
    return hiddenByDefault || !pvl::desktop().hasMenuBar() ? 0 : 22;
}
