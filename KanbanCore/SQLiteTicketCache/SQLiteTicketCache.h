#pragma once

#include "TicketCache/TicketCaching.h"

#include <QString>
#include <QUrl>
#include <memory>

// Offline copies of opened tickets in one SQLite table. An actor: its
// operations run one after another on a worker thread, in the order they were
// called, and each opens, uses and closes its own connection. Other objects on
// the same file meet only through SQLite's file locks and the busy time-out.
//
// The object may be destroyed while an operation waits: that operation still
// runs to its end (a write is not lost) and its task still finishes.
class SerialQueue;

class SQLiteTicketCache final : public TicketCaching {
public:
    // Touches no file.
    SQLiteTicketCache(QUrl fileURL, qint32 busyTimeoutMilliseconds);
    ~SQLiteTicketCache() override;

    SQLiteTicketCache(const SQLiteTicketCache &) = delete;
    SQLiteTicketCache &operator=(const SQLiteTicketCache &) = delete;

    [[nodiscard]] const QUrl &fileURL() const { return m_fileURL; }
    [[nodiscard]] qint32 busyTimeoutMilliseconds() const { return m_busyTimeoutMilliseconds; }

    // Throws CacheError, FileError (creating the folder, protecting the file)
    // or DecodingError (a stored payload that does not read as a Ticket).
    [[nodiscard]] QCoro::Task<std::optional<Ticket>> read(TicketCacheKey key) override;
    [[nodiscard]] QCoro::Task<> write(Ticket ticket, TicketCacheKey key) override;

    // What the application uses: this file in its application-support folder,
    // one object per opened ticket detail.
    static constexpr QLatin1StringView fileName { "tickets.sqlite3" };
    static constexpr qint32 defaultBusyTimeoutMilliseconds = 3000;

private:
    QUrl m_fileURL;
    qint32 m_busyTimeoutMilliseconds;
    // Shared with the jobs in flight, so that they outlive the object.
    std::shared_ptr<SerialQueue> m_queue;
};
