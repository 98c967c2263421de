/*
 * Keeps an object graph in an SQLite file, with a table per entity and a join table per
 * many-to-many pair. The constructor derives the table layouts and SQL text from the model; open
 * then creates or widens the tables, loadObjects builds the linked objects, and write saves a set
 * of changes in one transaction. Updates are compared with an object's snapshot, so unchanged rows
 * and links are not written. Frequently used statements are shared through a cache, so one use
 * must be over before the same SQL is fetched again. Commits land in the write-ahead log, which a
 * second thread copies back.
 */
#include "platform/store/PersistentStore.h"

#include "platform/plist/PropertyList.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/SqliteDatabase.h"

#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace pvl {

namespace {

const QString kInfoTable = QStringLiteral("pvl_store_info");
const QString kMetadataTable = QStringLiteral("pvl_metadata");

// Names cannot be bound as parameters, so they go into the SQL text quoted, with inner quotes
// doubled: a"b becomes "a""b". Quoting also lets an SQL keyword serve as an entity or attribute
// name.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + QString(identifier).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// The declared type sets a column's affinity, that is, how SQLite converts what is stored. The
// empty result for Number makes createSchema leave the type out, so a real 3.0 stays a real and is
// not turned into the integer 3.
QString sqlType(AttributeType type)
{
    switch (type) {
    case AttributeType::Integer:
    case AttributeType::Boolean:
    case AttributeType::Date:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
        return QStringLiteral("REAL");
    case AttributeType::String:
        return QStringLiteral("TEXT");
    case AttributeType::Data:
        return QStringLiteral("BLOB");
    case AttributeType::Number:
        return QString(); // no affinity: integers and reals are kept as given
    }
    return QString();
}

QVariant readAttribute(const SqliteStatement& s, int column, AttributeType type)
{
    const int t = s.columnType(column);
    if (t == SQLITE_NULL)
        return QVariant();
    switch (type) {
    case AttributeType::Integer:
        return t == SQLITE_FLOAT ? QVariant(qint64(s.columnDouble(column))) : QVariant(s.columnInt(column));
    case AttributeType::Boolean:
        return QVariant(t == SQLITE_FLOAT ? s.columnDouble(column) != 0.0 : s.columnInt(column) != 0);
    case AttributeType::Double:
        return QVariant(s.columnDouble(column));
    case AttributeType::Number:
        if (t == SQLITE_INTEGER)
            return QVariant(s.columnInt(column));
        return QVariant(s.columnDouble(column));
    case AttributeType::String:
        return QVariant(s.columnText(column));
    case AttributeType::Data:
        return QVariant(s.columnBlob(column));
    // Dates are kept as milliseconds since the epoch and come back in UTC whatever zone they had
    // when saved: 1000 reads as one second past midnight on 1 January 1970.
    case AttributeType::Date:
        return QVariant(QDateTime::fromMSecsSinceEpoch(s.columnInt(column), QTimeZone::utc()));
    }
    return QVariant();
}

// The counterpart of readAttribute: what is bound here must read back as the same value, so a
// change to one storage form has to be made in both. An invalid value becomes NULL for every
// attribute type.
void bindAttribute(SqliteStatement& s, int index, AttributeType type, const QVariant& value)
{
    if (!value.isValid()) {
        s.bindNull(index);
        return;
    }
    switch (type) {
    case AttributeType::Integer:
        s.bindInt(index, value.toLongLong());
        return;
    case AttributeType::Boolean:
        s.bindInt(index, value.toBool() ? 1 : 0);
        return;
    case AttributeType::Double:
        s.bindDouble(index, value.toDouble());
        return;
    // The QVariant's own type decides the storage class. A double 3.0 is bound as a real and reads
    // back as a double, while an int 3 is bound as an integer.
    case AttributeType::Number:
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            s.bindDouble(index, value.toDouble());
        else
            s.bindInt(index, value.toLongLong());
        return;
    case AttributeType::String:
        s.bindText(index, value.toString());
        return;
    case AttributeType::Data:
        s.bindBlob(index, value.toByteArray());
        return;
    case AttributeType::Date:
        s.bindInt(index, value.toDateTime().toMSecsSinceEpoch());
        return;
    }
}

bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || (a.typeId() == b.typeId() && a == b);
}

// The order in which unordered to-many lists are held. writeJoinChanges passes it to
// std::set_difference, which gives correct results only when both lists are sorted by it.
bool idLess(const ManagedObject* a, const ManagedObject* b)
{
    return a->objectID() < b->objectID();
}

// One column of an entity's table.
struct Column
{
    enum Kind
    {
        Attribute,
        ToOne,
        Position
    } kind;
    // For a Position column this is the to-one relationship it belongs to, the same index as in
    // the ToOne column just before it.
    int index; // attribute or relationship index
    QString name;
    // Empty for a Number attribute, whose column is declared without a type.
    QString type;
};

// The statements of one many-to-many relationship's join table.
struct JoinLayout
{
    int table = -1; // the join table's number, the same on both sides of the pair
    QString deleteRowSql;
    QString upsertRowSql;
    QString deleteMemberSql; // every row of one object of this side
};

struct TableLayout
{
    QString table;
    // The order here is the order of the parameters in insertSql and updateSql and of the columns
    // selected by loadObjects; the three must stay in step.
    std::vector<Column> columns;
    QString insertSql;
    // Empty when the entity has no stored columns besides its id; writeObjectRow then has nothing
    // to update.
    QString updateSql;
    QString deleteSql;
    std::vector<JoinLayout> joins; // by relationship index; table -1 where none
};

// One row of a join table, as a save writes or deletes it.
struct JoinRow
{
    int table;
    ObjectID a;
    ObjectID b;
    bool operator==(const JoinRow& o) const { return table == o.table && a == o.a && b == o.b; }
};

struct JoinRowHash
{
    size_t operator()(const JoinRow& r) const { return size_t(qHashMulti(0, r.table, r.a, r.b)); }
};

