/*
 * Turns the button events of an infrared reader into distributed notifications that carry a
 * trigger id. install() must run before sharedPVLRemoteController(), which builds the one shared
 * instance on demand; its constructor hooks the reader and announces the trigger names. Listening
 * is a separate step: startListening() queues startExlusiveListening(), which picks the open mode
 * and starts the reader. From then on events reach buttonEvent(), which either wakes a sleeping
 * display or looks the code up in the button table and posts the id.
 */
#include "input/devices/PVLRemoteController.h"

#include "app/PVLLog.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <QCoreApplication>
#include <QUrl>

#include <array>
#include <cstdio>
#include <memory>

namespace {

// The buttons: plug-in id, its name, the reader's code and the edge it fires on
// (true: when the event reports the button down).
struct RemoteButton
{
    int id;
    const char* name;
    int code;
    bool onPress;
};
// A held button has its own code, the plain one plus 65536: Up is 1 and held Up is 65537. Plain
// buttons fire on release, except Center, which fires on press like the held ones. Codes must stay
// unique, because triggerIdFor() stops at the first match.
constexpr std::array<RemoteButton, 14> kButtons{{
    {1, "Up", 1, false},
    {2, "Up, Holding", 65537, true},
    {3, "Down", 2, false},
    {4, "Down, Holding", 65538, true},
    {5, "Left", 3, false},
    {6, "Left, Holding", 65539, true},
    {7, "Right", 4, false},
    {8, "Right, Holding", 65540, true},
    {9, "Play/Pause (only on aluminum remote)", 7, false},
    {10, "Play/Pause, Holding (only on aluminum remote)", 65543, true},
    {11, "Menu", 6, false},
    {12, "Menu, Holding", 65542, true},
    {13, "Center", 5, true},
    {14, "Center, Holding", 65541, true},
}};

const char* const kDriverDownloadPage = "https://sourceforge.net/projects/lirc/files/LIRC/";
const char* const kDriverHomePage = "https://www.lirc.org/";

PVLRemoteController::Neighbours g_neighbours;
bool g_installed = false;
std::unique_ptr<PVLRemoteController> g_shared;
bool g_unavailableLogged = false;

} // namespace

QVariantMap PVLRemoteController::triggerNames()
{
    QVariantMap names;
    for (const RemoteButton& b : kButtons)
        names.insert(QString::number(b.id), QString::fromUtf8(b.name));
    return names;
}

int PVLRemoteController::triggerIdFor(int code, bool pressed)
{
    // The first row with the code decides, whichever edge it wants: code 1 released gives 1, code
    // 1 pressed gives 0, code 65537 pressed gives 2.
    for (const RemoteButton& b : kButtons)
        if (b.code == code)
            return b.onPress == pressed ? b.id : 0;
    return 0;
}

void PVLRemoteController::install(const Neighbours& neighbours)
{
    g_neighbours = neighbours;
    g_installed = true;
}

void PVLRemoteController::reset()
{
    g_shared.reset();
    g_installed = false;
    g_neighbours = {};
    g_unavailableLogged = false;
}

PVLRemoteController* PVLRemoteController::sharedPVLRemoteController()
{
    // The setting is read only while no instance exists, so turning it off later leaves a built
    // instance in place until reset().
    if (!g_shared && g_installed && pvl::UserDefaults::standard().boolForKey(QStringLiteral("useAppleRemotePlugin")))
        g_shared = std::make_unique<PVLRemoteController>(g_neighbours);
    return g_shared.get();
}

PVLRemoteController::PVLRemoteController(const Neighbours& neighbours) : m_n(neighbours)
{
    setupRemote();
    QVariantMap info;
    info.insert(kPluginName, triggerNames());
    pvl::DistributedNotificationCenter::shared().post(QStringLiteral("PVLPluginRegistration"), QString(), info);
}

void PVLRemoteController::setupRemote()
{
    // Keeps the handler from being set twice when this is called again after the constructor.
    if (m_readerSetUp || !m_n.reader)
        return;
    m_readerSetUp = true;
    m_n.reader->setButtonHandler([this](int code, bool pressed) { buttonEvent(code, pressed); });
}

