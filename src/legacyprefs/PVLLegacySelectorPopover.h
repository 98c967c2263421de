#pragma once

#include <functional>
#include <memory>

class Gesture;
class QWidget;
class WindowController;

// What the legacy window needs of the action and trigger selector popover (the form
// engine's selector, which closes itself after a choice): whom it serves, the button it
// opens under and the row it configures, building its entries, showing and closing.
class PVLLegacySelectorPopover
{
public:
    virtual ~PVLLegacySelectorPopover() = default;
    virtual void setParentWC(WindowController* parent) = 0;
    virtual void setOpeningButton(QWidget* button) = 0;
    virtual void setCurrentlySelectedGesture(Gesture* row) = 0;
    virtual void setup() = 0;
    // Shows the popover under the button (its lower edge).
    virtual void showRelativeToButton(QWidget* button) = 0;
    virtual void close() = 0;
    virtual bool isShown() const = 0;

    // How the legacy window makes its popover; the legacy window's installer sets it
    // (PVLLegacyActionSelectorPopover::install) and the composition test checks that it
    // is set. Unset, the window has no selector to show.
    using Factory = std::function<std::unique_ptr<PVLLegacySelectorPopover>()>;
    static Factory& factory();
};
