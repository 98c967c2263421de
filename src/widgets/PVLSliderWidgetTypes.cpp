/*
 * Registers a factory for each of three slider controllers under its type number in the shared
 * touch bar registry. Each factory builds its controller on the row it is given and returns it as
 * a unique_ptr, so the caller owns it.
 */
#include "touchbar/PVLTouchBarWidgetFactory.h"
#include "widgets/PVLBrightnessSlider.h"
#include "widgets/PVLCustomSliderWidget.h"
#include "widgets/PVLVolumeSliderWidget.h"
#include "widgets/PVLWidgetEnvironment.h"

void PVLRegisterSliderWidgetTypes()
{
    auto& registry = PVLTouchBarWidgetRegistry::shared();
    registry.registerController(PVLVolumeSliderWidget::kType,
                                [](Gesture* row) { return std::make_unique<PVLVolumeSliderWidget>(row); });
    registry.registerController(PVLBrightnessSlider::kType,
                                [](Gesture* row) { return std::make_unique<PVLBrightnessSlider>(row); });
    registry.registerController(PVLCustomSliderWidget::kType,
                                [](Gesture* row) { return std::make_unique<PVLCustomSliderWidget>(row); });
}
