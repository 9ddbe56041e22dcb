#include "SavedBoardStore.h"

#include "Files/FileError.h"
#include "Files/SerialQueue.h"
#include "Records/BoardResponse.h"
#include "SQLite/SQLiteDatabase.h"
#include "TicketCache/CacheError.h"
#include "Wire/DecodingError.h"
#include "Wire/WireDecoder.h"
#include "Wire/WireEncoder.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// auto_vacuum takes effect only in a new file, before its first table: trimmed
// boards then give their pages back instead of leaving the file at its peak.
constexpr auto prepareFile = "PRAGMA auto_vacuum = FULL";
constexpr auto createTable = "CREATE TABLE IF NOT EXISTS saved_board_v1 "
                             "(board_key TEXT PRIMARY KEY NOT NULL, owner_key TEXT NOT NULL, "
                             "host_key TEXT NOT NULL, saved_at INTEGER NOT NULL, payload BLOB NOT NULL)";
constexpr auto selectBoard = "SELECT saved_at, payload FROM saved_board_v1 WHERE board_key = ?";
constexpr auto deleteBoard = "DELETE FROM saved_board_v1 WHERE board_key = ?";
constexpr auto upsertBoard = "INSERT INTO saved_board_v1(board_key,owner_key,host_key,saved_at,payload) "
                             "VALUES (?,?,?,?,?) ON CONFLICT(board_key) DO UPDATE SET "
                             "owner_key=excluded.owner_key, host_key=excluded.host_key, "
                             "saved_at=excluded.saved_at, payload=excluded.payload";
// Oldest first, the board just written last whatever the clock says.
constexpr auto listBySize = "SELECT board_key, length(payload) FROM saved_board_v1 "
                            "ORDER BY board_key = ? ASC, saved_at ASC, rowid ASC";
constexpr auto deleteOwner = "DELETE FROM saved_board_v1 WHERE owner_key = ?";
constexpr auto deleteHost = "DELETE FROM saved_board_v1 WHERE host_key = ?";

struct Place {
    QByteArray path; // in the file system's encoding
    int busyTimeoutMilliseconds;
};

[[noreturn]] void failWithErrno(const char *what, const QByteArray &path, int code)
{
    throw FileError(
        QCoreApplication::translate("FileError", what).arg(QFile::decodeName(path), qt_error_string(code)));
}

using SQLiteDatabase::check;
using SQLiteDatabase::Connection;
using SQLiteDatabase::execute;
using SQLiteDatabase::Statement;

void open(const Place &place, Connection &connection)
{
    SQLiteDatabase::open(place.path, place.busyTimeoutMilliseconds, connection);
    execute(connection.db, prepareFile);
    execute(connection.db, createTable);
}

