// Preset import: a preset file (plain JSON, or gzip for the compressed kinds) through the
// real importer into the application delegate's store, the way a downloaded or opened
// preset comes in. All or nothing: an import that is refused leaves the store, the
// "Files" folder and the user defaults file as they were.

#include "FuzzSupport.h"

#include "../presets/PresetTestSupport.h"

#include <QDirIterator>

namespace {

class Env : public PresetTest
{
    PVL_FUZZ_FIXTURE_BODY
public:
    void run(const QByteArray& bytes)
    {
        const bool gzip = bytes.startsWith("\x1f\x8b");
        const QString path = homePath() + (gzip ? "/input.pvlpresetcompressed" : "/input.json");
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                pvlFuzzFinding("cannot write the input file");
            f.write(bytes);
        }
        const QString before = fingerprint();
        RecordingImporter importer;
        importer.setImportConfirmedByUser(true);
        importer.importJSON(path);
        const bool refused = !importer.failureReason().isEmpty();
        advance(4); // the Touch Bar reset after an import
        const QString after = fingerprint();
        if (refused && after != before)
            pvlFuzzFinding("a refused import (" + importer.failureReason() + ") changed the store:\n" + before +
                           "\n----\n" + after);
        // A fresh store after an import that went in, and now and then for the alerts.
        if (after != before || ++m_runs % 200 == 0)
            renew();
    }

    void renew()
    {
        TearDown();
        const QString home = homePath();
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        m_desktop = std::make_unique<pvl::SimDesktop>();
        SetUp();
        pvl::setDesktop(m_desktop.get());
        masterPresetNamed("Default");
        advance(10); // the delegate's delayed start-up passes write the defaults
    }

private:
    // The store's presets with their rows, every trigger row, the "Files" folder and the
    // user defaults file.
    QString fingerprint()
    {
        QStringList parts;
        for (Preset* p : presets())
            parts << PresetRows::dump(p);
        parts.sort();
        QStringList triggers;
        for (Gesture* g : context()->fetch<Gesture>(Gesture::fetchRequest()))
            triggers << g->uniqueIdentifier();
        triggers.sort();
        parts << triggers.join(",");
        QDirIterator it(filesFolder(), QDir::Files, QDirIterator::Subdirectories);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        parts << files.join(",");
        parts << QString::fromUtf8(readFile(defaults->persistentPath()).toBase64());
        return parts.join("\n");
    }

    std::unique_ptr<pvl::SimDesktop> m_desktop;
    int m_runs = 0;
};

} // namespace

PVL_FUZZ_INITIALIZE(pvlFuzzEnvironment<Env>().renew())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzEnvironment<Env>().run(pvlFuzzBytes(data, size));
    return 0;
}
