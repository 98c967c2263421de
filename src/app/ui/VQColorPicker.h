#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class VQColorControllerPopove;
class VQColorPickerSegmentedControl;

// The colour control of forms and settings pages: a 54 x 24 two-segment button whose
// left segment shows the colour and opens a palette, and whose right segment attaches
// the shared colour panel to the control until it is pressed again. The colour lives in
// the segmented control. Every time the colour is set, by the user or by code, the
// picker emits actionSent().
class VQColorPicker : public QWidget
{
    Q_OBJECT
public:
    explicit VQColorPicker(QWidget* parent = nullptr);
    ~VQColorPicker() override;

    VQColorPickerSegmentedControl* control() const { return m_control; }
    // YES while the shared colour panel is attached to this picker.
    bool enableColorChoose() const { return m_enableColorChoose; }
    // The palette last shown (null once it closed).
    VQColorControllerPopove* popover() const;

    QColor selectedColor() const;
    void setSelectedColor(const QColor& color);

    // Action of the segmented control.
    void selectedSegment(VQColorPickerSegmentedControl* sender);
    // Action of the shared colour panel: taken only while the panel is attached.
    void colorUpdate(const QColor& panelColor);
    // Called by the palette with the chosen colour.
    void colorUpdatePopover(const QColor& color);
    // A new palette that reports to this picker.
    VQColorControllerPopove* colorPopoverController();

    void becomeFirstResponder();
    void resignFirstResponder();

    QSize sizeHint() const override;

signals:
    void actionSent();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void initSegmetedControl();
    void attachPanel();

    VQColorPickerSegmentedControl* m_control = nullptr;
    bool m_enableColorChoose = false;
    QPointer<VQColorControllerPopove> m_popover;
};
