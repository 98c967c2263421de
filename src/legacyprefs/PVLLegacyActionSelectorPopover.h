#pragma once

#include "legacyprefs/PVLLegacySelectorPopover.h"
#include "preferences/forms/PVLLegacySelectorWindow.h"
#include "preferences/forms/PVLSelectorPopoverCell.h"

#include <QObject>
#include <QPointer>

class PVLActionSelectorViewController;

// The legacy window's selector popover: the form engine's selector (the action tree, the
// trigger catalogue or the other-trigger catalogue, by the opening button's tag: 0, 1 or
// 6) in a popover under the button. The selector reports a choice to the window's
// operations by the entry's handler name ("setGestureWithTag:", "setActionWithTag:", or
// the entry's own sheet opener), and closes itself afterwards.
class PVLLegacyActionSelectorPopover : public QObject, public PVLLegacySelectorPopover, public PVLLegacySelectorWindow
{
    Q_OBJECT
public:
    PVLLegacyActionSelectorPopover();
    ~PVLLegacyActionSelectorPopover() override;

    // Makes the legacy window show this popover (sets PVLLegacySelectorPopover::factory()).
    static void install();

    // ---- PVLLegacySelectorPopover
    void setParentWC(WindowController* parent) override;
    void setOpeningButton(QWidget* button) override;
    void setCurrentlySelectedGesture(Gesture* row) override;
    void setup() override;
    void showRelativeToButton(QWidget* button) override;
    void close() override;
    bool isShown() const override;

    // ---- PVLLegacySelectorWindow: the choices go to the window
    bool performHandlerWithTag(const QString& handler, qint64 tag) override;
    bool performHandlerWithItem(const QString& handler, const PVLSelectorItem& item) override;
    void resetGestureForGesture(Gesture* row) override;
    void resetActionForGesture(Gesture* row) override;
    void shortcutRecorded(const QString& binding) override;
    bool allowPopoverClose() const override;
    void closeActionSelectorPopover() override { close(); }
    void endEditingShortcutFields() override;
    void showInformationForGestureWithButton(QAbstractButton* button) override;

    PVLActionSelectorViewController* selector() const;
    PVLSelectorPopover* popover() const { return m_popover; }

private:
    void makePopover(QWidget* window);

    QPointer<WindowController> m_window;
    QPointer<PVLSelectorPopover> m_popover;
};
