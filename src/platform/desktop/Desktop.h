#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

namespace pvl {

// One display. Frames use the top-left origin of the desktop; the visible frame leaves
// out panels and docks.
struct Screen
{
    QRectF frame;
    QRectF visibleFrame;
    QString name;
};

struct RunningApplication
{
    QString bundleIdentifier;
    QString name;
    qint64 pid = 0;
    QString executablePath;
    bool hidden = false;
};

// A modal alert as the program asks for it: the index of the button the user chose
// comes back (0 for the first button).
struct AlertRequest
{
    QString messageText;
    QString informativeText;
    QStringList buttons;
    bool hasSuppressionCheckbox = false;
};

struct AlertResponse
{
    int buttonIndex = 0;
    bool suppressionChecked = false;
};

// The desktop session the program runs in: screens, the pointer, running applications
// and the frontmost one, and modal alerts. Later areas (windows, accessibility, events)
// extend it.
class Desktop
{
public:
    virtual ~Desktop() = default;

    virtual QList<Screen> screens() const = 0;
    // The screen with the menu bar (the first one); a 1920x1080 screen when none exist.
    Screen mainScreen() const;
    virtual QPointF pointerLocation() const = 0;

    virtual QList<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    virtual qint64 currentProcessId() const = 0;

    virtual AlertResponse runModalAlert(const AlertRequest& alert) = 0;
};

// The desktop the program uses (never null: a simulated one until the application
// installs another); tests install their own.
Desktop& desktop();
void setDesktop(Desktop* d);

} // namespace pvl
