/*
 * Gives record tests two independent stores, so a trigger can be built in one, turned into record
 * text by write() and rebuilt by read() in the other, where nothing of the first store can help it
 * along. SetUp opens both under the test's home folder and attaches a logger there; TearDown
 * undoes this before the base fixture ends. read() leaves its importer in the fixture, so a test
 * can ask afterwards why a record was skipped. The remaining helpers look at what a test left on
 * disk and in the log.
 */
#pragma once

// A configuration store of its own for trigger-record tests, the record writer and reader
// over it, a second empty store to read records into, and the program log of the test.

#include "PvlTest.h"

#include "app/PVLLog.h"
#include "app/PVLLogger.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLFile.h"
#include "model/PivolanDataModel.h"
#include "model/Preset.h"
#include "model/Trait.h"
#include "platform/core/Paths.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"
#include "presets/PVLJSONExporter.h"
#include "presets/PVLJSONImporter.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QUuid>

#include <memory>

// One store file with its context and a preset ("Default", the master preset).
struct RecordStore
{
    // A failed open is reported with the store's own error text. The check is an EXPECT because
    // gtest's ASSERT macros return from the function, which a constructor does not allow.
    explicit RecordStore(const QString& path)
    {
        QString error;
        store = pvl::PersistentStore::open(path, PivolanDataModel::model(), &error);
        EXPECT_TRUE(store) << error.toStdString();
        context = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), store.get());
        preset = context->insert<Preset>();
        preset->setName(QStringLiteral("Default"));
        preset->setActivated(2);
    }
    ~RecordStore()
    {
        // The context was given a plain pointer to the store, so it has to go before the store
        // does.
        context.reset();
        store.reset();
    }
    bool save()
    {
        // A failed save fails the test here with its reason; the result is returned as well, so
        // that a caller can stop on it.
        QString error;
        const bool ok = context->save(&error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }
    QList<Gesture*> gestures() const { return context->fetch<Gesture>(Gesture::fetchRequest()); }
    QList<PVLFile*> files() const { return context->fetch<PVLFile>(PVLFile::fetchRequest()); }

    std::unique_ptr<pvl::PersistentStore> store;
    std::unique_ptr<pvl::ObjectContext> context;
    Preset* preset = nullptr;
};

class RecordTest : public PvlTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the store and log paths below are built from
        // homePath().
        PvlTest::SetUp();
        source = std::make_unique<RecordStore>(homePath() + "/source.sqlite");
        target = std::make_unique<RecordStore>(homePath() + "/target.sqlite");
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
    }
    void TearDown() override
    {
        // The logger is detached before the stores close, and both happen before the base fixture
        // is taken down.
        PVLLogRemoveLogger(logger);
        target.reset();
        source.reset();
        PvlTest::TearDown();
    }

    // The record text of a trigger (empty when it gives none).
    static QByteArray write(const Gesture* g)
    {
        // The result is an ordered object because QJsonObject sorts its keys and would lose the
        // order the format asks for.
        const std::optional<PVLOrderedJsonObject> json = PVLJSONExporter().convertGestureToJSON(g);
        return json ? json->toJson() : QByteArray();
    }
    static QJsonObject parse(const QByteArray& text)
    {
        // Malformed text fails the test but still returns: the document is then null and its
        // object() is empty.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        return doc.object();
    }
    // Reads a record as a new trigger of the store's preset.
    Gesture* read(RecordStore& into, const QByteArray& text)
    {
        // A new importer for each record, so skip reasons and flags seen after the call belong to
        // this record alone.
        importer = std::make_unique<PVLJSONImporter>();
        importer->setShortVersionString(QStringLiteral("4.2"));
        return importer->importTrigger(parse(text), into.preset);
    }

    QString filesFolder() const { return pvl::Paths::applicationSupportDirectory() + "/Files"; }
    QStringList filesOnDisk() const { return QDir(filesFolder()).entryList(QDir::Files); }
    // Every file under the test's home folder (relative paths), store files and logs aside.
    QStringList everyFile() const
    {
        // Hidden files are listed too, so a stray dot file is noticed. Matching ".sqlite" anywhere
        // in the path also leaves out SQLite's side files, such as source.sqlite-wal.
        QStringList out;
        QDirIterator it(homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = QDir(homePath()).relativeFilePath(it.next());
            if (!p.contains(".sqlite") && !p.startsWith("Logs/") && !p.startsWith(".config/"))
                out << p;
        }
        // QDirIterator promises no order; sorting lets tests compare whole lists.
        out.sort();
        return out;
    }
    QString logText() const
    {
        // Flushed first, so that lines still waiting to be written are in the files when they are
        // read.
        PVLLogFlush();
        QString text;
        for (const QFileInfo& f : QDir(homePath() + "/Logs").entryInfoList(QDir::Files)) {
            QFile file(f.filePath());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    static QByteArray png(int width, int height, QColor color = Qt::red)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, so it is filled before it is encoded.
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    std::unique_ptr<RecordStore> source;
    std::unique_ptr<RecordStore> target;
    std::unique_ptr<PVLJSONImporter> importer;
    std::shared_ptr<PVLLogger> logger;
};
