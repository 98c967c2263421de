#pragma once

// What the preset benchmarks share: the program's globals for an import, and a large
// preset file written a record at a time.

#include "app/PivolanAppDelegate.h"
#include "model/Preset.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/sim/SimDesktop.h"
#include "platform/store/ObjectContext.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

// The program's globals for an import: its own home, clock, defaults and desktop.
struct ImportProgram
{
    QTemporaryDir home;
    pvl::VirtualClock clock;
    pvl::SimDesktop desktop;
    std::unique_ptr<pvl::UserDefaults> defaults;
    std::unique_ptr<PivolanAppDelegate> delegate;

    ImportProgram()
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        pvl::setClock(&clock);
        pvl::setDesktop(&desktop);
        defaults = std::make_unique<pvl::UserDefaults>(home.path() + "/defaults.plist", home.path() + "/global.plist");
        pvl::UserDefaults::setStandard(defaults.get());
        delegate = std::make_unique<PivolanAppDelegate>();
        delegate->setBundleVersion(QStringLiteral("4.2"), 1);
        pvl::ObjectContext* c = delegate->managedObjectContext();
        auto* master = c->insert<Preset>();
        master->setName(QStringLiteral("Default"));
        master->setActivated(2);
        delegate->setMasterPreset(master);
        delegate->saveAction();
    }
    ~ImportProgram()
    {
        delegate.reset();
        pvl::UserDefaults::setStandard(nullptr);
        pvl::setDesktop(nullptr);
        pvl::setClock(nullptr);
    }
};

// A preset file of about 200 MB written a record at a time (never held whole, so the
// writing leaves the high-water mark of the process where it was): trigger records of
// about recordBytes each in the global app.
inline QString writeLargePreset(const QString& folder, int recordBytes)
{
    const QString path = QStringLiteral("%1/large-%2.pvlpreset").arg(folder).arg(recordBytes);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        std::abort();
    out.write(
        R"({"PVLPresetName": "Large", "PVLPresetContent": [{"PVLAppBundleIdentifier": "PV.G", "PVLAppName": "Global", "PVLTriggers": [)");
    constexpr qint64 kTarget = 200'000'000;
    for (qint64 i = 0; out.size() < kTarget; ++i) {
        QByteArray record =
            QStringLiteral(R"(%1{"PVLTriggerClass": "PVLTriggerTypeKeyboardShortcut", "PVLTriggerType": 0, )"
                           R"("PVLPredefinedActionType": 7, "PVLShortcutKeyCode": %2, "PVLOrder": %3)")
                .arg(i ? "," : "")
                .arg(i % 100)
                .arg(i)
                .toUtf8();
        const qsizetype notes = recordBytes - record.size() - 24;
        if (notes > 0)
            record += R"(, "PVLGestureNotes": ")" + QByteArray(notes, 'n') + '"';
        out.write(record + '}');
    }
    out.write("]}]}");
    return path;
}

