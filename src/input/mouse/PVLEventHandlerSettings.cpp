/*
 * Fills the mouse handler's settings from the stored defaults and tests whether an event's
 * modifier flags match a configured combination. A table ties each key to a way of reading it and
 * to a member; loading walks the table, turns each stored value into a double and assigns it
 * through the member pointer. Sensitivities that need repair are written back only after the walk.
 * Clearing resets a few members in memory alone, so they hold placeholders until the next load.
 */
#include "input/mouse/PVLEventHandlerSettings.h"

#include "platform/events/EventFlags.h"

#include "platform/core/UserDefaults.h"

#include <variant>
#include <vector>

namespace {

using S = PVLEventHandlerSettings;

// How a key is read and repaired.
enum class Read
{
    Bool,
    Float,
    // A float whose truth value is used.
    FloatAsBool,
    Integer,
    // Absent: 90.
    FloatOr90,
    // 0 or less stays for this load; 0.01 is written back.
    FloatRepairedToMinimum,
    // 0 is taken as 0.2.
    FloatZeroIsDefault,
};

// One setting. A new one needs only a row here and a member of one of the three types below; the
// loading loop stays as it is.
struct Row
{
    const char* key;
    Read read;
    // The alternative held here selects the conversion on assignment, so a fractional reading
    // paired with a qint64 member would lose its fraction.
    std::variant<bool S::*, double S::*, qint64 S::*> field;
};

const std::vector<Row>& table()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Row> rows = {
        {"PVL13InchInset", Read::FloatOr90, &S::inset13Inch},
        {"PVLTouchBarMouseModeClickBlock", Read::Bool, &S::touchBarMouseModeClickBlock},
        {"PVLBlockMagicMouseScrollWhenClicked", Read::Bool, &S::blockMagicMouseScrollWhenClicked},
        {"PVLDontReverseSyntheticScrollEvents", Read::FloatAsBool, &S::dontReverseSyntheticScrollEvents},
        {"PVLMinDrawingMovement", Read::Float, &S::minDrawingMovement},
        {"PVLTiltWheelDelay", Read::Float, &S::tiltWheelDelay},
        {"controlMove", Read::Bool, &S::controlMove},
        {"shiftMove", Read::Bool, &S::shiftMove},
        {"optMove", Read::Bool, &S::optMove},
        {"cmdMove", Read::Bool, &S::cmdMove},
        {"functionMove", Read::Bool, &S::functionMove},
        {"controlResize", Read::Bool, &S::controlResize},
        {"shiftResize", Read::Bool, &S::shiftResize},
        {"optResize", Read::Bool, &S::optResize},
        {"cmdResize", Read::Bool, &S::cmdResize},
        {"functionResize", Read::Bool, &S::functionResize},
        {"ctrlDisables", Read::Bool, &S::ctrlDisables},
        {"optDisables", Read::Bool, &S::optDisables},
        {"fnDisables", Read::Bool, &S::fnDisables},
        {"cmdDisables", Read::Bool, &S::cmdDisables},
        {"shiftDisables", Read::Bool, &S::shiftDisables},
        {"functionSlow", Read::Bool, &S::functionSlow},
        {"controlSlow", Read::Bool, &S::controlSlow},
        {"optSlow", Read::Bool, &S::optSlow},
        {"cmdSlow", Read::Bool, &S::cmdSlow},
        {"shiftSlow", Read::Bool, &S::shiftSlow},
        {"slowSpeed", Read::Float, &S::slowSpeed},
        {"PVLTouchBarMouseControl", Read::Bool, &S::touchBarMouseControl},
        {"PVLTBMouseRequiresCTRL", Read::Bool, &S::tbMouseRequiresCtrl},
        {"PVLTBMouseRequiresShift", Read::Bool, &S::tbMouseRequiresShift},
        {"PVLTBMouseRequiresOPT", Read::Bool, &S::tbMouseRequiresOpt},
        {"PVLTBMouseRequiresCMD", Read::Bool, &S::tbMouseRequiresCmd},
        {"PVLTBMouseRequiresFN", Read::Bool, &S::tbMouseRequiresFn},
        {"PVLDrawingRightMouse", Read::Bool, &S::drawingRightMouse},
        {"aggressiveMode", Read::Bool, &S::aggressiveMode},
        {"windowSnappingEnabled", Read::Bool, &S::windowSnappingEnabled},
        {"dragMaxLeft", Read::Bool, &S::dragMaxLeft},
        {"dragMaxRight", Read::Bool, &S::dragMaxRight},
        {"dragMaxTop", Read::Bool, &S::dragMaxTop},
        {"cornerSnap", Read::Bool, &S::cornerSnap},
        {"w7DragResize", Read::Bool, &S::w7DragResize},
        {"HLVPreventTopMissionControl", Read::Bool, &S::preventTopMissionControl},
        {"HLVLeftHalfBlock", Read::Bool, &S::leftHalfBlock},
        {"HLVRightHalfBlock", Read::Bool, &S::rightHalfBlock},
        {"allowClicksWithNewFramework", Read::Bool, &S::allowClicksWithNewFramework},
        {"useCADClick", Read::Bool, &S::useCADClick},
        {"checkTwoFingerLeftRight", Read::Bool, &S::checkTwoFingerLeftRight},
        {"PVLReverseScrollingOnNormalMice", Read::Bool, &S::reverseScrollingOnNormalMice},
        {"rotateSensitivity", Read::Integer, &S::rotateSensitivity},
        {"rotateSensitivityTP", Read::FloatRepairedToMinimum, &S::rotateSensitivityTP},
        {"zoomSensitivity", Read::Float, &S::zoomSensitivity},
        {"zoomSensitivityTP", Read::FloatRepairedToMinimum, &S::zoomSensitivityTP},
        {"cmdScrollSensitivity", Read::FloatZeroIsDefault, &S::cmdScrollSensitivity},
        {"HLVWindowGrabPosX", Read::Integer, &S::windowGrabPosX},
        {"HLVWindowGrabPosY", Read::Integer, &S::windowGrabPosY},
    };
    return rows;
}