// The to-many side of relationship rel of entity e is kept as positions in the member
// rows (an ordered to-many whose inverse is a column).
bool hasPositionColumn(const RelationshipDescription& toOne)
{
    return toOne.storedAsColumn && toOne.destination->relationship(toOne.inverseIndex).isOrdered();
}

} // namespace

struct PersistentStore::Statements
{
    std::vector<TableLayout> layouts; // by entity ordinal
    // Keyed by the SQL text, so two callers that build the same text share one statement. The
    // destructor must release these before the connection closes.
    QHash<QString, std::shared_ptr<SqliteStatement>> cache;
    // Both sides of a many-to-many pair report the same change of a join row: within one
    // save each row is written (or deleted) once.
    std::unordered_set<JoinRow, JoinRowHash> joinRowsWritten;
    std::unordered_set<JoinRow, JoinRowHash> joinRowsDeleted;

    // Empties both sets before and after a save. Clearing a hash set zeroes its whole
    // bucket array, which the first save of a large store (every join row) grows to the
    // store's size: the sets are given up instead where that array is large, so that a
    // save of one edit does not pay for the store's size.
    void forgetJoinRows()
    {
        for (auto* rows : {&joinRowsWritten, &joinRowsDeleted}) {
            if (rows->bucket_count() > kKeptJoinBuckets)
                std::unordered_set<JoinRow, JoinRowHash>().swap(*rows);
            else if (!rows->empty())
                rows->clear();
        }
    }
    static constexpr size_t kKeptJoinBuckets = 1024;

    // Returns a statement that the cache owns, reset and ready for binding, or null with error set
    // when it cannot be prepared. Because the reset happens on every fetch, asking for the same
    // SQL while still stepping through its rows would restart the earlier use.
    SqliteStatement* get(SqliteDatabase& db, const QString& sql, QString* error)
    {
        auto it = cache.find(sql);
        if (it == cache.end()) {
            std::shared_ptr<SqliteStatement> s = db.prepare(sql, error);
            if (!s)
                return nullptr;
            it = cache.insert(sql, std::move(s));
        }
        it.value()->reset();
        return it.value().get();
    }
};

// Copies the write-ahead log back into the database file on a thread of its own, through
// a connection of its own: a save only appends to the log and never waits for that copy
// or for the flushes to disk that go with it. The thread starts with the first request;
// where its connection cannot be opened, the store's own connection does the copy.
class PersistentStore::Checkpointer
{
public:
    // As often as SQLite's automatic checkpoint would run: when the log holds this many
    // pages.
    static constexpr int kLogPages = 1000;

    explicit Checkpointer(QString path) : m_path(std::move(path)) { }
    ~Checkpointer()
    {
        {
            // The flag is set under the mutex so that the thread cannot miss it between testing
            // its condition and going to sleep. The join below then waits for a copy in progress
            // to finish.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // False when no thread can do it (its connection did not open).
    bool request()
    {
        if (!m_thread.joinable()) {
            // One failed attempt is final for this store: the connection is not tried again, the
            // warning appears once, and the caller copies the log itself from then on.
            if (m_failed)
                return false;
            auto db = std::make_unique<SqliteDatabase>();
            QString error;
            if (!db->open(m_path, &error) || !db->exec(QStringLiteral("PRAGMA synchronous=NORMAL"), &error)) {
                qWarning("The store's log is copied back into %s while saving: %s", qPrintable(m_path),
                         qPrintable(error));
                m_failed = true;
                return false;
            }
            // Set before the thread exists, so no lock is needed, and run finds the request at its
            // first test without being woken.
            m_requested = true;
            // The connection moves into the thread's function and so lives until the thread has
            // ended; it is not used by the thread that saves.
            m_thread = std::thread([this, db = std::move(db)] { run(*db); });
            return true;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Requests made while one is still waiting are merged, as a single copy takes in
            // everything the log holds by then.
            if (m_requested)
                return true;
            m_requested = true;
        }
        m_wake.notify_one();
        return true;
    }

private:
    void run(SqliteDatabase& db)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_requested || m_stop; });
            // Tested before the request, so a stop wins over a copy that was asked for but not
            // started.
            if (m_stop)
                return; // closing the store's connection copies what is left
            m_requested = false;
            // The mutex is released during the copy; otherwise request, and with it the save that
            // called it, would wait for the disk. A request that arrives meanwhile sets
            // m_requested again, and the next wait returns at once.
            lock.unlock();
            // Busy: another copy runs (another program's); the next request tries again.
            const int rc = db.checkpoint();
            if (rc != SQLITE_OK && rc != SQLITE_BUSY)
                qWarning("The store's log could not be copied back into %s: %s", qPrintable(m_path),
                         qPrintable(db.errorMessage()));
            lock.lock();
        }
    }

    const QString m_path;
    std::thread m_thread;
    bool m_failed = false; // main thread only
    // Guards m_requested and m_stop, which both threads use once the copying thread runs.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stop = false;
};

