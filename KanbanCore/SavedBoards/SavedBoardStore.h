#pragma once

#include "SavedBoard.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class SerialQueue;

// Saved boards in an SQLite file of their own (table saved_board_v1), so that
// a store found corrupt can be thrown away and rebuilt without touching the
// ticket cache. An actor like the ticket cache: operations run one after
// another off the main thread, each with its own connection, under the same
// file rules (0700 folder, 0600 file, every write one transaction).
//
// Only the most recent boards are kept, at most maxBoards of them and at most
// maxBytes of payload together; the oldest go first.
class SavedBoardStore {
public:
    // Touches no file.
    explicit SavedBoardStore(QUrl fileURL, qint32 busyTimeoutMilliseconds = defaultBusyTimeoutMilliseconds);
    ~SavedBoardStore();

    SavedBoardStore(const SavedBoardStore &) = delete;
    SavedBoardStore &operator=(const SavedBoardStore &) = delete;

    [[nodiscard]] const QUrl &fileURL() const { return m_fileURL; }

    // None when nothing usable is stored under the key. A file that is not a
    // database, or a board that does not read, is removed on the way and reads
    // as none. Throws CacheError or FileError when the store cannot be used.
    [[nodiscard]] QCoro::Task<std::optional<SavedBoard>> read(SavedBoardKey key);
    // Replaces the board under the key, then trims the store. A board larger
    // than maxBytes on its own is not kept (nor any older copy under its key).
    [[nodiscard]] QCoro::Task<> write(SavedBoard board, SavedBoardKey key);
    // Removes every board of the owner digest, or of the host digest.
    [[nodiscard]] QCoro::Task<> forgetOwner(QString ownerDigest);
    [[nodiscard]] QCoro::Task<> forgetHost(QString hostDigest);

    static constexpr QLatin1StringView fileName { "boards.sqlite3" };
    static constexpr qint32 defaultBusyTimeoutMilliseconds = 3000;
    static constexpr int maxBoards = 20;
    static constexpr qint64 maxBytes = qint64(32) * 1024 * 1024;

private:
    QUrl m_fileURL;
    qint32 m_busyTimeoutMilliseconds;
    // Shared with the jobs in flight, so that they outlive the object.
    std::shared_ptr<SerialQueue> m_queue;
};
