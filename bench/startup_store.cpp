// Writes the configuration store a start-up measurement opens, in the program's folders
// as HOME, XDG_DATA_HOME and XDG_CONFIG_HOME name them: a master preset, the global
// pseudo-app, 50 apps and the given number of trigger rows over 250 trigger types,
// spread over the apps and the global pseudo-app in turn. With a shell command, the global
// pseudo-app gets a command-K keyboard shortcut (Control+k on X) that runs it as a
// terminal command (the hot-key comparison, hotkey_vs_sxhkd.sh).
//
//   pvl_startup_store <triggers> [<shell command>]

#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = false;
    const int triggers = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 0;
    const QString hotKeyCommand = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!ok || triggers < 0) {
        std::fprintf(stderr, "usage: %s <triggers> [<shell command>]\n", argv[0]);
        return 2;
    }
    QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
    // This program's own settings stay out of the measured program's folders.
    QTemporaryDir writerSettings;
    pvl::UserDefaults defaults(writerSettings.path() + "/defaults.plist", writerSettings.path() + "/global.plist");
    pvl::UserDefaults::setStandard(&defaults);
    int status = 0;
    {
        PivolanAppDelegate writer;
        pvl::ObjectContext* store = writer.managedObjectContext();
        if (!store) {
            std::fprintf(stderr, "no store\n");
            status = 1;
        } else {
            Preset* master = store->insert<Preset>();
            master->setName(QStringLiteral("Master"));
            master->setActivated(2);
            QList<APP*> owners;
            for (int a = 0; a <= 50; ++a) {
                APP* owner = store->insert<APP>();
                owner->setBundleIdentifier(a == 50 ? QStringLiteral("PV.G")
                                                   : QStringLiteral("org.example.app%1").arg(a));
                owner->setName(a == 50 ? QStringLiteral("Global") : QStringLiteral("App %1").arg(a));
                owner->addBelongsToPresetsObject(master);
                owners.append(owner);
            }
            for (int i = 0; i < triggers; ++i) {
                Gesture* g = store->insert<Gesture>();
                g->setGestureType(100 + i % 250);
                g->setIsTouchpad(1);
                g->setAction(1 + i % 200);
                g->setModifierKeys(-1);
                g->setOrder(i);
                g->addGesturesObject(owners[(i / 250) % owners.size()]);
                g->setBelongsToPreset(master);
            }
            if (!hotKeyCommand.isEmpty()) {
                constexpr qint64 kKeyboardShortcutClass = 9;
                constexpr qint64 kVirtualK = 40;
                constexpr qint64 kCommandFlag = 0x100000;
                constexpr qint64 kTerminalCommandAction = 137;
                Gesture* g = store->insert<Gesture>();
                g->setIsTouchpad(kKeyboardShortcutClass);
                g->setKeycode(kVirtualK);
                g->setModifierKeys(kCommandFlag);
                g->setTriggerOnDown(1);
                g->setIsEnabled(true);
                g->setAction(kTerminalCommandAction);
                g->setLaunchPath(hotKeyCommand);
                g->addGesturesObject(owners.last());
                g->setBelongsToPreset(master);
            }
            writer.saveAction();
        }
    }
    pvl::UserDefaults::setStandard(nullptr);
    return status;
}
