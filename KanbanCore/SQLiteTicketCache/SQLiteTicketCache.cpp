#include "SQLiteTicketCache.h"

#include "Files/FileError.h"
#include "Files/PrivateFiles.h"
#include "Files/SerialQueue.h"
#include "TicketCache/CacheError.h"
#include "Wire/WireDecoder.h"
#include "Wire/WireEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto createTable = "CREATE TABLE IF NOT EXISTS ticket_cache_v1 "
                             "(cache_key TEXT PRIMARY KEY NOT NULL, payload BLOB NOT NULL)";
constexpr auto selectPayload = "SELECT payload FROM ticket_cache_v1 WHERE cache_key = ?";
constexpr auto upsertPayload = "INSERT INTO ticket_cache_v1(cache_key,payload) VALUES (?,?) "
                               "ON CONFLICT(cache_key) DO UPDATE SET payload=excluded.payload";

// What a job on the worker needs: plain copies, never the cache object itself.
struct Place {
    QByteArray path; // in the file system's encoding
    int busyTimeoutMilliseconds;
};

[[noreturn]] void failWithErrno(const QString &what, const QByteArray &path, int code)
{
    throw FileError(QStringLiteral("%1 “%2”: %3").arg(what, QFile::decodeName(path), qt_error_string(code)));
}

// Missing levels are created owner-only; folders that exist keep their modes,
// they may not be ours.
void makeContainingFolder(const QByteArray &filePath)
{
    const QString folder = QDir::cleanPath(QFileInfo(QFile::decodeName(filePath)).absolutePath());
    const QByteArray native = QFile::encodeName(folder);
    struct stat info { };
    if (::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        QString partial;
        for (const QString &part : folder.split(u'/', Qt::SkipEmptyParts)) {
            partial += u'/' + part;
            const QByteArray level = QFile::encodeName(partial);
            if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST)
                failWithErrno(QStringLiteral("Could not create the folder"), level, errno);
        }
        if (::stat(native.constData(), &info) != 0)
            failWithErrno(QStringLiteral("Could not read the folder"), native, errno);
        if (!S_ISDIR(info.st_mode))
            failWithErrno(QStringLiteral("Could not create the folder"), native, ENOTDIR);
    }
}

// Closes the connection on every path out of an operation.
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

    Statement(sqlite3 *db, const char *sql)
    {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
            throw CacheError(rc);
        }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(stmt); }
};

void check(int rc)
{
    if (rc != SQLITE_OK)
        throw CacheError(rc);
}

// Folder, connection, owner-only file, busy time-out and table: the steps every
// operation goes through before its own statement.
void open(const Place &place, Connection &connection)
{
    makeContainingFolder(place.path);
    // SQLite would create a missing file 0644 less the umask, readable by others
    // until a later chmod, and left so by a crash in between: made 0600 first.
    // A planted link or pipe in its place is refused, like a corrupt file: a
    // link's target must not be changed or filled, a pipe must not block.
    const int fd = PrivateFiles::openRegular(QFile::decodeName(place.path), O_RDWR | O_CREAT);
    // Every time: the mode may have been changed since the last operation.
    const bool isProtected = ::fchmod(fd, 0600) == 0;
    const int code = errno;
    ::close(fd);
    if (!isProtected)
        failWithErrno(QStringLiteral("Could not protect"), place.path, code);
    const int rc = sqlite3_open_v2(place.path.constData(), &connection.db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK || !connection.db)
        throw CacheError(rc);
    check(sqlite3_busy_timeout(connection.db, place.busyTimeoutMilliseconds));
    check(sqlite3_exec(connection.db, createTable, nullptr, nullptr, nullptr));
}

std::optional<Ticket> readNow(const Place &place, const QByteArray &digest)
{
    Connection connection;
    open(place, connection);
    Statement select(connection.db, selectPayload);
    check(sqlite3_bind_text(select.stmt, 1, digest.constData(), int(digest.size()), SQLITE_TRANSIENT));
    const int rc = sqlite3_step(select.stmt);
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        throw CacheError(rc);
    const void *blob = sqlite3_column_blob(select.stmt, 0);
    const int size = sqlite3_column_bytes(select.stmt, 0);
    // SQLite gives no pointer for a NULL or empty value: not a payload we wrote.
    if (!blob || size == 0)
        throw CacheError(SQLITE_CORRUPT);
    return WireDecoder::decode<Ticket>(
        QByteArrayView(static_cast<const char *>(blob), size), KeyStyle::FieldNames);
}

void writeNow(const Place &place, const QByteArray &digest, const Ticket &ticket)
{
    // A ticket that cannot be written must not cost the connection anything.
    const QByteArray payload = WireEncoder::encode(ticket);
    Connection connection;
    open(place, connection);
    Statement upsert(connection.db, upsertPayload);
    check(sqlite3_bind_text(upsert.stmt, 1, digest.constData(), int(digest.size()), SQLITE_TRANSIENT));
    check(sqlite3_bind_blob64(
        upsert.stmt, 2, payload.constData(), sqlite3_uint64(payload.size()), SQLITE_TRANSIENT));
    const int rc = sqlite3_step(upsert.stmt);
    if (rc != SQLITE_DONE)
        throw CacheError(rc);
}

} // namespace

SQLiteTicketCache::SQLiteTicketCache(QUrl fileURL, qint32 busyTimeoutMilliseconds)
    : m_fileURL(std::move(fileURL)),
      m_busyTimeoutMilliseconds(busyTimeoutMilliseconds),
      m_queue(SerialQueue::make())
{
}

SQLiteTicketCache::~SQLiteTicketCache() = default;

QCoro::Task<std::optional<Ticket>> SQLiteTicketCache::read(TicketCacheKey key)
{
    const Place place { QFile::encodeName(m_fileURL.toLocalFile()), m_busyTimeoutMilliseconds };
    // The queue is taken by value: `this` may be gone when the job ends.
    return SerialQueue::perform(
        m_queue, [place, digest = key.digest.toUtf8()] { return readNow(place, digest); });
}

QCoro::Task<> SQLiteTicketCache::write(Ticket ticket, TicketCacheKey key)
{
    const Place place { QFile::encodeName(m_fileURL.toLocalFile()), m_busyTimeoutMilliseconds };
    return SerialQueue::perform(m_queue, [place, digest = key.digest.toUtf8(), ticket = std::move(ticket)] {
        writeNow(place, digest, ticket);
    });
}
