/*
 * Builds the form for drawing triggers: a preview, a button that opens the recorder sheet, and the
 * common HUD and notes groups. The preview gets its picture from the gesture's trait through
 * loadPreview, while the button only opens the recorder and starts it. The form itself sets no
 * load or save block, so loading and saving rest on the items.
 */
#include "preferences/ConfigDicts/PVLFormConfigDrawings.h"

#include "input/mouse/PVLMouseGestureRecorder.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/ConfigDicts/PVLFormCommonItems.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"
#include "preferences/PVLTriggerCellView.h"

#include <QPainterPath>

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using namespace PVLFormTriggerParts;

const QString kBezierPath = QStringLiteral("BezierPath");
constexpr int kPreviewSide = 70;

// The stored drawing (a path, or the first of a list of paths) for the preview. Data
// that does not decode (a broken preset) shows no preview.
void loadPreview(PVLFormValues& current, pvl::ManagedObject* row)
{
    // A null row or one that is not a Gesture gives null here, and the function then returns with
    // the values untouched.
    const auto* gesture = dynamic_cast<const Gesture*>(row);
    const Trait* trait = gesture ? gesture->trait() : nullptr;
    if (!trait)
        return;
    // The condition tests whether decoding gave a result, not whether the path has elements, so an
    // empty path that decodes is still inserted.
    if (const std::optional<QPainterPath> path = PVLTriggerCellView::drawingPathFromData(trait->bezierPath()))
        current.insert(kBezierPath, QVariant::fromValue(*path));
}

} // namespace

QList<PVLFormItemPtr> PVLFormConfigDrawings::drawingsGroup(pvl::ManagedObject*)
{
    // The identifier must be the key loadPreview writes to, or the preview finds no path.
    PVLFormItemPtr preview = item(PVLFormTypeScalingBezierPath, kBezierPath);
    preview->formOption =
        QVariantMap{{QStringLiteral("Width"), kPreviewSide}, {QStringLiteral("Height"), kPreviewSide}};
    preview->loadingBlock = loadPreview;

    PVLFormItemPtr drawing =
        item(PVLFormTypeButton, QStringLiteral("drawing"), {}, localizedString("Configure Drawing"));
    drawing->formOption = QVariantMap{{QStringLiteral("DoNotHighlight"), true}};
    drawing->doubleClickFocus = true;
    drawing->doubleClickActivate = true;
    drawing->canSaveWithoutKeyPath = true;
    drawing->autoSave = true;
    // The preview takes its path from loadPreview alone, so it needs a reload to pick up a drawing
    // that was changed through this button.
    drawing->shouldTriggerReload = true;
    drawing->actionBlock = [](PVLFormService* service, pvl::ManagedObject*) {
        // The recorder starts recording once it shows.
        return openSheet(kRecorderSheet, service, [](QDialog* sheet) {
            // The opener hands over a plain QDialog; if the sheet is of another class the cast
            // gives null and no recording is started.
            if (auto* recorder = qobject_cast<PVLMouseGestureRecorder*>(sheet))
                recorder->showWindow();
        });
    };

    return {preview, drawing, PVLFormItem::separatorItem(),
            PVLFormCommonItems::hudGroup(localizedString("Show when drawing recognized")),
            PVLFormCommonItems::notesGroup()};
}

PVLFormDescription PVLFormConfigDrawings::configForTrigger(pvl::ManagedObject* row, bool)
{
    auto form = std::make_shared<PVLFormDictionary>();
    form->header.insert(PVLFormTypeTitleField, localizedString("Drawings Configuration"));
    form->header.insert(PVLFormTypeDetailTitleField,
                        localizedString("Record drawings / mouse gestures that you can trigger using any kind of mouse "
                                        "or trackpad."));
    form->header.insert(PVLFormTypeImagePicker, PVLFormImage(QStringLiteral("drawings_pop"), false));
    form->items = drawingsGroup(row);
    return form;
}
