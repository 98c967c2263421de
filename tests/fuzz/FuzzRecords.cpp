// Trigger records: what the pasteboard, URLs, HTTP and D-Bus hand to the importer, read
// into a store of the suite's record fixture and rolled back after each input.

#include "FuzzSupport.h"

#include "../presets/RecordTestSupport.h"

#include <QJsonArray>

namespace {

class Env : public RecordTest
{
    PVL_FUZZ_FIXTURE_BODY
public:
    void run(const QByteArray& bytes)
    {
        // A context keeps every object it ever held for its whole life, rolled-back ones
        // too (pointers to them stay valid), so one context over millions of inputs would
        // only grow: every 1024 inputs the target is a fresh store, with its preset saved
        // so that the rollbacks keep it.
        if (m_runs % 1024 == 0)
            freshTarget();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            return;
        QList<QJsonObject> records;
        if (doc.isObject())
            records << doc.object();
        for (const QJsonValue& v : doc.array())
            if (v.isObject())
                records << v.toObject();
        for (const QJsonObject& record : records) {
            PVLJSONImporter importer;
            importer.setShortVersionString(QStringLiteral("4.2"));
            importer.importTrigger(record, target->preset);
        }
        target->context->rollback();
        // Persistent files of the records went to "Files"; the next input starts without.
        QDir(filesFolder()).removeRecursively();
        if (++m_runs % 256 == 0)
            advance(5); // the importer's delayed passes
    }

private:
    void freshTarget()
    {
        const QString path = homePath() + QStringLiteral("/target.sqlite");
        target.reset(); // closed cleanly: SQLite has removed its "-wal" and "-shm" files
        QFile::remove(path);
        target = std::make_unique<RecordStore>(path);
        target->save();
    }

    int m_runs = 0;
};

} // namespace

PVL_FUZZ_INITIALIZE(pvlFuzzEnvironment<Env>())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzEnvironment<Env>().run(pvlFuzzBytes(data, size));
    return 0;
}
