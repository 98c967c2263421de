#pragma once

// The store a test's program opens, written with the program's own classes in the
// program's folders: a master preset, the global pseudo-app and the rows a test adds.

#include "ProgramUnderTest.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/UserDefaults.h"

#include <QStandardPaths>

// rows gets the store, the master preset and the global app; the store is saved after
// it (a failed assertion in rows ends only rows). This process's own settings stay out
// of the program's folders.
inline void pvlWriteProgramStore(const ProgramUnderTest& program,
                                 const std::function<void(pvl::ObjectContext&, Preset*, APP*)>& rows)
{
    program.inProgramFolders([&] {
        pvl::UserDefaults writerDefaults(program.home.path() + "/writer/defaults.plist",
                                         program.home.path() + "/writer/global.plist");
        pvl::UserDefaults::setStandard(&writerDefaults);
        QCoreApplication::setApplicationVersion(QStringLiteral(PVL_VERSION));
        [&] {
            PivolanAppDelegate writer;
            pvl::ObjectContext* store = writer.managedObjectContext();
            ASSERT_NE(store, nullptr);
            Preset* master = PvlRows::addPreset(*store, "Master", 2);
            APP* global = PvlRows::addApp(*store, "PV.G", {master}, "Global");
            rows(*store, master, global);
            writer.saveAction();
        }();
        pvl::UserDefaults::setStandard(nullptr);
    });
}

// What sqlite3 prints for a query on the program's store (read only), or what went wrong.
inline QString pvlQueryProgramStore(const ProgramUnderTest& program, const QString& sql)
{
    const QString store = program.dataHome() + "/Pivolan/" + pvl::PVLStoreLifeCycle::storeFileNameFor(PVL_VERSION, 1);
    QProcess p;
    p.start(QStandardPaths::findExecutable("sqlite3"), {"-readonly", store, sql});
    if (!p.waitForFinished(ProgramUnderTest::kTimeoutMs) || p.exitCode() != 0)
        return "sqlite3 failed: " + QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
