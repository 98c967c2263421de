#pragma once

#include "platform/core/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class PVLRootPreferencesWC;

// The base of every column controller of the preferences window (the controller is its
// own view). Once its window has loaded ("PVLPreferencesWindowDidLoad") it learns its
// root window controller and stores itself there under its class name; it also hears the
// window's appearance changes.
class PVLPreferencesBaseVC : public QWidget
{
    Q_OBJECT
public:
    explicit PVLPreferencesBaseVC(QWidget* parent = nullptr);
    // Logs "deallocating <class>", stops every observation and forgets the root.
    ~PVLPreferencesBaseVC() override;

    PVLRootPreferencesWC* rootWC() const;
    // For a controller made after its window announced itself (the undocked column).
    void setRootWC(PVLRootPreferencesWC* root);
    // Whether this controller's window is in outline mode (false before it has a root).
    bool outlineModeEnabled() const;

    // Keeps the first root that announces itself; registers this controller on it.
    virtual void updateRootWC(const pvl::Notification& n);
    // Appearance-dependent columns override it; the base does nothing.
    virtual void updateAppearance(const pvl::Notification& n);

protected:
    // Runs fn on the main queue once the program's clock has moved on by delay seconds,
    // unless this controller is gone by then.
    void afterDelay(double delay, std::function<void()> fn);

private:
    QPointer<PVLRootPreferencesWC> m_rootWC;
    // The class name for the log at teardown, when only the base is left to ask.
    QString m_className;
    pvl::ScopedObserver m_didLoadObserver;
    pvl::ScopedObserver m_appearanceObserver;
};

// A plain container with two view outlets; no property of the root carries its name.
class PVLPrefsMenuContentContainerVC : public PVLPreferencesBaseVC
{
    Q_OBJECT
public:
    using PVLPreferencesBaseVC::PVLPreferencesBaseVC;

    QPointer<QWidget> contentContainerView;
    QPointer<QWidget> menuContainerView;
};