// Builds the layouts and SQL from the model alone, without touching the file. Layouts are appended
// in the order of entities() and later looked up by ordinal, so the two orders must agree.
PersistentStore::PersistentStore(const QString& path, const ObjectModel& model)
    : m_path(path),
      m_model(model),
      m_db(std::make_unique<SqliteDatabase>()),
      m_statements(std::make_unique<Statements>())
{
    QHash<QString, int> joinTables;
    for (const auto& e : model.entities()) {
        TableLayout layout;
        layout.table = e->name();
        // The column keeps the attribute's index in the entity, not its place among the stored
        // ones: when the second of three attributes is transient, the two columns carry the
        // indexes 0 and 2.
        for (size_t i = 0; i < e->attributes().size(); ++i) {
            const AttributeDescription& a = e->attributes()[i];
            if (!a.transient)
                layout.columns.push_back({Column::Attribute, int(i), a.name, sqlType(a.type)});
        }
        for (size_t r = 0; r < e->relationships().size(); ++r) {
            const RelationshipDescription& d = e->relationships()[r];
            if (!d.storedAsColumn)
                continue;
            layout.columns.push_back({Column::ToOne, int(r), d.name, QStringLiteral("INTEGER")});
            // The position must directly follow its to-one column, since loadObjects attaches it
            // to the link it has just read.
            if (hasPositionColumn(d))
                layout.columns.push_back(
                    {Column::Position, int(r), d.name + QStringLiteral("_pos"), QStringLiteral("INTEGER")});
        }
        // The id is the first parameter of the insert but the last of the update. With the columns
        // name and age, the insert binds id, name, age as 1, 2, 3, and the update binds name, age,
        // id. writeObjectRow follows the same numbering.
        QStringList names{QStringLiteral("id")};
        QStringList marks{QStringLiteral("?")};
        QStringList assignments;
        for (const Column& c : layout.columns) {
            names << quoted(c.name);
            marks << QStringLiteral("?");
            assignments << quoted(c.name) + QStringLiteral("=?");
        }
        const QString table = quoted(layout.table);
        // The texts are passed in a single arg call, which replaces the markers in one pass. With
        // chained calls, a percent sign and digit inside a table or column name would be taken for
        // a marker.
        layout.insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        if (!assignments.isEmpty())
            layout.updateSql =
                QStringLiteral("UPDATE %1 SET %2 WHERE id=?").arg(table, assignments.join(QLatin1Char(',')));
        layout.deleteSql = QStringLiteral("DELETE FROM %1 WHERE id=?").arg(table);
        for (const RelationshipDescription& d : e->relationships()) {
            JoinLayout join;
            if (!d.joinTable.isEmpty()) {
                // A join table gets the next free number when first seen, 0 and then 1, and the
                // other end of the pair finds the same number by name. Join rows reported from
                // either end thus compare equal.
                join.table = int(joinTables.size());
                if (const auto it = joinTables.constFind(d.joinTable); it != joinTables.constEnd())
                    join.table = it.value();
                else
                    joinTables.insert(d.joinTable, join.table);
                const QString joinTable = quoted(d.joinTable);
                join.deleteRowSql = QStringLiteral("DELETE FROM %1 WHERE a=? AND b=?").arg(joinTable);
                join.upsertRowSql =
                    QStringLiteral("INSERT OR REPLACE INTO %1 (a, b, a_pos, b_pos) VALUES (?, ?, ?, ?)").arg(joinTable);
                join.deleteMemberSql = QStringLiteral("DELETE FROM %1 WHERE %2=?")
                                           .arg(joinTable, d.joinLeftSide ? QStringLiteral("a") : QStringLiteral("b"));
            }
            // An entry is added for relationships without a join table as well, so that joins can
            // be indexed by relationship number.
            layout.joins.push_back(std::move(join));
        }
        m_statements->layouts.push_back(std::move(layout));
    }
}

PersistentStore::~PersistentStore()
{
    m_checkpointer.reset(); // its connection closes first: the store's own is the last
    m_statements.reset(); // statements before the connection
    m_db.reset();
}

// Returns null on failure, with the half-opened store closed by its destructor. The damaged result
// is set only for the codes that call the file malformed or not a database, so a caller can tell
// these from, say, a locked file.
std::unique_ptr<PersistentStore> PersistentStore::open(const QString& path, const ObjectModel& model, QString* error,
                                                       bool* damaged)
{
    std::unique_ptr<PersistentStore> store(new PersistentStore(path, model));
    if (damaged)
        *damaged = false;
    if (!store->initialize(error)) {
        if (damaged) {
            const int code = store->m_db->errorCode();
            *damaged = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
        }
        return nullptr;
    }
    return store;
}

