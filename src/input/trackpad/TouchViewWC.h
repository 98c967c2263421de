#pragma once

#include "app/startup/PVLWindowEngines.h"

#include <QWidget>

#include <functional>

class PVLShortcutter;
class PVLTouchObjectCreator;
class QLabel;
class TouchView;

// The Live View's window: a small floating window that stays in front of the others.
class PVLTouchWindow : public QWidget
{
public:
    explicit PVLTouchWindow(std::function<void()> willClose);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_willClose;
};

// The Live View's window controller: while its window is open, the dispatcher runs no
// actions (it only notes what it would have run, which the window shows) and the
// trackpad input converts every frame into points for the view.
class TouchViewWC : public PVLWindowEngine
{
public:
    TouchViewWC();
    ~TouchViewWC() override;

    QString description() const override { return QStringLiteral("TouchViewWC"); }
    void showWindow() override;
    bool isWindowVisible() const override;
    void makeKeyAndOrderFront() override;
    // The window is closing (its close button or close()).
    void windowWillClose();

    TouchView* touchView() const { return m_touchView; }
    PVLTouchObjectCreator* creator() const { return m_creator; }
    PVLShortcutter* shorty() const { return m_shorty; }
    PVLTouchWindow* window() const { return m_window; }
    // The dispatcher's notes on the last gesture and its action, as the window shows them.
    QString gestureText() const;

private:
    void refreshDescriptions();

    PVLShortcutter* m_shorty;
    PVLTouchObjectCreator* m_creator;
    PVLTouchWindow* m_window;
    TouchView* m_touchView;
    QLabel* m_gestureLabel;
    QLabel* m_actionLabel;
};
