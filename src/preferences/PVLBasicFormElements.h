#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The placeholder cells of the lists (interface file "PVLBasicFormElements"): an add
// button and a title label, which the lists set up; no behaviour of their own.
class PVLFormNoActionCell : public QWidget
{
    Q_OBJECT
public:
    // withTitle NO: the button only ("PVLFormTypeAdd").
    explicit PVLFormNoActionCell(bool withTitle, QWidget* parent = nullptr);
    QPushButton* addActionButton = nullptr;
    QLabel* addTitleLabel = nullptr;
};

class PVLFormNoTriggerCell : public QWidget
{
    Q_OBJECT
public:
    explicit PVLFormNoTriggerCell(QWidget* parent = nullptr);
    QPushButton* addActionButton = nullptr;
    QLabel* addTitleLabel = nullptr;
};
