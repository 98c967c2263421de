#pragma once

#include <QWidget>

// The panel of a popped-out form cell: while it becomes the active window, the
// preferences window does not count as having resigned main.
class PVLPopoutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PVLPopoutWindow(QWidget* parent = nullptr) : QWidget(parent, Qt::Tool) { }
};
