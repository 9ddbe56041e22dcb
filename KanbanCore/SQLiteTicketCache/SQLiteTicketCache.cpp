#include "SQLiteTicketCache.h"

#include "Files/SerialQueue.h"
#include "Logging/LoggingCategories.h"
#include "SQLite/SQLiteDatabase.h"
#include "TicketCache/CacheError.h"
#include "Wire/WireDecoder.h"
#include "Wire/WireEncoder.h"

#include <QFile>
#include <exception>
#include <functional>
#include <sqlite3.h>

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

using SQLiteDatabase::check;
using SQLiteDatabase::Connection;
using SQLiteDatabase::Statement;

// Folder, connection, owner-only file, busy time-out and table: the steps every
// operation goes through before its own statement.
void open(const Place &place, Connection &connection)
{
    SQLiteDatabase::open(place.path, place.busyTimeoutMilliseconds, connection);
    SQLiteDatabase::execute(connection.db, createTable);
}

std::optional<Ticket> readNow(const Place &place, const QByteArray &digest)
{
    Connection connection;
    open(place, connection);
    Statement select(connection.db, selectPayload);
    select.bind(1, digest);
    const int rc = sqlite3_step(select.stmt);
    // A key's first digits tell its entries apart in a log without naming the account.
    if (rc == SQLITE_DONE) {
        qCDebug(lcCache, "ticket cache miss for %s", digest.first(12).constData());
        return std::nullopt;
    }
    if (rc != SQLITE_ROW)
        throw CacheError(rc);
    const void *blob = sqlite3_column_blob(select.stmt, 0);
    const int size = sqlite3_column_bytes(select.stmt, 0);
    // SQLite gives no pointer for a NULL or empty value: not a payload we wrote.
    if (!blob || size == 0)
        throw CacheError(SQLITE_CORRUPT);
    qCDebug(lcCache, "ticket cache hit for %s, %d bytes", digest.first(12).constData(), size);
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
    upsert.bind(1, digest);
    upsert.bindBlob(2, payload);
    upsert.run();
    qCDebug(
        lcCache, "ticket cache wrote %s, %lld bytes", digest.first(12).constData(), qint64(payload.size()));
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
