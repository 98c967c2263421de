#pragma once

#include "dispatch/PVLReply.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class Gesture;

// The subsystems the action primitives hand their operations to, one interface per
// topic. The action table names, for every action number, the topic and the operation
// (by its method name, e.g. "moveWindowToSpace:") with its arguments; a subsystem plugs
// in by implementing its topic and answering the operations it owns, so the table never
// changes when one arrives. A topic that is not installed yet is served by a stand-in
// that logs each operation as not available yet.

enum class PVLActionTopicId
{
    Pointer, // clicks, drags, pointer moves, scrolls, synthetic gestures, modifier keys
    Windows, // window positions, moves and resizes, spaces' window moves, layouts
    Text, // typing and pasting text, selections, URLs, menu items, the sequence reset
    System, // media keys, system views and controls, apps, presets, screenshots, HUD,
    // haptics and the HID-system posts
    TouchBar, // the Touch Bar controller
    Clipboard, // the clipboard manager
};
constexpr int kPVLActionTopicCount = 6;
const char* PVLActionTopicName(PVLActionTopicId topic);

// One operation as the action primitives ask for it.
struct PVLOperation
{
    PVLActionTopicId topic = PVLActionTopicId::System;
    // The method's name as the action table gives it ("moveWindowToSpace:").
    QString name;
    QVariantList arguments{};
    // The action row the operation was started for; null when it has none.
    Gesture* row = nullptr;
};

class PVLActionTopic
{
public:
    virtual ~PVLActionTopic() = default;
    // Runs the operation on the calling (main) thread; the result, where the operation
    // has one (a selected text, a layout description), else an invalid value.
    virtual QVariant perform(const PVLOperation& operation) = 0;
};

// The script runners: the script-runner clients answer each reply exactly once, with
// the result string (or an error text), from their own context.
class PVLScriptActions
{
public:
    virtual ~PVLScriptActions() = default;
    // Opens the connections to the script-runner services.
    virtual void initHelperConnection() = 0;
    virtual void runAppleScriptOnMainThread(const QString& source, bool useJS, const PVLReply& reply) = 0;
    virtual void runAppleScriptInBackground(const QString& source, bool useJS, const PVLReply& reply) = 0;
    // Calls one handler of the script with the arguments (a MIDI value, ...); the
    // handler's result to the reply. Without runners the reply gets nothing.
    virtual void runAppleScriptInBackgroundFunction(const QString& source, const QString& function,
                                                    const QVariantList& arguments, bool useJS, const PVLReply& reply)
    {
        (void)source, (void)function, (void)arguments, (void)useJS;
        if (reply)
            reply(QVariant());
    }
    virtual void runAppleScripWithPathOnMainThread(const QString& path, const PVLReply& reply) = 0;
    virtual void runAppleScripWithPathInBackground(const QString& path, const PVLReply& reply) = 0;
    // Runs `script` with the launch path and its parameters; environmentVars is empty
    // when none are given.
    virtual void runShellTaskWithLaunchPath(const QString& launchPath, const QString& parameters, const QString& script,
                                            const QString& environmentVars, const PVLReply& reply) = 0;
};

// The mouse input's event taps (the event handler), paused around every synthetic event
// the program posts so it does not handle its own events, and its slow-mouse mode.
class PVLEventTapSwitches
{
public:
    virtual ~PVLEventTapSwitches() = default;
    virtual void disableEventTapWithGestures() = 0;
    virtual void disableEventTapWithoutGestures() = 0;
    virtual void enableEventTapWithGestures() = 0;
    virtual void enableEventTapWithoutGestures() = 0;
    virtual void toggleSlowMouse() = 0;
};

// What the shortcut sender asks of and records with the context tracker. Any thread.
class PVLShortcutContext
{
public:
    virtual ~PVLShortcutContext() = default;
    virtual bool parallelsInFront() const = 0;
    virtual bool oldShortcutSending() const = 0;
    virtual bool disableUpping() const = 0;
    virtual void setLastSentModifiers(quint64 flags) = 0;
    virtual void setLastSentKeyCode(qint64 keyCode) = 0;
    virtual QString frontmostApp() const = 0;
};

// The trackpad input: the system's own trackpad gestures as the settings readers find
// them, and the Siri Remote's pointer mode.
class PVLTrackpadActions
{
public:
    virtual ~PVLTrackpadActions() = default;
    virtual void setSystemThreeFingerHorizEnabled(bool on) = 0;
    virtual void setSystemThreeFingerDraggingEnabled(bool on) = 0;
    virtual void setSystemThreeFingerVertEnabled(bool on) = 0;
    virtual bool getSiriTouchpadMode() const = 0;
};

// Where the system keeps its trackpad preference dictionaries. This system has none of
// them (every source answers an empty list); the readers are written against the
// sources so a platform that has them plugs in here.
class PVLTrackpadPreferences
{
public:
    enum class Source
    {
        MultitouchDeviceUserClients, // "MultitouchPreferences" of the multitouch device clients
        USBMultitouchUserClients, // "TrackpadUserPreferences" of the USB multitouch clients
        TrackpadDefaultsDomain, // the trackpad's user-defaults domain
        BuiltInDriver, // "TrackpadUserPreferences" of the first built-in driver
        MultitouchDevices, // "MultitouchPreferences" of every multitouch device
    };
    virtual ~PVLTrackpadPreferences() = default;
    virtual QList<QVariantMap> dictionaries(Source source) const = 0;
};