bool isCorrupt(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The store holds nothing that cannot be fetched again: a damaged file is
// deleted with its journal and begun anew.
void discard(const Place &place)
{
    for (const char *suffix : { "", "-journal", "-wal", "-shm" }) {
        const QByteArray path = place.path + suffix;
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            failWithErrno(
                QT_TRANSLATE_NOOP("FileError", "Could not remove the damaged store “%1”: %2"), path, errno);
    }
}

// Runs the operation on a fresh connection; when SQLite finds the file
// damaged, once more on a rebuilt file.
template<typename Operation> auto withDatabase(const Place &place, Operation operation)
{
    try {
        Connection connection;
        open(place, connection);
        return operation(connection.db);
    } catch (const CacheError &error) {
        if (!isCorrupt(error.code()))
            throw;
    }
    discard(place);
    Connection connection;
    open(place, connection);
    return operation(connection.db);
}

QByteArray encode(const SavedBoard &board)
{
    BoardResponse response;
    response.data = board.tickets;
    response.customData.selectedBacklog = board.backlog;
    response.meta.boardPagination = board.pages;
    return WireEncoder::encode(response);
}

std::optional<SavedBoard> readNow(const Place &place, const QByteArray &digest)
{
    return withDatabase(place, [&](sqlite3 *db) -> std::optional<SavedBoard> {
        std::optional<SavedBoard> board;
        {
            Statement select(db, selectBoard);
            select.bind(1, digest);
            const int rc = sqlite3_step(select.stmt);
            if (rc == SQLITE_DONE)
                return std::nullopt;
            if (rc != SQLITE_ROW)
                throw CacheError(rc);
            const qint64 savedAt = sqlite3_column_int64(select.stmt, 0);
            const void *blob = sqlite3_column_blob(select.stmt, 1);
            const int size = sqlite3_column_bytes(select.stmt, 1);
            try {
                // Larger than any board this store keeps: not one it wrote.
                if (!blob || size == 0 || size > SavedBoardStore::maxBytes)
                    throw DecodingError(QString(),
                        QCoreApplication::translate("DecodingError", "no payload of a saved board"));
                BoardResponse response = WireDecoder::decode<BoardResponse>(
                    QByteArrayView(static_cast<const char *>(blob), size), KeyStyle::FieldNames);
                board = SavedBoard { std::move(response.customData.selectedBacklog), std::move(response.data),
                    response.meta.boardPagination.value_or(QMap<QString, Pagination> {}),
                    QDateTime::fromMSecsSinceEpoch(savedAt) };
            } catch (const DecodingError &) {
                // Not a board this version wrote: dropped, and fetched again.
            }
        }
        if (!board) {
            Statement drop(db, deleteBoard);
            drop.bind(1, digest);
            drop.run();
        }
        return board;
    });
}

void writeNow(const Place &place, const SavedBoardKey &key, const SavedBoard &board)
{
    const QByteArray payload = encode(board);
    const QByteArray digest = key.digest.toUtf8();
    withDatabase(place, [&](sqlite3 *db) {
        execute(db, "BEGIN IMMEDIATE");
        if (payload.size() > SavedBoardStore::maxBytes) {
            Statement drop(db, deleteBoard);
            drop.bind(1, digest);
            drop.run();
        } else {
            Statement upsert(db, upsertBoard);
            upsert.bind(1, digest);
            upsert.bind(2, key.owner.toUtf8());
            upsert.bind(3, key.host.toUtf8());
            upsert.bind(4, board.savedAt.toMSecsSinceEpoch());
            upsert.bindBlob(5, payload);
            upsert.run();
        }

        QList<std::pair<QByteArray, qint64>> boards; // oldest first
        qint64 bytes = 0;
        {
            Statement list(db, listBySize);
            list.bind(1, digest);
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(list.stmt)) == SQLITE_ROW) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(list.stmt, 0));
                const qint64 size = sqlite3_column_int64(list.stmt, 1);
                boards.append({ QByteArray(text, sqlite3_column_bytes(list.stmt, 0)), size });
                bytes += size;
            }
            if (rc != SQLITE_DONE)
                throw CacheError(rc);
        }
        qsizetype count = boards.size();
        for (const auto &[oldest, size] : std::as_const(boards)) {
            if (count <= SavedBoardStore::maxBoards && bytes <= SavedBoardStore::maxBytes)
                break;
            Statement drop(db, deleteBoard);
            drop.bind(1, oldest);
            drop.run();
            --count;
            bytes -= size;
        }
        execute(db, "COMMIT");
    });
}

void forgetNow(const Place &place, const char *statement, const QByteArray &digest)
{
    withDatabase(place, [&](sqlite3 *db) {
        Statement drop(db, statement);
        drop.bind(1, digest);
        drop.run();
    });
}

} // namespace

SavedBoardStore::SavedBoardStore(QUrl fileURL, qint32 busyTimeoutMilliseconds)
    : m_fileURL(std::move(fileURL)),
      m_busyTimeoutMilliseconds(busyTimeoutMilliseconds),
      m_queue(SerialQueue::make())
{
}

SavedBoardStore::~SavedBoardStore() = default;

QCoro::Task<std::optional<SavedBoard>> SavedBoardStore::read(SavedBoardKey key)
{
    const Place place { QFile::encodeName(m_fileURL.toLocalFile()), m_busyTimeoutMilliseconds };
    return SerialQueue::perform(
        m_queue, [place, digest = key.digest.toUtf8()] { return readNow(place, digest); });
}

QCoro::Task<> SavedBoardStore::write(SavedBoard board, SavedBoardKey key)
{
    const Place place { QFile::encodeName(m_fileURL.toLocalFile()), m_busyTimeoutMilliseconds };
    // Encoding runs on the worker too: the lists are shared, not copied, until then.
    return SerialQueue::perform(
        m_queue, [place, key = std::move(key), board = std::move(board)] { writeNow(place, key, board); });
}

QCoro::Task<> SavedBoardStore::forgetOwner(QString ownerDigest)
{
    const Place place { QFile::encodeName(m_fileURL.toLocalFile()), m_busyTimeoutMilliseconds };
    return SerialQueue::perform(
        m_queue, [place, digest = ownerDigest.toUtf8()] { forgetNow(place, deleteOwner, digest); });
}

QCoro::Task<> SavedBoardStore::forgetHost(QString hostDigest)
{
    const Place place { QFile::encodeName(m_fileURL.toLocalFile()), m_busyTimeoutMilliseconds };
    return SerialQueue::perform(
        m_queue, [place, digest = hostDigest.toUtf8()] { forgetNow(place, deleteHost, digest); });
}
