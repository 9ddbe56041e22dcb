#include "SQLiteTicketCache.h"

#include "Files/FileError.h"
#include "TicketCache/CacheError.h"
#include "Wire/WireDecoder.h"
#include "Wire/WireEncoder.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <cerrno>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <variant>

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

// A worker result travels back as a value; the waiting coroutine rethrows.
template<typename T> struct Outcome {
    T value {};
    std::exception_ptr failure;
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
    const int rc = sqlite3_open_v2(
        place.path.constData(), &connection.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK || !connection.db)
        throw CacheError(rc);
    // Every time: the mode may have been changed since the last operation.
    if (::chmod(place.path.constData(), 0600) != 0)
        failWithErrno(QStringLiteral("Could not protect"), place.path, errno);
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

// The actor's mailbox: jobs run one after another on the global pool. The
// jobs keep the queue alive, so destroying the cache neither blocks the main
// thread nor drops a write that was already asked for.
class SQLiteTicketCache::SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    template<typename Work> auto run(Work work) -> QFuture<Outcome<std::invoke_result_t<Work>>>
    {
        using Result = Outcome<std::invoke_result_t<Work>>;
        // std::function wants a copyable job; the promise is shared for that.
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, work = std::move(work)]() mutable {
            Result result;
            try {
                result.value = work();
            } catch (...) {
                result.failure = std::current_exception();
            }
            promise->addResult(std::move(result));
            promise->finish();
        });
        return future;
    }

private:
    void post(std::function<void()> job)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            if (m_draining)
                return;
            m_draining = true;
        }
        QThreadPool::globalInstance()->start([self = shared_from_this()] { self->drain(); });
    }

    void drain()
    {
        for (;;) {
            std::function<void()> job;
            {
                const std::lock_guard lock(m_mutex);
                if (m_jobs.empty()) {
                    m_draining = false;
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex; // guards the mailbox only, never a file
    std::deque<std::function<void()>> m_jobs;
    bool m_draining = false;
};

SQLiteTicketCache::SQLiteTicketCache(QUrl fileURL, qint32 busyTimeoutMilliseconds)
    : m_fileURL(std::move(fileURL)),
      m_busyTimeoutMilliseconds(busyTimeoutMilliseconds),
      m_queue(std::make_shared<SerialQueue>())
{
}

SQLiteTicketCache::~SQLiteTicketCache() = default;

QCoro::Task<std::optional<Ticket>> SQLiteTicketCache::read(TicketCacheKey key)
{
    const Place place { QFile::encodeName(m_fileURL.toLocalFile()), m_busyTimeoutMilliseconds };
    auto done = m_queue->run([place, digest = key.digest.toUtf8()] { return readNow(place, digest); });
    // From here on `this` may be gone.
    auto outcome = co_await done;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return std::move(outcome.value);
}

QCoro::Task<> SQLiteTicketCache::write(Ticket ticket, TicketCacheKey key)
{
    const Place place { QFile::encodeName(m_fileURL.toLocalFile()), m_busyTimeoutMilliseconds };
    auto done = m_queue->run([place, digest = key.digest.toUtf8(), ticket = std::move(ticket)] {
        writeNow(place, digest, ticket);
        return std::monostate {};
    });
    // From here on `this` may be gone.
    const auto outcome = co_await done;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
}
