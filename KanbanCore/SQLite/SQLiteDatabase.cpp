#include "SQLiteDatabase.h"

#include "Files/FileError.h"
#include "Files/PrivateFiles.h"
#include "Logging/LoggingCategories.h"
#include "TicketCache/CacheError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void failWithErrno(const char *what, const QByteArray &path, int code)
{
    throw FileError(
        QCoreApplication::translate("FileError", what).arg(QFile::decodeName(path), qt_error_string(code)));
}

// Missing levels are created owner-only; folders that exist keep their modes,
// they may not be ours.
void makeContainingFolder(const QByteArray &filePath)
{
    const QString folder = QDir::cleanPath(QFileInfo(QFile::decodeName(filePath)).absolutePath());
    const QByteArray native = QFile::encodeName(folder);
    struct stat info { };
    if (::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return;
    QString partial;
    for (const QString &part : folder.split(u'/', Qt::SkipEmptyParts)) {
        partial += u'/' + part;
        const QByteArray level = QFile::encodeName(partial);
        if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST)
            failWithErrno(
                QT_TRANSLATE_NOOP("FileError", "Could not create the folder “%1”: %2"), level, errno);
    }
    if (::stat(native.constData(), &info) != 0)
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not read the folder “%1”: %2"), native, errno);
    if (!S_ISDIR(info.st_mode))
        failWithErrno(
            QT_TRANSLATE_NOOP("FileError", "Could not create the folder “%1”: %2"), native, ENOTDIR);
}

// Anything at `path` that is there but is not a regular file.
bool isPlanted(const char *path)
{
    struct stat info { };
    return ::lstat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

// The unix VFS, except that SQLite never opens anything but a regular file.
// It opens the journal and the write-ahead log by their names beside the
// database: a pipe planted there would hold the opening thread, and with it
// quitting, forever; through a link SQLite would write its journal into the
// file the link leads to; a folder would fail every read. The shared-memory
// file, which the unix VFS opens itself, is looked at with the log it belongs to.
int openRegularOnly(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags, int *outFlags)
{
    auto *base = static_cast<sqlite3_vfs *>(vfs->pAppData);
    if (name) {
        bool refused = isPlanted(name);
        if (!refused && (flags & SQLITE_OPEN_WAL))
            refused = isPlanted(QByteArray(QByteArray(sqlite3_filename_database(name)) + "-shm").constData());
        if (refused) {
            qCDebug(lcCache, "refused to open %s: not a regular file", name);
            // SQLite calls no method of a file whose open failed this way.
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
    }
    return base->xOpen(base, name, file, flags, outFlags);
}

const char *regularFilesVfs()
{
    static const char *const name = [] {
        sqlite3_vfs *base = sqlite3_vfs_find("unix");
        if (!base)
            throw CacheError(SQLITE_ERROR);
        // Registered once for the process, never unregistered: SQLite keeps the pointer.
        static sqlite3_vfs vfs = *base;
        vfs.pNext = nullptr;
        vfs.zName = "orvo-regular-files";
        vfs.pAppData = base;
        vfs.xOpen = &openRegularOnly;
        SQLiteDatabase::check(sqlite3_vfs_register(&vfs, 0));
        return vfs.zName;
    }();
    return name;
}

// SQLite's own files beside the database: a pipe, link or empty folder planted
// at one of their names is removed (never what a link leads to), as SQLite
// itself deletes those names whenever it is done with them (the journal at the
// end of every write), and the store goes on without it. A folder with
// anything inside is left alone and the store refused.
void clearSideFiles(const QByteArray &path)
{
    for (const char *suffix : { "-journal", "-wal", "-shm" }) {
        const QByteArray side = path + suffix;
        struct stat info { };
        if (::lstat(side.constData(), &info) != 0 || S_ISREG(info.st_mode))
            continue;
        const int rc = S_ISDIR(info.st_mode) ? ::rmdir(side.constData()) : ::unlink(side.constData());
        if (rc != 0 && errno != ENOENT)
            throw FileError(
                QCoreApplication::translate("FileError", "Could not open “%1”: it is not a regular file")
                    .arg(QFile::decodeName(side)));
        qCDebug(lcCache, "removed what was planted at %s", side.constData());
    }
}

} // namespace

namespace SQLiteDatabase {

Statement::Statement(sqlite3 *db, const char *sql)
{
    const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        throw CacheError(rc);
    }
}

void Statement::bind(int index, const QByteArray &text)
{
    check(sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
}

void Statement::bindBlob(int index, const QByteArray &bytes)
{
    check(
        sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
}

void Statement::bind(int index, qint64 number)
{
    check(sqlite3_bind_int64(stmt, index, number));
}

void Statement::run()
{
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE)
        throw CacheError(rc);
}

void check(int rc)
{
    if (rc != SQLITE_OK)
        throw CacheError(rc);
}

void execute(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

void open(const QByteArray &path, int busyTimeoutMilliseconds, Connection &connection)
{
    makeContainingFolder(path);
    // SQLite would create a missing file 0644 less the umask, readable by others
    // until a later chmod, and left so by a crash in between: made 0600 first.
    const int fd = PrivateFiles::openRegular(QFile::decodeName(path), O_RDWR | O_CREAT);
    // Every time: the mode may have been changed since the last operation.
    const bool isProtected = ::fchmod(fd, 0600) == 0;
    const int code = errno;
    ::close(fd);
    if (!isProtected)
        failWithErrno(QT_TRANSLATE_NOOP("FileError", "Could not protect “%1”: %2"), path, code);
    clearSideFiles(path);
    const int rc = sqlite3_open_v2(path.constData(), &connection.db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, regularFilesVfs());
    if (rc != SQLITE_OK || !connection.db)
        throw CacheError(rc);
    check(sqlite3_busy_timeout(connection.db, busyTimeoutMilliseconds));
}

} // namespace SQLiteDatabase
