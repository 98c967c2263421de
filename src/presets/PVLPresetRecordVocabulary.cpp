/*
 * Holds four tables that tie the JSON keys of preset records to attribute numbers of the model
 * entities, with the condition for writing each value. Every function returns a reference to a
 * function-local static vector, which is built on the first call and not changed afterwards, so a
 * caller may keep the reference. The code itself reads and writes no records. It is data that both
 * directions use, so a changed row affects existing files as well as new ones. The functions share
 * no state and need no particular order of calls.
 */
#include "presets/PVLPresetRecordVocabulary.h"

#include "model/AppSpecificSettings.h"
#include "model/HLVCDisplay.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"

namespace PVLPresetRecord {

using L = QLatin1String;
using W = PVLTriggerRecord::WrittenWhen;

// Key and attribute names differ in places, so a pairing has to be looked up here rather than
// derived: "PVLAppConfig" feeds customValue, and "PVLDisable1FScrolling" feeds disableSFScrolling.
// The switches and the mode are left out when their integer part is 0, so a missing key and a 0
// mean the same in a record.
const std::vector<AttributeKey>& appSpecificSettingsKeys()
{
    using S = AppSpecificSettings;
    static const std::vector<AttributeKey> keys = {
        {L("PVLDisablePVL"), S::Attr_disablePVL, W::IntegerPartNonZero},
        {L("PVLDisableClipboardManager"), S::Attr_disableClipboardManager, W::IntegerPartNonZero},
        {L("PVLAppConfig"), S::Attr_customValue, W::NonEmptyNotZero},
        {L("PVLDisable1FHorizontalScrolling"), S::Attr_disableSFHorizontalScrolling, W::IntegerPartNonZero},
        {L("PVLDisable1FScrolling"), S::Attr_disableSFScrolling, W::IntegerPartNonZero},
        {L("PVLDisableWindowSnapping"), S::Attr_disableWindowSnapping, W::IntegerPartNonZero},
        {L("PVLDisableAXObserver"), S::Attr_disableAXObserver, W::IntegerPartNonZero},
        {L("PVLUseOldShortcutSending"), S::Attr_oldShortcutSending, W::IntegerPartNonZero},
        {L("PVLTouchBarMode"), S::Attr_touchBarMode, W::IntegerPartNonZero},
    };
    return keys;
}

// The serial number is tested for being non-empty, like the texts, while the display, model and
// vendor numbers must be above 0. A display whose model is 0 therefore gets no "PVLDisplayModel"
// key.
const std::vector<AttributeKey>& displayKeys()
{
    using D = HLVCDisplay;
    static const std::vector<AttributeKey> keys = {
        {L("PVLDisplayIsBuiltIn"), D::Attr_builtIn, W::Positive},
        {L("PVLDisplayID"), D::Attr_displayID, W::Positive},
        {L("PVLDisplayIsMain"), D::Attr_mainDisplay, W::Positive},
        {L("PVLDisplayModel"), D::Attr_model, W::Positive},
        {L("PVLDisplayResolution"), D::Attr_resolution, W::NonEmpty},
        {L("PVLDisplayScreenFrame"), D::Attr_screenFrame, W::NonEmpty},
        {L("PVLDisplayScreenSize"), D::Attr_screenSize, W::NonEmpty},
        {L("PVLDisplaySerialNumber"), D::Attr_serialNumber, W::NonEmpty},
        {L("PVLDisplayVendorID"), D::Attr_vendor, W::Positive},
    };
    return keys;
}

// The condition matters for fractions: a corner radius of 0.5 has the integer part 0 and is not
// written, while a border width of 0.5 is positive and is. Some keys are named unlike their
// attribute, such as "PVLSnapAreaCornerRadius" for roundness and "PVLSnapAreaBorderWidth" for
// previewBorderWidth.
const std::vector<AttributeKey>& snapAreaKeys()
{
    using P = HLVDragPoint;
    static const std::vector<AttributeKey> keys = {
        {L("PVLSnapAreaAnimationDuration"), P::Attr_animationDuration, W::Positive},
        {L("PVLSnapAreaBundleIdentifier"), P::Attr_appBundleIdentifier, W::NonEmpty},
        {L("PVLSnapAreaC1"), P::Attr_custom1, W::NonEmpty},
        {L("PVLSnapAreaC2"), P::Attr_custom2, W::NonEmpty},
        {L("PVLSnapAreaPreviewBorderColor"), P::Attr_previewBorderColor, W::Set},
        {L("PVLSnapAreaDashedBorder"), P::Attr_dashedBorder, W::IntegerPartPositive},
        {L("PVLSnapAreaBorderColor"), P::Attr_dragPointBorderColor, W::Set},
        {L("PVLSnapAreaColor"), P::Attr_dragPointColor, W::Set},
        {L("PVLSnapAreaFrame"), P::Attr_dragPointFrame, W::NonEmpty},
        {L("PVLSnapAreaHighlightColor"), P::Attr_dragPointHighlightColor, W::Set},
        {L("PVLSnapAreaIsInvisible"), P::Attr_invisible, W::IntegerPartPositive},
        {L("PVLSnapAreaKeyboardShortcut"), P::Attr_keyboardShortcut, W::NonEmpty},
        {L("PVLSnapAreaLabelData"), P::Attr_label, W::NonEmpty},
        {L("PVLSnapAreaModifierOPT"), P::Attr_needsAlt, W::IntegerPartPositive},
        {L("PVLSnapAreaModifierCMD"), P::Attr_needsCmd, W::IntegerPartPositive},
        {L("PVLSnapAreaModifierCTRL"), P::Attr_needsCtrl, W::IntegerPartPositive},
        {L("PVLSnapAreaModifierFN"), P::Attr_needsFn, W::IntegerPartPositive},
        {L("PVLSnapAreaModifierSHIFT"), P::Attr_needsShift, W::IntegerPartPositive},
        {L("PVLSnapAreaPictogramDistanceFromLeft"), P::Attr_pictogramDistanceFromLeft, W::Positive},
        {L("PVLSnapAreaPictogramDistanceFromBottom"), P::Attr_pictogramDistanceFromBottom, W::Positive},
        {L("PVLSnapAreaPictogramSize"), P::Attr_pictogramSize, W::Positive},
        {L("PVLSnapAreaPreviewColor"), P::Attr_previewColor, W::NonEmpty},
        {L("PVLSnapAreaPreviewFrame"), P::Attr_previewFrame, W::NonEmpty},
        {L("PVLSnapAreaBorderWidth"), P::Attr_previewBorderWidth, W::Positive},
        {L("PVLSnapAreaCornerRadius"), P::Attr_roundness, W::IntegerPartPositive},
        {L("PVLSnapAreaShowPictogram"), P::Attr_showPictogram, W::IntegerPartPositive},
        {L("PVLSnapAreaTextShadow"), P::Attr_textShadow, W::IntegerPartPositive},
        {L("PVLSnapAreaUUID"), P::Attr_uuid, W::NonEmpty},
    };
    return keys;
}

// All five values are texts that are dropped when empty, so an app known just by its bundle
// identifier yields a record with a single key.
const std::vector<AttributeKey>& snapAreaAppKeys()
{
    using A = HLVDragPointApp;
    static const std::vector<AttributeKey> keys = {
        {L("PVLSnapAreaAppBundleIdentifier"), A::Attr_bundleIdentifier, W::NonEmpty},
        {L("PVLSnapAreaAppC1"), A::Attr_custom1, W::NonEmpty},
        {L("PVLSnapAreaAppC2"), A::Attr_custom2, W::NonEmpty},
        {L("PVLSnapAreaAppC3"), A::Attr_custom3, W::NonEmpty},
        {L("PVLSnapAreaAppName"), A::Attr_name, W::NonEmpty},
    };
    return keys;
}

} // namespace PVLPresetRecord
