#pragma once

#include "preferences/forms/PVLFormConfigBaseCell.h"

class QAbstractButton;
class QButtonGroup;

// The segment cell (field type "PVLFormTabs"): tag 1 the segmented control, one
// exclusive tool button per option item (its title, or its named icon; an icon without
// a title makes a segment 40 points wide; disabled options cannot be chosen). The value
// is the chosen option's formOption; a loaded value selects the first option equal to it
// as an integer, else the first segment. Tab switches and small choices use it.
class PVLFormSegments : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormSegments(QWidget* parent = nullptr);

    static constexpr int kIconOnlyWidth = 40;

    void setupWithFieldDictionary() override;
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;
    void setDisabled(bool disabled) override;

    void setOptions(const QVariantList& options);
    // The user chose another segment.
    void tabChanged();

    QWidget* segmentedControl() const { return m_control; }
    QList<QAbstractButton*> segments() const;
    int selectedSegment() const;
    // "regular", or "small" with a smaller base font.
    QString controlSize() const { return m_controlSize; }

private:
    void selectIndexMatching(const QVariant& value);

    QWidget* m_control = nullptr;
    QButtonGroup* m_group = nullptr;
    QVariantList m_options;
    QString m_controlSize = QStringLiteral("regular");
};
