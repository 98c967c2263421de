#pragma once

#include "scripting/floating/PVLFloatingHTMLPanel.h"

#include <QWidget>

class PVLFloatingHTMLVC;

// The window of a floating web view: without window buttons a frameless window that does
// not take the keyboard focus, with them a normal window; above all other windows or on
// the desktop under them; on every workspace and left out of task bars and pagers (where
// the window manager offers these states).
class PVLFloatingHTMLWindow : public QWidget, public PVLFloatingHTMLPanel
{
    Q_OBJECT
public:
    explicit PVLFloatingHTMLWindow(const PVLFloatingHTMLWindowFactory::Style& style);
    ~PVLFloatingHTMLWindow() override;

    PVLFloatingHTMLVC& contentViewController() { return *m_vc; }

    // PVLFloatingHTMLPanel
    bool showsButtons() const override { return m_showsButtons; }
    bool stickToDesktop() const override { return m_stickToDesktop; }
    PVLFloatingHTMLContent& content() override;
    bool isVisible() const override { return QWidget::isVisible(); }
    void show() override;
    void resignKeyAndClose() override;
    void resignKey() override;
    void makeKey() override;
    void setFrame(const QRectF& frame) override;
    QRectF frame() const override { return QRectF(QWidget::frameGeometry()); }
    void setLevel(Level level) override;
    void setHasShadow(bool shadow) override { m_hasShadow = shadow; }
    Level level() const { return m_level; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    Qt::WindowFlags flagsFor(Level level) const;
    // The desktop's window states: every workspace, no task-bar or pager entry.
    void askForDesktopStates();

    bool m_showsButtons = false;
    bool m_stickToDesktop = false;
    bool m_hasShadow = false;
    Level m_level = Level::Floating;
    PVLFloatingHTMLVC* m_vc = nullptr;
};

// Makes the engine's floating windows.
class PVLFloatingHTMLWebFactory : public PVLFloatingHTMLWindowFactory
{
public:
    std::unique_ptr<PVLFloatingHTMLPanel> makeWindow(const Style& style) override;
};