// Goes to the store only; the member keeps the value that was read.
constexpr double kRepairedMinimum = 0.01;
constexpr double kDefaultCmdScrollSensitivity = 0.2;

} // namespace

// Overwrites every member that has a row, so nothing from an earlier load survives in those. A
// stored sensitivity of 0 gives 0 now and about 0.01 on the next load.
void PVLEventHandlerSettings::load(pvl::UserDefaults& defaults)
{
    // Holds pointers to the table's string literals, which outlive this call.
    std::vector<const char*> repaired;
    for (const Row& row : table()) {
        const QString key = QString::fromLatin1(row.key);
        // Floats are read at single precision, as the settings store them.
        const double f = defaults.floatForKey(key);
        // A double carries all three member types; integers pass through it exactly up to 2^53 in
        // magnitude.
        double value = 0;
        switch (row.read) {
        case Read::Bool:
            value = defaults.boolForKey(key);
            break;
        case Read::Integer:
            value = double(defaults.integerForKey(key));
            break;
        case Read::Float:
            value = f;
            break;
        case Read::FloatAsBool:
            value = f != 0;
            break;
        case Read::FloatOr90:
            // Only a missing key gives 90; a stored 0 stays 0.
            value = defaults.hasKey(key) ? f : 90;
            break;
        case Read::FloatRepairedToMinimum:
            value = f;
            // An absent key with no registered default reads as 0 and is therefore repaired too.
            if (f <= 0)
                repaired.push_back(row.key);
            break;
        case Read::FloatZeroIsDefault:
            // Negative values pass unchanged; only an exact 0 is replaced.
            value = f == 0 ? kDefaultCmdScrollSensitivity : f;
            break;
        }
        // The visitor is compiled once per member type: a bool member takes any nonzero value as
        // true, the others convert the number.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(this->*member)>;
                if constexpr (std::is_same_v<T, bool>)
                    this->*member = value != 0;
                else
                    this->*member = T(value);
            },
            row.field);
    }
    for (const char* key : repaired)
        defaults.setDouble(QString::fromLatin1(key), kRepairedMinimum);
}

// Leaves the stored settings alone. The scroll sensitivity becomes 0 here, a value loading never
// produces because it turns 0 into 0.2, so a load has to follow before these members are used.
void PVLEventHandlerSettings::clearWakeReloaded()
{
    reverseScrollingOnNormalMice = false;
    checkTwoFingerLeftRight = false;
    cmdScrollSensitivity = 0;
    rotateSensitivityTP = 0;
    zoomSensitivityTP = 0;
}

// With all five settings off, an event without these modifiers matches, so a caller has to check
// first that the combination is in use at all.
bool PVLModifierCombinationHeld(quint64 flags, bool ctrl, bool opt, bool cmd, bool shift, bool fn)
{
    namespace Flags = pvl::EventFlags;
    // Each masked flag is reduced to true or false before comparing, since the mask's bit value
    // would not equal a bool. With control and option set, control+option passes, while control
    // alone or control+option+shift fails.
    if (bool(flags & Flags::kControl) != ctrl || bool(flags & Flags::kOption) != opt ||
        bool(flags & Flags::kCommand) != cmd || bool(flags & Flags::kShift) != shift)
        return false;
    if (!fn)
        return !(flags & Flags::kFn);
    return (flags & Flags::kFn) && !(flags & Flags::kNumericPad);
}