// The order matters: WAL mode is settled outside a transaction, as SQLite cannot switch into it
// within one, and the schema and store info are then prepared in a single transaction, so a
// failure there leaves no half-made schema.
bool PersistentStore::initialize(QString* error)
{
    if (!m_db->open(m_path, error))
        return false;
    auto fail = [&](const QString& what, const QString& detail) {
        if (error)
            *error = QStringLiteral("%1 (%2): %3").arg(what, m_path, detail);
        return false;
    };
    QString detail;
    // Write-ahead log: readers never block the writer and a crash leaves the file whole.
    auto mode = m_db->prepare(QStringLiteral("PRAGMA journal_mode=WAL"), &detail);
    if (!mode || mode->step() != SQLITE_ROW)
        return fail(QStringLiteral("not a usable store file"), detail.isEmpty() ? m_db->errorMessage() : detail);
    // SQLite reports no error when it cannot switch modes; it answers with the mode still in
    // force, so the answer itself has to be compared.
    if (mode->columnText(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("cannot switch to WAL mode"), mode->columnText(0));
    // The statement still stands on its row, and an unfinished one could hold a lock into the
    // steps below.
    mode.reset();
    // In WAL mode this setting spares a commit the wait for the disk: a power failure may undo the
    // last commits but does not damage the file. The setting belongs to a connection, which is why
    // Checkpointer makes it for its own as well.
    if (!m_db->exec(QStringLiteral("PRAGMA synchronous=NORMAL"), &detail))
        return fail(QStringLiteral("cannot set up the store"), detail);
    m_checkpointer = std::make_unique<Checkpointer>(m_path);
    m_db->setCommitHook([this](int logPages) { committed(logPages); });
    // Takes the write lock at once, so another program opening the same file cannot alter the
    // schema between the checks and the changes made here.
    if (!m_db->exec(QStringLiteral("BEGIN IMMEDIATE"), &detail))
        return fail(QStringLiteral("cannot open the store"), detail);
    if (!createSchema(&detail) || !readStoreInfo(&detail)) {
        m_db->exec(QStringLiteral("ROLLBACK"), nullptr);
        return fail(QStringLiteral("cannot prepare the store"), detail);
    }
    if (!m_db->exec(QStringLiteral("COMMIT"), &detail))
        return fail(QStringLiteral("cannot prepare the store"), detail);
    if (!readMetadata(&detail))
        return fail(QStringLiteral("cannot read the store metadata"), detail);
    return true;
}

// Runs at every open and so must leave an up-to-date file as it is. It only adds tables and
// columns; a column the model no longer has stays in the file with its values. The caller holds
// the transaction.
bool PersistentStore::createSchema(QString* error)
{
    if (!m_db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY, value)").arg(kInfoTable),
                    error) ||
        !m_db->exec(
            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT PRIMARY KEY, value BLOB)").arg(kMetadataTable),
            error))
        return false;
    for (const TableLayout& layout : m_statements->layouts) {
        const QString table = quoted(layout.table);
        QStringList definitions{QStringLiteral("id INTEGER PRIMARY KEY")};
        // The same rule as for added columns below: a Number column is declared by its name alone.
        for (const Column& c : layout.columns)
            definitions << (c.type.isEmpty() ? quoted(c.name) : quoted(c.name) + QLatin1Char(' ') + c.type);
        if (!m_db->exec(
                QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(table, definitions.join(QStringLiteral(", "))),
                error))
            return false;
        // A table made by an older model gets the columns it lacks (their values nil).
        auto info = m_db->prepare(QStringLiteral("PRAGMA table_info(%1)").arg(table), error);
        if (!info)
            return false;
        QSet<QString> existing;
        while (info->step() == SQLITE_ROW)
            existing.insert(info->columnText(1));
        info.reset();
        for (const Column& c : layout.columns) {
            if (existing.contains(c.name))
                continue;
            const QString definition = c.type.isEmpty() ? quoted(c.name) : quoted(c.name) + QLatin1Char(' ') + c.type;
            if (!m_db->exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition), error))
                return false;
        }
    }
    // Both ends of a pair name the same join table; the set has each created once.
    QSet<QString> joins;
    for (const auto& e : m_model.entities())
        for (const RelationshipDescription& d : e->relationships())
            if (!d.joinTable.isEmpty())
                joins.insert(d.joinTable);
    for (const QString& join : std::as_const(joins)) {
        const QString table = quoted(join);
        // The primary key already serves lookups by a. The index on b serves deletions from the
        // right side, which would otherwise scan the whole table.
        if (!m_db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (a INTEGER NOT NULL, b INTEGER NOT NULL, "
                                       "a_pos INTEGER, b_pos INTEGER, PRIMARY KEY (a, b))")
                            .arg(table),
                        error) ||
            !m_db->exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (b)")
                            .arg(quoted(join + QStringLiteral("_b")), table),
                        error))
            return false;
    }
    return true;
}

