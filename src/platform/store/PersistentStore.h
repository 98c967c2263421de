#pragma once

#include "platform/store/ManagedObject.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

namespace pvl {

class ObjectModel;
class SqliteDatabase;
struct SaveChanges;

// The SQLite file behind an object context, in WAL mode. One table per entity (one
// column per stored attribute and per to-one relationship kept on that side, plus a
// position column where the inverse is ordered), one join table per many-to-many pair,
// the store's own bookkeeping and the metadata table. Opening adds the tables and
// columns a newer model needs (data in the file is kept). Main thread only.
class PersistentStore
{
public:
    // Opens or creates the file; nullptr and error when it cannot be used. damaged tells
    // whether that is because the file is no sound SQLite database (another kind of
    // file, or one whose pages are corrupt) rather than out of reach.
    static std::unique_ptr<PersistentStore> open(const QString& path, const ObjectModel& model,
                                                 QString* error = nullptr, bool* damaged = nullptr);
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    QString path() const { return m_path; }
    const ObjectModel& model() const { return m_model; }
    // The store's own UUID: the authority of its object URIs.
    QString identifier() const { return m_identifier; }

    // Store metadata: a key-value table. Values are what property lists hold (bool,
    // numbers, text, data, dates, lists and maps). Changes reach the file with the next
    // save of a context on this store (in the same transaction as the objects it writes).
    QVariantMap metadata() const { return m_metadata; }
    QVariant metadataValue(const QString& key) const { return m_metadata.value(key); }
    void setMetadata(const QVariantMap& metadata);
    void setMetadataValue(const QString& key, const QVariant& value);
    bool hasPendingMetadata() const { return m_metadataDirty; }

private:
    friend class ObjectContext;
    friend class ManagedObject;
    struct Statements;
    class Checkpointer;

    PersistentStore(const QString& path, const ObjectModel& model);
    bool initialize(QString* error);
    bool createSchema(QString* error);
    bool readStoreInfo(QString* error);
    bool readMetadata(QString* error);

    // Reads every object, linked, in id order.
    bool loadObjects(std::vector<std::unique_ptr<ManagedObject>>& out, ObjectID* nextID, QString* error);
    // The stored value of a deferred attribute; none when the file cannot be read.
    std::optional<QVariant> readDeferredValue(const ManagedObject* o, int attribute);
    // Writes one save in one transaction.
    bool write(const SaveChanges& changes, ObjectID nextID, QString* error);
    // Runs a statement without results, kept prepared for the next time (the
    // transaction statements of every save).
    bool runKept(const QString& sql, QString* error);
    bool writeObjectRow(ManagedObject* o, bool insert, QString* error);
    bool writeOrderPositions(ManagedObject* owner, int rel, QString* error);
    bool writeJoinChanges(ManagedObject* o, int rel, QString* error);
    bool writeMetadata(QString* error);
    // After a commit: the log goes back into the file once it holds enough pages.
    void committed(int logPages);

    QString m_path;
    const ObjectModel& m_model;
    std::unique_ptr<SqliteDatabase> m_db;
    std::unique_ptr<Statements> m_statements;
    std::unique_ptr<Checkpointer> m_checkpointer;
    QString m_identifier;
    ObjectID m_savedNextID = 1;
    QVariantMap m_metadata;
    bool m_metadataDirty = false;
};

} // namespace pvl
