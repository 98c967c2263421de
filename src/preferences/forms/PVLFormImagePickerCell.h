#pragma once

#include "preferences/forms/PVLFormConfigBaseCell.h"

#include <QImage>
#include <QPointer>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class PVLEditableImageView;
class PVLIconPickerPopover;
class PVLPopover;

// The picture row of a form ("PVLFormImagePicker"): a label (tag 1), a reset button
// (tag 2) and, in the container "IconContainer", a background (tag 3), the well (tag 6)
// that takes dropped and pasted pictures, and a button (tag 7) that opens the icon
// picker. Every change is scaled to fit within 100 x 100 and reported as PNG data when
// the item's option holds "SaveAsData", else as an image made from that data; an empty
// well reports no value.
class PVLFormImagePickerCell : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    // A stored picture fits within this square.
    static constexpr int kMaxSide = 100;

    explicit PVLFormImagePickerCell(QWidget* parent = nullptr);
    ~PVLFormImagePickerCell() override;

    void setupWithFieldDictionary() override;
    // Data (decoded as untrusted input) or an image is shown, no value empties the well,
    // anything else leaves it; then the well's state is handed on (which counts as no
    // edit while the column builds the row).
    void setValue(const QVariant& value) override;

    // The well's action: hands the well's picture on, scaled.
    void changedImage();
    void resetValue();
    void showIconSelection();
    // The icon picker's choice: into the well (none empties it), handed on; the picker's
    // popover closes.
    Q_INVOKABLE void userDidSelectIcon(const QImage& image);

    // The value of a picture: none for none; else its thumbnail within 100 x 100 as data
    // (asData) or as an image made from that data.
    static QVariant valueForImage(const QImage& image, bool asData);

    QLabel* label() const { return m_label; }
    QToolButton* reloadButton() const { return m_reloadButton; }
    QLabel* backgroundView() const { return m_backgroundView; }
    PVLEditableImageView* iconView() const { return m_iconView; }
    QPushButton* iconSelectorButton() const { return m_iconSelectorButton; }
    PVLIconPickerPopover* iconPickerPopoverVC() const;
    PVLPopover* iconSelectorPopover() const;

private:
    bool saveAsData() const;

    QLabel* m_label = nullptr;
    QToolButton* m_reloadButton = nullptr;
    QLabel* m_backgroundView = nullptr;
    PVLEditableImageView* m_iconView = nullptr;
    QPushButton* m_iconSelectorButton = nullptr;
    QPointer<PVLIconPickerPopover> m_iconPickerPopoverVC;
    QPointer<PVLPopover> m_iconSelectorPopover;
    std::optional<qreal> m_layoutFontSize;
};
