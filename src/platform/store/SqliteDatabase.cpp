/*
 * Wraps one SQLite connection and its prepared statements in owning objects, turning Qt strings
 * into UTF-8 on the way in and back on the way out. A statement from prepare() is bound, stepped,
 * read column by column while a row is current, then reset before its next run. Failures come back
 * as return values, with text copied into the optional error pointer. Once a commit hook is set,
 * the log returns to the file through checkpoint() instead of automatically.
 */
#include "platform/store/SqliteDatabase.h"

#include <sqlite3.h>

namespace pvl {

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
}

void SqliteStatement::bindInt(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

void SqliteStatement::bindDouble(int index, double value)
{
    sqlite3_bind_double(m_statement, index, value);
}

void SqliteStatement::bindText(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes now, since utf8 is gone when this method
    // returns. The length is in bytes, so "é" passes 2.
    sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindBlob(int index, const QByteArray& value)
{
    // sqlite3_bind_blob with a null pointer would store NULL; the zero-length zeroblob keeps an
    // empty value distinct from it. A null QByteArray counts as empty too, so NULL needs bindNull.
    if (value.isEmpty())
        sqlite3_bind_zeroblob(m_statement, index, 0);
    else
        sqlite3_bind_blob(m_statement, index, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

int SqliteStatement::step()
{
    return sqlite3_step(m_statement);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_statement);
    // sqlite3_reset keeps the bindings; clearing them makes a parameter left unbound in the next
    // run NULL instead of the previous run's value.
    sqlite3_clear_bindings(m_statement);
}

int SqliteStatement::columnType(int column) const
{
    return sqlite3_column_type(m_statement, column);
}

qint64 SqliteStatement::columnBytes(int column) const
{
    return sqlite3_column_bytes(m_statement, column);
}

qint64 SqliteStatement::columnInt(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString SqliteStatement::columnText(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    // Asked after the text, because fetching the text may convert the value and change its byte
    // count. NULL also ends as an empty string here, so columnType has to be checked first where
    // the difference matters.
    const int size = sqlite3_column_bytes(m_statement, column);
    if (!text || size == 0)
        return QString(QLatin1String(""));
    return QString::fromUtf8(text, size);
}

QByteArray SqliteStatement::columnBlob(int column) const
{
    const void* data = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    if (!data || size == 0)
        return QByteArray("", 0);
    return QByteArray(static_cast<const char*>(data), size);
}

SqliteDatabase::~SqliteDatabase()
{
    // With statements still alive, close_v2 defers the real close until the last one is finalized,
    // so destruction order is free.
    sqlite3_close_v2(m_db);
}

bool SqliteDatabase::open(const QString& path, QString* error)
{
    // NOMUTEX drops SQLite's own lock on the connection, so two threads must not use it at the
    // same time. A failed open usually still yields a handle, which errorMessage() reads and the
    // destructor closes.
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("cannot open %1: %2").arg(path, errorMessage());
        return false;
    }
    // Another process (an older copy of the program) may hold the file for a moment.
    sqlite3_busy_timeout(m_db, 2000);
    return true;
}

bool SqliteDatabase::exec(const QString& sql, QString* error)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

std::unique_ptr<SqliteStatement> SqliteDatabase::prepare(const QString& sql, QString* error)
{
    sqlite3_stmt* statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // Compiles only the first statement in sql; text after it is ignored.
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &statement, nullptr) != SQLITE_OK) {
        if (error)
            *error = errorMessage();
        sqlite3_finalize(statement);
        return nullptr;
    }
    return std::make_unique<SqliteStatement>(statement);
}

int SqliteDatabase::copyInto(const QString& target, QString* error)
{
    if (!m_db) {
        if (error)
            *error = errorMessage();
        return SQLITE_MISUSE;
    }
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "VACUUM INTO ?1", -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        // The path is bound as a value, so quotes in it need no escaping. VACUUM INTO fails if the
        // target already holds data or a transaction is open on this connection.
        const QByteArray path = target.toUtf8();
        sqlite3_bind_text(statement, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK && error)
        *error = errorMessage();
    sqlite3_finalize(statement);
    // The low byte of an extended code is its primary code: SQLITE_IOERR_READ, 266, becomes 10,
    // SQLITE_IOERR.
    return rc & 0xff;
}

void SqliteDatabase::setCommitHook(std::function<void(int logPages)> committed)
{
    m_committed = std::move(committed);
    if (!m_db || !m_committed)
        return;
    // Replaces the hook of the automatic checkpoint.
    sqlite3_wal_hook(
        m_db,
        [](void* self, sqlite3*, const char*, int pages) {
            // Runs inside the committing call, after the commit has succeeded. Another return
            // value than SQLITE_OK would surface as an error of that statement although its data
            // is committed.
            static_cast<SqliteDatabase*>(self)->m_committed(pages);
            return SQLITE_OK;
        },
        this);
}

int SqliteDatabase::checkpoint()
{
    if (!m_db)
        return SQLITE_MISUSE;
    return sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) & 0xff;
}

QString SqliteDatabase::errorMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no database");
}

int SqliteDatabase::errorCode() const
{
    return m_db ? sqlite3_errcode(m_db) & 0xff : SQLITE_CANTOPEN;
}

} // namespace pvl
