#pragma once

#include "platform/infrared/InfraredRemote.h"

#include <QString>
#include <QVariantMap>

#include <functional>

// The infrared remote, offered to the dispatcher as the internal plug-in "Apple Remote
// Plugin" with the trigger ids 1 to 14: registers itself through the distributed
// notification "PVLPluginRegistration" and posts every button as "PVLPluginNotification".
// Main thread.
class PVLRemoteController
{
public:
    static inline const QString kPluginName = QStringLiteral("Apple Remote Plugin");
    static constexpr int kHoldOffset = 65536;

    struct Neighbours
    {
        pvl::InfraredRemoteReader* reader = nullptr; // not owned
        pvl::DisplayPower* display = nullptr; // not owned; null: never asleep
        // Shows the driver alert (the default asks the desktop).
        std::function<void()> showDriverAlert;
    };

    // Returns the instance, made on first use from the installed neighbours; null when
    // "useAppleRemotePlugin" is off or nothing was installed (every call then does nothing).
    static PVLRemoteController* sharedPVLRemoteController();
    static void install(const Neighbours& neighbours);
    // Drops the instance (tests, the end of the program).
    static void reset();

    explicit PVLRemoteController(const Neighbours& neighbours);

    void setupRemote();
    void startListening();
    void startExlusiveListening();
    void stopListening();
    void buttonEvent(int code, bool pressed);
    void displayPowerNotificationsCallback2();

    bool remoteSentDisplayToSleep() const { return m_remoteSentDisplayToSleep; }
    void setRemoteSentDisplayToSleep(bool v) { m_remoteSentDisplayToSleep = v; }

    // {"1": "Up", ..., "14": "Center, Holding"}
    static QVariantMap triggerNames();
    // The plug-in id a button event fires, or 0 for none.
    static int triggerIdFor(int code, bool pressed);
    static void showDriverAlertOnDesktop();

private:
    Neighbours m_n;
    bool m_readerSetUp = false;
    bool m_remoteSentDisplayToSleep = false;
    bool m_sleepListenerInstalled = false;
};
