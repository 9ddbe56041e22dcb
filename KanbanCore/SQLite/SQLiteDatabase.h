#pragma once

#include <QByteArray>
#include <sqlite3.h>

// What every SQLite store here does around its own statements: one connection
// an operation, statements finalised on every path out, and its file opened
// under the private-file rules. Errors are CacheError (SQLite's) and
// FileError (the file system's).
namespace SQLiteDatabase {

// Closes the connection on every path out of an operation; an open
// transaction is rolled back by the close.
struct Connection {
    sqlite3 *db = nullptr;

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { sqlite3_close(db); }
};

// Finalises the statement on every path out of an operation.
struct Statement {
    sqlite3_stmt *stmt = nullptr;

    Statement(sqlite3 *db, const char *sql);
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(stmt); }

    void bind(int index, const QByteArray &text);
    void bindBlob(int index, const QByteArray &bytes);
    void bind(int index, qint64 number);
    // Steps a statement that returns no rows.
    void run();
};

// Throws CacheError for anything but SQLITE_OK.
void check(int rc);
void execute(sqlite3 *db, const char *sql);

// The containing folder (missing levels made 0700), the file made 0600 before
// SQLite sees it, then the connection with its busy time-out. A planted link
// or pipe in the file's place is refused like a damaged file: a link's target
// must not be changed or filled, a pipe must not block. One planted at the
// name of a journal, write-ahead log or shared-memory file beside it is
// removed instead (an empty folder too; one with anything inside refuses the
// store), and SQLite itself opens nothing there but regular files. `path` is
// in the file system's encoding.
void open(const QByteArray &path, int busyTimeoutMilliseconds, Connection &connection);

} // namespace SQLiteDatabase
