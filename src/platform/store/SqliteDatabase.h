#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace pvl {

// A prepared statement of the SQLite C API. Parameters are bound by value (never
// pasted into the SQL text); indices are 1-based for parameters, 0-based for columns.
class SqliteStatement
{
public:
    explicit SqliteStatement(sqlite3_stmt* statement) : m_statement(statement) { }
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bindNull(int index);
    void bindInt(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindText(int index, const QString& value);
    void bindBlob(int index, const QByteArray& value); // an empty array stays an empty blob

    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step();
    // Ready to run again, bindings cleared.
    void reset();

    int columnType(int column) const; // SQLITE_NULL, SQLITE_INTEGER, ...
    qint64 columnInt(int column) const;
    double columnDouble(int column) const;
    QString columnText(int column) const; // an empty text gives an empty, non-null string
    QByteArray columnBlob(int column) const; // an empty blob gives an empty, non-null array
    qint64 columnBytes(int column) const; // of the text (in UTF-8) or blob

private:
    sqlite3_stmt* m_statement;
};

class SqliteDatabase
{
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    bool open(const QString& path, QString* error);
    bool exec(const QString& sql, QString* error);
    // nullptr and error when the statement does not compile.
    std::unique_ptr<SqliteStatement> prepare(const QString& sql, QString* error);
    QString errorMessage() const;
    // The primary result code of the last call that failed (SQLITE_NOTADB, ...).
    int errorCode() const;
    // Writes a consistent copy of the open database, the part still in its write-ahead
    // log included, to a new file at target. SQLITE_OK or the primary error code
    // (SQLITE_NOTADB where the file is no database).
    int copyInto(const QString& target, QString* error);

    // Write-ahead log: committed is called after each commit with the pages the log then
    // holds, in place of the automatic copy back into the file, which no longer runs on
    // this connection. Set once, on an open database.
    void setCommitHook(std::function<void(int logPages)> committed);
    // Copies what the log holds back into the database file as far as no reader still
    // needs it, without waiting for anyone (and flushes both files as the connection's
    // synchronous setting asks). SQLITE_OK or the primary error code.
    int checkpoint();

private:
    sqlite3* m_db = nullptr;
    std::function<void(int)> m_committed;
};

} // namespace pvl