// Reads the store's identifier and the saved id counter. A file without an identifier gets a new
// one, written within the transaction that initialize opened, so it is kept only if the whole
// preparation commits.
bool PersistentStore::readStoreInfo(QString* error)
{
    auto s = m_db->prepare(QStringLiteral("SELECT key, value FROM %1").arg(kInfoTable), error);
    if (!s)
        return false;
    while (s->step() == SQLITE_ROW) {
        const QString key = s->columnText(0);
        if (key == QLatin1String("uuid"))
            m_identifier = s->columnText(1);
        else if (key == QLatin1String("nextObjectID"))
            m_savedNextID = qMax<ObjectID>(1, s->columnInt(1));
    }
    s.reset();
    if (!m_identifier.isEmpty())
        return true;
    m_identifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    auto insert = m_db->prepare(
        QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES ('uuid', ?)").arg(kInfoTable), error);
    if (!insert)
        return false;
    insert->bindText(1, m_identifier);
    if (insert->step() != SQLITE_DONE) {
        if (error)
            *error = m_db->errorMessage();
        return false;
    }
    return true;
}

// An entry that does not parse as a property list is left out of the map and does not make the
// open fail.
bool PersistentStore::readMetadata(QString* error)
{
    auto s = m_db->prepare(QStringLiteral("SELECT key, value FROM %1").arg(kMetadataTable), error);
    if (!s)
        return false;
    m_metadata.clear();
    while (s->step() == SQLITE_ROW) {
        bool ok = false;
        const QVariant value = PropertyList::parse(s->columnBlob(1), &ok);
        if (ok)
            m_metadata.insert(s->columnText(0), value);
    }
    return true;
}

// Changes only the copy in memory; the table is written by the next call of write. Setting an
// equal map leaves the dirty flag alone, so it causes no rewrite.
void PersistentStore::setMetadata(const QVariantMap& metadata)
{
    if (metadata == m_metadata)
        return;
    m_metadata = metadata;
    m_metadataDirty = true;
}

// An invalid value removes the key. Going through setMetadata means that setting what is already
// there does not mark the metadata as changed.
void PersistentStore::setMetadataValue(const QString& key, const QVariant& value)
{
    QVariantMap m = m_metadata;
    if (value.isValid())
        m.insert(key, value);
    else
        m.remove(key);
    setMetadata(m);
}

// Works in passes, because a row may refer to an object whose table is read later. First all
// objects are created and their to-one references noted as Links; then the Links are resolved
// through an id map, the join tables are read, and the to-many lists are filled from the sorted
// Members.
bool PersistentStore::loadObjects(std::vector<std::unique_ptr<ManagedObject>>& out, ObjectID* nextID, QString* error)
{
    struct Link
    {
        ManagedObject* object;
        int rel;
        ObjectID target;
        qint64 position; // in the inverse ordered list; max when none
    };
    struct Member
    {
        ManagedObject* owner;
        int rel;
        qint64 key; // position (ordered) or member id (unordered)
        ManagedObject* member;
    };
    // The largest key sorts behind every real position, so members without a stored position come
    // last in an ordered list.
    constexpr qint64 kNoPosition = std::numeric_limits<qint64>::max();
    std::vector<Link> links;
    // The next id is the larger of the saved counter and the highest id found plus one: with a
    // saved 10 and a highest row of 14 it is 15. A counter that lags behind the rows thus cannot
    // lead to an id being used twice.
    ObjectID maxID = 0;

    for (const auto& e : m_model.entities()) {
        const TableLayout& layout = m_statements->layouts[size_t(e->ordinal())];
        QStringList names{QStringLiteral("id")};
        for (const Column& c : layout.columns)
            names << quoted(c.name);
        auto s = m_db->prepare(
            QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), quoted(layout.table)), error);
        if (!s)
            return false;
        int rc;
        while ((rc = s->step()) == SQLITE_ROW) {
            std::unique_ptr<ManagedObject> o(e->createObject());
            const ObjectID id = s->columnInt(0);
            o->initialize(e.get(), nullptr, id);
            maxID = qMax(maxID, id);
            for (size_t i = 0; i < layout.columns.size(); ++i) {
                const Column& c = layout.columns[i];
                // Column 0 of the query is the id, so the layout's columns start at 1.
                const int column = int(i) + 1;
                switch (c.kind) {
                case Column::Attribute: {
                    const AttributeDescription& a = e->attribute(c.index);
                    // Text takes two bytes a character in memory.
                    const int kind = s->columnType(column);
                    const qint64 inMemory = kind == SQLITE_TEXT ? 2 * s->columnBytes(column)
                        : kind == SQLITE_BLOB                   ? s->columnBytes(column)
                                                                : 0;
                    // A value that may be deferred is not copied out of the row. The marker takes
                    // its place, and readDeferredValue fetches the value by object id later.
                    if (ManagedObject::mayDefer(a, inMemory)) {
                        o->m_values.set(size_t(c.index), ManagedObject::deferredMarker());
                        o->m_mayHaveDeferred = true;
                    } else {
                        o->m_values.set(size_t(c.index), readAttribute(*s, column, a.type));
                    }
                    break;
                }
                case Column::ToOne:
                    if (s->columnType(column) != SQLITE_NULL)
                        links.push_back({o.get(), c.index, s->columnInt(column), kNoPosition});
                    break;
                case Column::Position:
                    // A position counts only if this same row has just added a link for the same
                    // relationship. A NULL reference adds none, and its position must not go to
                    // the link of an earlier object.
                    if (!links.empty() && links.back().object == o.get() && links.back().rel == c.index &&
                        s->columnType(column) != SQLITE_NULL)
                        links.back().position = s->columnInt(column);
                    break;
                }
            }
            o->m_values.compact();
            out.push_back(std::move(o));
        }
        if (rc != SQLITE_DONE) {
            if (error)
                *error = m_db->errorMessage();
            return false;
        }
    }
    // The rows came table by table; this puts the objects of all entities into one order by id.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->objectID() < b->objectID(); });
    std::unordered_map<ObjectID, ManagedObject*> byID;
    byID.reserve(out.size());
    for (const auto& o : out)
        byID.emplace(o->objectID(), o.get());
    // Gives null for an unknown id and also for an object of the wrong kind, so a reference into
    // another entity's rows is handled like a dangling one. Objects of a subentity are accepted.
    auto find = [&](ObjectID id, const EntityDescription* kind) -> ManagedObject* {
        auto it = byID.find(id);
        return it != byID.end() && it->second->entity().isKindOf(kind) ? it->second : nullptr;
    };

    std::vector<Member> members;
    for (const Link& l : links) {
        const RelationshipDescription& d = l.object->entity().relationship(l.rel);
        ManagedObject* target = find(l.target, d.destination);
        if (!target)
            continue; // a dangling reference reads as nil
        // The inverse is taken from the target's own entity, which may be a subentity of the
        // declared destination.
        const RelationshipDescription& inverse = target->entity().relationship(d.inverseIndex);
        // A to-many inverse is not filled here: its members arrive in row order and have to be
        // sorted first. An ordered list sorts by the stored position, an unordered one by member
        // id.
        if (inverse.isToMany()) {
            members.push_back(
                {target, d.inverseIndex, inverse.isOrdered() ? l.position : l.object->objectID(), l.object});
        } else {
            // The first link wins. Skipping the rest also leaves this object's own side nil, so
            // the two ends never disagree.
            if (target->m_relations[size_t(d.inverseIndex)].one())
                continue; // a second claim on a one-to-one partner is dropped
            target->m_relations[size_t(d.inverseIndex)].setOne(l.object);
        }
        l.object->m_relations[size_t(l.rel)].setOne(target);
    }

    QSet<QString> joinsRead;
    for (const auto& e : m_model.entities()) {
        for (size_t r = 0; r < e->relationships().size(); ++r) {
            const RelationshipDescription& left = e->relationships()[r];
            // The left end alone reads the table, as one row supplies both directions. The set
            // keeps a table that several entities list from being read again, which would append
            // its members twice.
            if (!left.joinLeftSide || joinsRead.contains(left.joinTable))
                continue;
            joinsRead.insert(left.joinTable);
            const RelationshipDescription& right = left.destination->relationship(left.inverseIndex);
            auto s =
                m_db->prepare(QStringLiteral("SELECT a, b, a_pos, b_pos FROM %1").arg(quoted(left.joinTable)), error);
            if (!s)
                return false;
            while (s->step() == SQLITE_ROW) {
                ManagedObject* a = find(s->columnInt(0), e.get());
                ManagedObject* b = find(s->columnInt(1), left.destination);
                if (!a || !b)
                    continue;
                const qint64 aPos = s->columnType(2) == SQLITE_NULL ? kNoPosition : s->columnInt(2);
                const qint64 bPos = s->columnType(3) == SQLITE_NULL ? kNoPosition : s->columnInt(3);
                // Each row gives two members, one for either end, each with the key that its own
                // list sorts by.
                members.push_back({a, int(r), left.isOrdered() ? aPos : b->objectID(), b});
                members.push_back({b, left.inverseIndex, right.isOrdered() ? bPos : a->objectID(), a});
            }
        }
    }
    // Groups the members by owner and relationship and puts each list in its order. Positions 1,
    // none and 0 for the ids 7, 5 and 9 give 9, 7, 5; equal keys fall back to the member id, so
    // the result does not depend on row order.
    std::sort(members.begin(), members.end(), [](const Member& x, const Member& y) {
        if (x.owner != y.owner)
            return x.owner->objectID() < y.owner->objectID();
        if (x.rel != y.rel)
            return x.rel < y.rel;
        if (x.key != y.key)
            return x.key < y.key;
        return x.member->objectID() < y.member->objectID();
    });
    // Appending in sorted order leaves unordered lists sorted by id, which writeJoinChanges relies
    // on.
    for (const Member& m : members)
        m.owner->m_relations[size_t(m.rel)].manyToChange().append(m.member);

    *nextID = qMax(m_savedNextID, maxID + 1);
    return true;
}

