#pragma once

#include <QWidget>

// The content view of a floating window: holds the web view and the spinner, and follows
// the pointer over its visible rectangle at all times (entry, exit and movement), whether
// or not a button is held.
class PVLFloatingHTMLContentView : public QWidget
{
    Q_OBJECT
public:
    explicit PVLFloatingHTMLContentView(QWidget* parent = nullptr) : QWidget(parent)
    {
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }
};