void PVLRemoteController::startListening()
{
    // Looks g_shared up when the posted task runs instead of capturing this, since reset() may
    // have dropped the instance in between.
    pvl::MainThread::post([] {
        if (g_shared)
            g_shared->startExlusiveListening();
    });
}

void PVLRemoteController::startExlusiveListening()
{
    if (!m_sleepListenerInstalled && m_n.display) {
        m_sleepListenerInstalled = true;
        m_n.display->addPowerHandler([this](bool asleep) {
            if (asleep)
                displayPowerNotificationsCallback2();
        });
    }
    if (!m_n.reader)
        return;
    auto& defaults = pvl::UserDefaults::standard();
    const int mode = defaults.boolForKey(QStringLiteral("PVLDontUseExclusiveRemoteMode"))
        ? pvl::InfraredRemoteReader::Shared
        : pvl::InfraredRemoteReader::Exclusive;
    // Already running in the wanted mode. A reader in the other mode goes on and is stopped before
    // its restart, so a changed setting takes effect at the next start.
    if (m_n.reader->isStarted() && m_n.reader->openMode() == mode)
        return;
    // The driver check comes before the stop, so a reader running in the other mode keeps running
    // when the driver is missing.
    if (m_n.reader->driverNeededForMode(mode)) {
        if (m_n.showDriverAlert)
            m_n.showDriverAlert();
        return;
    }
    if (m_n.reader->isStarted())
        m_n.reader->stop(); // running in the other mode
    if (m_n.reader->startInMode(mode))
        return;
    if (defaults.boolForKey(QStringLiteral("disableConsoleOutput")))
        std::fprintf(stderr, "[PVL Logmessage:] couldn't activate remotecontrol\n");
    if (!g_unavailableLogged) {
        g_unavailableLogged = true;
        PVLLog("remote", "infrared remote not available on this system");
    }
}

void PVLRemoteController::stopListening()
{
    if (m_n.reader && m_n.reader->isStarted())
        m_n.reader->stop();
}

void PVLRemoteController::displayPowerNotificationsCallback2()
{
    m_remoteSentDisplayToSleep = true;
}

void PVLRemoteController::buttonEvent(int code, bool pressed)
{
    // The first event after the display went to sleep only wakes it and posts no trigger; clearing
    // the flag lets the next event through.
    if (m_remoteSentDisplayToSleep) {
        m_remoteSentDisplayToSleep = false;
        if (m_n.display)
            m_n.display->wakeDisplay();
        return;
    }
    const int id = triggerIdFor(code, pressed);
    if (id == 0)
        return;
    QVariantMap info;
    info.insert(kPluginName, QString::number(id));
    pvl::DistributedNotificationCenter::shared().post(QStringLiteral("PVLPluginNotification"), QString(), info);
}

void PVLRemoteController::showDriverAlertOnDesktop()
{
    const QString app = QCoreApplication::applicationName();
    const pvl::AlertResponse r = pvl::desktop().runModalAlert(
        {QCoreApplication::translate("PVLRemoteController", "Candelair driver installation necessary"),
         QCoreApplication::translate("PVLRemoteController",
                                     "An additional driver needs to be installed before %1 can reliably access "
                                     "the remote under the OS version installed on your computer.")
             .arg(app),
         {QCoreApplication::translate("PVLRemoteController", "Download"),
          QCoreApplication::translate("PVLRemoteController", "More information"),
          QCoreApplication::translate("PVLRemoteController", "Cancel")}});
    // The index follows the button list above: 0 is the download, 1 the information page, and
    // Cancel opens nothing.
    if (r.buttonIndex == 0)
        pvl::desktop().openURL(QUrl(QString::fromLatin1(kDriverDownloadPage)));
    else if (r.buttonIndex == 1)
        pvl::desktop().openURL(QUrl(QString::fromLatin1(kDriverHomePage)));
}