// An empty optional means that the read failed, while an optional holding an invalid QVariant
// means that the row holds NULL; callers must keep the two apart.
std::optional<QVariant> PersistentStore::readDeferredValue(const ManagedObject* o, int attribute)
{
    const TableLayout& layout = m_statements->layouts[size_t(o->entity().ordinal())];
    const AttributeDescription& a = o->entity().attribute(attribute);
    QString error;
    SqliteStatement* s = m_statements->get(
        *m_db, QStringLiteral("SELECT %1 FROM %2 WHERE id=?").arg(quoted(a.name), quoted(layout.table)), &error);
    if (!s) {
        qWarning("The store could not read %s of object %lld: %s", qPrintable(a.name), o->objectID(),
                 qPrintable(error));
        return std::nullopt;
    }
    s->bindInt(1, o->objectID());
    const int rc = s->step();
    if (rc != SQLITE_ROW) {
        qWarning("The store could not read %s of object %lld: %s", qPrintable(a.name), o->objectID(),
                 qPrintable(rc == SQLITE_DONE ? QStringLiteral("no row") : m_db->errorMessage()));
        s->reset();
        return std::nullopt;
    }
    // Taken before the reset, because column contents are valid only while the statement stands on
    // its row. The reset then ends the read, which would otherwise stay open in the cached
    // statement.
    QVariant value = readAttribute(*s, 0, a.type);
    s->reset();
    return value;
}

// Inserts the object's row or updates it whole. An update is skipped when nothing stored in the
// row differs from the snapshot; an object without a snapshot is written in any case.
bool PersistentStore::writeObjectRow(ManagedObject* o, bool insert, QString* error)
{
    const TableLayout& layout = m_statements->layouts[size_t(o->entity().ordinal())];
    if (!insert) {
        if (layout.updateSql.isEmpty())
            return true;
        // Only a row whose stored values changed is written.
        const ManagedObject::Snapshot* before = o->m_snapshot.get();
        bool changed = !before;
        // Position columns are not compared: a move within the owner's list changes no value of
        // the member itself and is written by writeOrderPositions.
        for (size_t i = 0; before && !changed && i < layout.columns.size(); ++i) {
            const Column& c = layout.columns[i];
            if (c.kind == Column::Attribute)
                changed = !sameValue(o->m_values.at(size_t(c.index)), before->values.at(size_t(c.index)));
            else if (c.kind == Column::ToOne)
                changed = o->m_relations[size_t(c.index)].one() != before->relations[size_t(c.index)].one();
        }
        if (!changed)
            return true;
    }
    SqliteStatement* s = m_statements->get(*m_db, insert ? layout.insertSql : layout.updateSql, error);
    if (!s)
        return false;
    // The first parameter is the id for an insert but the first column for an update, whose id is
    // bound after the loop.
    int p = 1;
    if (insert)
        s->bindInt(p++, o->objectID());
    for (const Column& c : layout.columns) {
        ManagedObject* target = c.kind == Column::Attribute ? nullptr : o->m_relations[size_t(c.index)].one();
        // A reference to an object that is no longer live is stored as NULL, so no row is left
        // pointing at a deleted one.
        if (target && !target->m_live)
            target = nullptr;
        switch (c.kind) {
        case Column::Attribute:
            // A deferred value is written as it was read: the row is written whole.
            bindAttribute(*s, p, o->entity().attribute(c.index).type, o->attributeValue(c.index));
            break;
        // The schema declares no foreign keys, so the target's row may be inserted later in the
        // same save.
        case Column::ToOne:
            if (target)
                s->bindInt(p, target->objectID());
            else
                s->bindNull(p);
            break;
        case Column::Position: {
            const int inverse = o->entity().relationship(c.index).inverseIndex;
            // The position is the object's index in the owner's current list, so it is right even
            // when the owner was reordered in the same save. Without an owner, or when the list
            // does not hold the object, it becomes NULL.
            const qsizetype position = target ? target->m_relations[size_t(inverse)].many().indexOf(o) : -1;
            if (position >= 0)
                s->bindInt(p, position);
            else
                s->bindNull(p);
            break;
        }
        }
        ++p;
    }
    if (!insert)
        s->bindInt(p, o->objectID());
    if (s->step() != SQLITE_DONE) {
        if (error)
            *error = m_db->errorMessage();
        return false;
    }
    return true;
}

