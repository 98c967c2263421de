/*
 * Gives store life-cycle tests a directory to work in, objects built for version 3.400 and build
 * 1234, and two recorders of what those do. Log lines reach logged through a sink installed for
 * the length of a test. The restart, terminate, reveal, error and after-save hooks append words to
 * events, so a test can check what happened and in which order. File helpers take paths relative
 * to dir, which SetUp fills. Hooks and sink capture the fixture, so what is built here must not be
 * used after it is gone.
 */
#pragma once

// The shared fixture of the store life-cycle tests.

#include "PvlPrinters.h"
#include "PvlTest.h"

#include "model/PVLDatabaseMigrationAndMaintenance.h"
#include "model/PivolanDataModel.h"
#include "model/lifecycle/PVLConfigurationStore.h"
#include "model/lifecycle/PVLLifecycleLog.h"
#include "model/lifecycle/PVLStoreLifeCycle.h"
#include "platform/core/Paths.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "PvlRunTool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/time.h>

#include <ostream>

using namespace pvl;

namespace lifecycle_test {
const QString kRunning = "pvl_data_store.version_3_400_build_1234";
const QString kPrevious = "pvl_data_store.version_3_300_build_1200";
} // namespace lifecycle_test
using namespace lifecycle_test;

// A temporary home with the application-support directory of a build 1234 (version
// 3.400) and helpers that lay out store files with given contents and ages.
class LifecycleTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        dir = Paths::applicationSupportDirectory();
        QDir().mkpath(dir);
        // Both hooks are static and would carry over from one test to the next, so they are
        // emptied here and again in TearDown.
        PVLDatabaseMigrationAndMaintenance::setIconThumbnailer({});
        PVLDatabaseMigrationAndMaintenance::setPresetFileImporter({});
        // An entry reads tag|message. The sink that was installed before is kept for TearDown,
        // because this one captures the fixture and must not stay behind it.
        previousSink = setLifecycleLogSink([this](const QString& tag, const QString& m) { logged << tag + "|" + m; });
    }
    void TearDown() override
    {
        setLifecycleLogSink(previousSink);
        PVLDatabaseMigrationAndMaintenance::setIconThumbnailer({});
        PVLDatabaseMigrationAndMaintenance::setPresetFileImporter({});
        PvlTest::TearDown();
    }

    // A build other than 1234 still gets a file name made with version 3.400.
    PVLStoreLifeCycle lifeCycle(qint64 build = 1234)
    {
        PVLStoreLifeCycle::Hooks hooks;
        hooks.restartApp = [this] { events << "restart"; };
        hooks.terminate = [this] { events << "terminate"; };
        hooks.revealFolder = [this](const QString& f) { events << "reveal " + f; };
        return PVLStoreLifeCycle(dir, PVLStoreLifeCycle::storeFileNameFor("3.400", build), build, hooks);
    }

    void write(const QString& relative, const QByteArray& content)
    {
        const QString path = dir + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // A failing ASSERT leaves this helper but not the calling test. WriteOnly truncates, so a
        // second write replaces the content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray read(const QString& relative) const
    {
        QFile f(dir + "/" + relative);
        // The marker keeps an absent file apart from an empty one, which reads as an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(dir + "/" + relative); }
    // Sets the modification time to days before the program's clock.
    void age(const QString& relative, double days)
    {
        const double t = clock.now() - days * 86400.0;
        struct timeval tv[2];
        // Access and modification time get the same whole second; 1.5 days, for example, is 129600
        // seconds before the clock.
        tv[0].tv_sec = tv[1].tv_sec = time_t(t);
        tv[0].tv_usec = tv[1].tv_usec = 0;
        ASSERT_EQ(::utimes(QFile::encodeName(dir + "/" + relative).constData(), tv), 0);
    }
    QStringList filesBelow(const QString& relative = {}) const
    {
        QStringList out;
        const QDir root(dir);
        QDirIterator it(dir + "/" + relative, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << root.relativeFilePath(it.next());
        // Directory iteration has no fixed order, so the list is sorted before a test compares it.
        // Paths stay relative to dir even when a subfolder is searched, and empty folders do not
        // show.
        out.sort();
        return out;
    }

    QString dir;
    QStringList logged;
    QStringList events;
    LifecycleLogSink previousSink;

    // Writes a store file as an earlier build would have left it (no repair flags).
    void seedStore(const QString& name, const std::function<void(ObjectContext&)>& fill)
    {
        QDir().mkpath(QFileInfo(dir + "/" + name).path());
        QString error;
        std::unique_ptr<PersistentStore> store =
            PersistentStore::open(dir + "/" + name, PivolanDataModel::model(), &error);
        ASSERT_TRUE(store) << error.toStdString();
        // The context works on a bare pointer to the store, so the store is declared first and
        // thus destroyed last.
        ObjectContext context(PivolanDataModel::model(), store.get(), &error);
        fill(context);
        ASSERT_TRUE(context.save(&error)) << error.toStdString();
    }

    // The configuration store of build 1234 (version 3.400), installed as the current one.
    std::unique_ptr<PVLConfigurationStore> makeStore(const QString& supportDirectory = {})
    {
        PVLConfigurationStore::Hooks hooks;
        hooks.restartApp = [this] { events << "restart"; };
        hooks.terminate = [this] { events << "terminate"; };
        hooks.revealFolder = [this](const QString& f) { events << "reveal " + f; };
        hooks.presentError = [this](const PVLError& e) { events << "error " + e.localizedDescription; };
        hooks.afterSave = [this] { events << "caches"; };
        auto store = std::make_unique<PVLConfigurationStore>(supportDirectory.isEmpty() ? dir : supportDirectory,
                                                             "3.400", 1234, hooks);
        // The caller owns the store while the current one is set as a bare pointer, so a test must
        // hold the result for as long as it is used.
        PVLConfigurationStore::setCurrent(store.get());
        return store;
    }

    // Runs the sqlite3 tool on a store file and gives its output lines.
    static QStringList sqlite(const QString& path, const QString& sql)
    {
        const PvlToolRun run = pvlRunTool("sqlite3", {path, sql});
        // A failed run comes back as one line in angle brackets, so a comparison with expected
        // rows fails and shows why.
        if (!run.ok())
            return {QString::fromStdString("<" + run.describe() + ">")};
        return QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    }
};
