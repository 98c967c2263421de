#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The placeholder cells of the lists (interface file "PVLBasicFormElements"): a title
// label (tag 1) and an add button (tag 2), which the lists set up. Each control carries
// its tag as the property "tag".
class PVLFormNoActionCell : public QWidget
{
    Q_OBJECT
public:
    // withTitle NO: the button only ("PVLFormTypeAdd").
    explicit PVLFormNoActionCell(bool withTitle, QWidget* parent = nullptr);
    QPushButton* addActionButton = nullptr;
    QLabel* addTitleLabel = nullptr;

    // The add button's colours for the cell's appearance: white on grey when dark, the
    // accent colour (the palette's highlight) on white otherwise. Runs again whenever the
    // cell's palette changes.
    void colorAddButton();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool m_coloring = false;
};

class PVLFormNoTriggerCell : public QWidget
{
    Q_OBJECT
public:
    explicit PVLFormNoTriggerCell(QWidget* parent = nullptr);
    QPushButton* addActionButton = nullptr;
    QLabel* addTitleLabel = nullptr;
};