// Writes the positions of an ordered to-many into its members' rows, touching just those whose
// index changed. From A, B, C to A, C, B, the row of A is skipped while C gets 1 and B gets 2. A
// removed member is not handled here; writing its own row clears its position.
bool PersistentStore::writeOrderPositions(ManagedObject* owner, int rel, QString* error)
{
    const QList<ManagedObject*>& now = owner->m_relations[size_t(rel)].many();
    const QList<ManagedObject*>* before = owner->m_snapshot ? &owner->m_snapshot->relations[size_t(rel)].many() : nullptr;
    if (before && *before == now)
        return true;
    const int inverse = owner->entity().relationship(rel).inverseIndex;
    for (qsizetype i = 0; i < now.size(); ++i) {
        ManagedObject* member = now[i];
        if (before && before->indexOf(member) == i)
            continue;
        // Looked up for each member, since one list may mix subentities that have tables of their
        // own.
        const TableLayout& layout = m_statements->layouts[size_t(member->entity().ordinal())];
        // Must match the name the constructor gives the position column.
        const QString column = member->entity().relationship(inverse).name + QStringLiteral("_pos");
        SqliteStatement* s = m_statements->get(
            *m_db, QStringLiteral("UPDATE %1 SET %2=? WHERE id=?").arg(quoted(layout.table), quoted(column)), error);
        if (!s)
            return false;
        s->bindInt(1, i);
        s->bindInt(2, member->objectID());
        if (s->step() != SQLITE_DONE) {
            if (error)
                *error = m_db->errorMessage();
            return false;
        }
    }
    return true;
}

// Compares the list with its snapshot and brings the join rows in line. Either end of the pair may
// report a change, so the rows are always put together as left and right, whichever end o is.
bool PersistentStore::writeJoinChanges(ManagedObject* o, int rel, QString* error)
{
    const RelationshipDescription& d = o->entity().relationship(rel);
    const QList<ManagedObject*>& now = o->m_relations[size_t(rel)].many();
    static const QList<ManagedObject*> kEmpty;
    const QList<ManagedObject*>& before = o->m_snapshot ? o->m_snapshot->relations[size_t(rel)].many() : kEmpty;
    if (before == now)
        return true;

    const JoinLayout& join = m_statements->layouts[size_t(o->entity().ordinal())].joins[size_t(rel)];
    auto run = [&](const QString& sql, const std::vector<std::optional<qint64>>& values) {
        SqliteStatement* s = m_statements->get(*m_db, sql, error);
        if (!s)
            return false;
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i])
                s->bindInt(int(i) + 1, *values[i]);
            else
                s->bindNull(int(i) + 1);
        }
        if (s->step() != SQLITE_DONE) {
            if (error)
                *error = m_db->errorMessage();
            return false;
        }
        return true;
    };
    auto pair = [&](ManagedObject* other) {
        return d.joinLeftSide ? std::make_pair(o, other) : std::make_pair(other, o);
    };
    // No value, bound as NULL, when that end is unordered or does not hold the member. The index
    // comes from the current lists, so both ends work out the same row and it does not matter
    // which of them writes it.
    auto positionIn = [](ManagedObject* owner, ManagedObject* member, int ownerRel) -> std::optional<qint64> {
        if (!owner->entity().relationship(ownerRel).isOrdered())
            return std::nullopt;
        const qsizetype i = owner->m_relations[size_t(ownerRel)].many().indexOf(member);
        return i >= 0 ? std::optional<qint64>(i) : std::nullopt;
    };
    const int leftRel = d.joinLeftSide ? rel : d.inverseIndex;
    const int rightRel = d.joinLeftSide ? d.inverseIndex : rel;

    std::vector<ManagedObject*> removed;
    std::vector<ManagedObject*> added;
    // An ordered list is not sorted by id, so removed members are found through a set. Going from
    // 1, 2, 3 to 2, 3 deletes the row of 1 and rewrites 2 and 3 with the positions 0 and 1.
    if (d.isOrdered()) {
        const QSet<ManagedObject*> nowSet(now.begin(), now.end());
        for (ManagedObject* t : before)
            if (!nowSet.contains(t))
                removed.push_back(t);
        added.assign(now.begin(), now.end()); // every position may have moved
    } else {
        // Both are sorted by object id: what both begin and end with is in both, and a
        // large relationship that gained or lost a few members is compared only around
        // them.
        const qsizetype common = std::min(before.size(), now.size());
        // With the ids 1, 2, 3, 9 before and 1, 2, 5, 9 now, head is 2 and tail is 1, which leaves
        // 3 to remove and 5 to add.
        qsizetype head = 0;
        while (head < common && before[head] == now[head])
            ++head;
        // Limited to what head left over, so the two ends cannot overlap: from 1, 2 to 1, 2, 3
        // head is 2, no tail is counted, and only 3 is compared.
        qsizetype tail = 0;
        while (tail < common - head && before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
        const auto beforeBegin = before.begin() + head;
        const auto beforeEnd = before.end() - tail;
        const auto nowBegin = now.begin() + head;
        const auto nowEnd = now.end() - tail;
        std::set_difference(beforeBegin, beforeEnd, nowBegin, nowEnd, std::back_inserter(removed), idLess);
        std::set_difference(nowBegin, nowEnd, beforeBegin, beforeEnd, std::back_inserter(added), idLess);
    }
    // The other side of the pair reports the same rows, with the same values: a row
    // already written (or deleted) in this save is not written again.
    auto& written = m_statements->joinRowsWritten;
    auto& deleted = m_statements->joinRowsDeleted;
    for (ManagedObject* t : removed) {
        const auto [a, b] = pair(t);
        const JoinRow row{join.table, a->objectID(), b->objectID()};
        // A row is kept in one of the two sets at most, so each set tells what was last done to
        // the row. A row deleted and then added again is therefore written and not taken for one
        // already there.
        written.erase(row);
        if (!deleted.insert(row).second)
            continue;
        if (!run(join.deleteRowSql, {a->objectID(), b->objectID()}))
            return false;
    }
    for (ManagedObject* t : added) {
        // A member that is no longer live gets no row; the rows it had go with its own deletion in
        // write.
        if (!t->m_live)
            continue;
        const auto [a, b] = pair(t);
        const JoinRow row{join.table, a->objectID(), b->objectID()};
        deleted.erase(row);
        if (!written.insert(row).second)
            continue;
        if (!run(join.upsertRowSql,
                 {a->objectID(), b->objectID(), positionIn(a, b, leftRel), positionIn(b, a, rightRel)}))
            return false;
    }
    return true;
}

// Replaces the whole table, so keys removed from the map disappear without being tracked. It runs
// within the transaction of write, and a failure brings the old entries back.
bool PersistentStore::writeMetadata(QString* error)
{
    if (!m_db->exec(QStringLiteral("DELETE FROM %1").arg(kMetadataTable), error))
        return false;
    for (auto it = m_metadata.constBegin(); it != m_metadata.constEnd(); ++it) {
        SqliteStatement* s = m_statements->get(
            *m_db, QStringLiteral("INSERT INTO %1 (key, value) VALUES (?, ?)").arg(kMetadataTable), error);
        if (!s)
            return false;
        s->bindText(1, it.key());
        s->bindBlob(2, PropertyList::serialize(it.value(), PropertyList::Format::Binary));
        if (s->step() != SQLITE_DONE) {
            if (error)
                *error = m_db->errorMessage();
            return false;
        }
    }
    return true;
}

// Called after a commit with the number of pages in the log. Below the limit nothing happens; from
// there on the copy goes to the other thread, or runs here and holds up the caller when that
// thread could not be started.
void PersistentStore::committed(int logPages)
{
    // No request once the store is closing: closing copies what the log holds.
    if (logPages >= Checkpointer::kLogPages && m_checkpointer && !m_checkpointer->request())
        m_db->checkpoint();
}

// For statements without parameters that are repeated at each save, such as BEGIN and COMMIT: they
// are prepared once and taken from the cache afterwards.
bool PersistentStore::runKept(const QString& sql, QString* error)
{
    SqliteStatement* s = m_statements->get(*m_db, sql, error);
    if (!s)
        return false;
    const int rc = s->step();
    if (rc != SQLITE_DONE && error)
        *error = m_db->errorMessage();
    // Reset at once: a statement left running would hold the transaction open.
    s->reset();
    return rc == SQLITE_DONE;
}

// Saves everything in one transaction: rows first, then links, deletions, the id counter and the
// metadata. After the first failure the remaining steps are skipped and the transaction is rolled
// back, so the file holds either the whole save or none of it.
bool PersistentStore::write(const SaveChanges& changes, ObjectID nextID, QString* error)
{
    QString detail;
    if (!runKept(QStringLiteral("BEGIN IMMEDIATE"), &detail)) {
        if (error)
            *error = QStringLiteral("cannot save to %1: %2").arg(m_path, detail);
        return false;
    }
    // Handles the links that are not in the object's own row: join rows and the positions of
    // ordered members. An unordered to-many whose inverse is a column needs nothing, as the
    // members' rows hold the reference.
    auto writeLinks = [&](ManagedObject* o) {
        const auto& relationships = o->entity().relationships();
        for (size_t r = 0; r < relationships.size(); ++r) {
            const RelationshipDescription& d = relationships[r];
            if (!d.joinTable.isEmpty()) {
                if (!writeJoinChanges(o, int(r), &detail))
                    return false;
            } else if (d.isOrdered() && hasPositionColumn(d.destination->relationship(d.inverseIndex))) {
                if (!writeOrderPositions(o, int(r), &detail))
                    return false;
            }
        }
        return true;
    };
    bool ok = true;
    m_statements->forgetJoinRows();
    for (ManagedObject* o : changes.inserted)
        ok = ok && writeObjectRow(o, true, &detail);
    for (ManagedObject* o : changes.updated)
        ok = ok && writeObjectRow(o, false, &detail);
    // Links follow once the rows are in place, because writeOrderPositions updates members' rows
    // and an UPDATE matches nothing where a row has not been inserted yet.
    for (const QList<ManagedObject*>* list : {&changes.inserted, &changes.updated})
        for (ManagedObject* o : *list)
            ok = ok && writeLinks(o);
    for (ManagedObject* o : changes.deleted) {
        const TableLayout& layout = m_statements->layouts[size_t(o->entity().ordinal())];
        // After an earlier failure no statement is fetched, and the null keeps ok false through
        // the rest of the loop.
        SqliteStatement* s = ok ? m_statements->get(*m_db, layout.deleteSql, &detail) : nullptr;
        ok = s != nullptr;
        if (ok) {
            s->bindInt(1, o->objectID());
            ok = s->step() == SQLITE_DONE;
        }
        // Removes all join rows of the object with one statement per table, including rows whose
        // other end was not itself changed.
        for (const JoinLayout& join : layout.joins) {
            if (!ok || join.table < 0)
                continue;
            SqliteStatement* j = m_statements->get(*m_db, join.deleteMemberSql, &detail);
            ok = j != nullptr;
            if (ok) {
                j->bindInt(1, o->objectID());
                ok = j->step() == SQLITE_DONE;
            }
        }
    }
    m_statements->forgetJoinRows();
    // The counter is saved in the same transaction as the objects that used up its ids, and only
    // when it has moved.
    if (ok && nextID != m_savedNextID) {
        SqliteStatement* s = m_statements->get(
            *m_db, QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES ('nextObjectID', ?)").arg(kInfoTable),
            &detail);
        ok = s != nullptr;
        if (ok) {
            s->bindInt(1, nextID);
            ok = s->step() == SQLITE_DONE;
        }
    }
    if (ok && m_metadataDirty)
        ok = writeMetadata(&detail);
    // COMMIT can fail as well, for example on a full disk, and is then handled like any failed
    // write.
    if (ok)
        ok = runKept(QStringLiteral("COMMIT"), &detail);
    if (!ok) {
        // A failed step in the deletions sets no text of its own. The message has to be read
        // before the ROLLBACK, which replaces the connection's last error.
        if (detail.isEmpty())
            detail = m_db->errorMessage();
        m_db->exec(QStringLiteral("ROLLBACK"), nullptr);
        if (error)
            *error = QStringLiteral("cannot save to %1: %2").arg(m_path, detail);
        return false;
    }
    // Updated only after the commit, so a failed save leaves the counter and the metadata marked
    // as unsaved and the next one writes them again.
    m_savedNextID = nextID;
    m_metadataDirty = false;
    return true;
}

} // namespace pvl
