#include "Await.h"
#include "Files/FileError.h"
#include "SQLiteTicketCache/SQLiteTicketCache.h"
#include "SavedBoards/SavedBoardStore.h"
#include "TicketCache/CacheError.h"
#include "TicketCache/TicketCacheKey.h"
#include "Wire/DecodingError.h"
#include "Wire/WireEncoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <functional>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Lets a Ticket travel inside a QVariant, which the test data table needs for a column of that
// type.
Q_DECLARE_METATYPE(Ticket)

namespace {

// Has no trailing slash, and the key tests depend on that: the same URL with a slash gives another
// digest.
const QUrl apiURL(QStringLiteral("https://orvo.example/api/v1"));

// URL, account and backlog are fixed, so two keys from here differ only when the ticket ids do.
// Backlog 7 is also the backlogId that minimalTicket sets.
TicketCacheKey keyFor(qint64 ticketID)
{
    return TicketCacheKey(apiURL, QStringLiteral("ann@example.com"), 7, ticketID);
}

// Sets just the plain fields and leaves the optional ones absent. The id also goes into issueKey,
// so 1025 gives "ORV-1025" and tickets made for different ids never compare equal.
Ticket minimalTicket(qint64 id = 1025)
{
    Ticket ticket;
    ticket.id = id;
    ticket.backlogId = 7;
    ticket.title = QStringLiteral("Minimal");
    ticket.status = QStringLiteral("backlog");
    ticket.issueKey = QStringLiteral("ORV-%1").arg(id);
    ticket.priority = QStringLiteral("low");
    return ticket;
}

// Every optional field set, with text that JSON has to escape.
Ticket fullTicket()
{
    Ticket ticket = minimalTicket();
    // Mixes characters that take different paths through JSON: quotes and a backslash that need
    // escaping, a slash, a two-byte UTF-8 letter, and an emoji that is two UTF-16 units in the
    // QString but four bytes in UTF-8.
    ticket.title = QStringLiteral("Caf\u00e9 \"quoted\" a/b \\ \U0001F600");
    ticket.assigneeId = 42;
    ticket.assigneeName = QStringLiteral("Zo\u00eb");
    ticket.dueDate = QStringLiteral("2024-03-01");
    ticket.commentCount = 2;
    ticket.progress = 50;
    ticket.description = QStringLiteral("# Heading\n\n* item\t</script>");
    ticket.descriptionFormat = QStringLiteral("markdown");
    ticket.updatedAt = QStringLiteral("2024-02-01T10:00:00Z");
    TicketAttachment attachment;
    attachment.id = 9;
    attachment.fileName = QStringLiteral("screen shot.png");
    attachment.contentType = QStringLiteral("image/png");
    attachment.byteSize = 123456;
    attachment.url = QStringLiteral("/rails/active_storage/9");
    // Carries little more than an id and a deletion time, so absent fields inside a list element
    // are exercised too, next to an element that has them.
    TicketAttachment bare;
    bare.id = 10;
    bare.deletedAt = QStringLiteral("2024-02-02T00:00:00Z");
    ticket.attachments = QList<TicketAttachment> { attachment, bare };
    ticket.attachmentCount = 2;
    TicketComment comment;
    comment.id = 501;
    comment.authorId = 42;
    comment.body = QStringLiteral("Looks good");
    comment.bodyFormat = QStringLiteral("markdown");
    comment.bodyHtml = QStringLiteral("<p>Looks good</p>");
    comment.createdAt = QStringLiteral("2024-02-01T11:00:00Z");
    comment.updatedAt = QStringLiteral("2024-02-01T12:00:00Z");
    TicketComment deleted;
    deleted.id = 502;
    deleted.deletedAt = QStringLiteral("2024-02-03T00:00:00Z");
    ticket.comments = QList<TicketComment> { comment, deleted };
    // The ticket holds 2 of 5 comments, so this describes a partly loaded list with a cursor for
    // the next page.
    CommentPagination pagination;
    pagination.perPage = 2;
    pagination.totalCount = 5;
    pagination.nextCursor = QStringLiteral("b64/cursor==");
    ticket.commentsPagination = pagination;
    return ticket;
}

// The failure an operation raised, as a short text, so a failing row shows
// what came instead.
template<typename Function> QString failureOf(Function &&function)
{
    // Handlers are tried from top to bottom, so the specific types must stay above std::exception,
    // which would otherwise take whatever derives from it. Only CacheError adds its code, since
    // that number is what tells its rows apart.
    try {
        function();
    } catch (const CacheError &error) {
        return QStringLiteral("CacheError %1").arg(error.code());
    } catch (const DecodingError &) {
        return QStringLiteral("DecodingError");
    } catch (const FileError &) {
        return QStringLiteral("FileError");
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
    // Matches no expected failure in the data rows, so an operation that wrongly succeeds fails
    // the comparison and says so.
    return QStringLiteral("(nothing thrown)");
}

// The mask drops the file type bits: a regular file reported as 0100600 becomes 0600. On failure
// the result is mode_t(-1), which no masked value can equal, so a missing path fails a comparison.
// Links are followed.
mode_t modeOf(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

// A connection of the test's own, beside the cache's, to look at and tamper
// with the file the way another program would.
class RawDatabase {
public:
    // Opens without the create flag, so looking at a path never makes a database there. SQLite can
    // hand back a handle even when opening fails; it still has to be closed, and the null left
    // behind is what isOpen reports.
    explicit RawDatabase(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr)
            != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    RawDatabase(const RawDatabase &) = delete;
    RawDatabase &operator=(const RawDatabase &) = delete;
    // Closing a null handle does nothing. Closing a real one also rolls back a transaction left
    // open, so a test that returns early does not leave the file locked.
    ~RawDatabase() { sqlite3_close(m_db); }

    [[nodiscard]] bool isOpen() const { return m_db; }

    // A transaction begun here stays open after the call, and so do its locks, until a later call
    // ends it. The tests use that to block the cache for a chosen stretch.
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

    // Puts bytes under a digest without going through the encoder, replacing a row already there.
    // asText selects SQLite's storage class, so the same bytes can be stored as TEXT or as a BLOB.
    bool insert(const QString &digest, const QByteArray &payload, bool asText)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO ticket_cache_v1(cache_key,payload) VALUES (?,?)",
                -1, &stmt, nullptr)
            != SQLITE_OK)
            return false;
        const QByteArray key = digest.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on how
        // long the byte array lives. Parameters count from 1, result columns from 0.
        sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        // A non-null pointer with length 0 stores an empty value, not NULL.
        if (asText)
            sqlite3_bind_text(stmt, 2, payload.constData(), int(payload.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_blob(stmt, 2, payload.constData(), int(payload.size()), SQLITE_TRANSIENT);
        // An insert returns no rows, so success is SQLITE_DONE rather than SQLITE_ROW. The code is
        // kept before finalizing, because the statement has to be released on either outcome.
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

    // Row count of a query, or -1.
    qint64 count(const char *sql)
    {
        // Steps through the result instead of reading a number from it, so the query has to select
        // the rows themselves. A COUNT(*) query would give 1 whatever the table holds.
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            return -1;
        qint64 rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(stmt);
        return rows;
    }

    // Returns the stored bytes undecoded, or an empty array when there is no such row. The copy is
    // made before finalizing, since the column pointer is valid only while the statement stays on
    // that row.
    QByteArray payload(const QString &digest)
    {
        sqlite3_stmt *stmt = nullptr;
        QByteArray result;
        if (sqlite3_prepare_v2(
                m_db, "SELECT payload FROM ticket_cache_v1 WHERE cache_key = ?", -1, &stmt, nullptr)
            != SQLITE_OK)
            return result;
        const QByteArray key = digest.toUtf8();
        sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            result = QByteArray(
                static_cast<const char *>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
        sqlite3_finalize(stmt);
        return result;
    }

private:
    // Null means opening failed; otherwise this object owns the connection.
    sqlite3 *m_db = nullptr;
};

} // namespace

class TestTicketCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void digestInput_data();
    void digestInput();
    void keysCompare_data();
    void keysCompare();

    void readNeverWritten();
    void writtenTicketReadsBack_data();
    void writtenTicketReadsBack();
    void laterWriteReplaces();
    void unreadablePayload_data();
    void unreadablePayload();
    void fileModeRestored_data();
    void fileModeRestored();
    void unusableLocation_data();
    void unusableLocation();
    void plantedFileIsRefused_data();
    void plantedFileIsRefused();
    void plantedSideFileIsCleared_data();
    void plantedSideFileIsCleared();
    void failedWriteKeepsEarlierCopy_data();
    void failedWriteKeepsEarlierCopy();
    void objectsShareOneFile();
    void destroyedWhileWaiting();
    void errorText();

private:
    // init creates only the temporary folder, not "store". Tests that do not make it themselves
    // therefore also check that the cache does.
    [[nodiscard]] QString databasePath() const
    {
        return m_dir->filePath(QStringLiteral("store/tickets.sqlite3"));
    }
    // Each call gives an independent object over the same file, which is how the tests stand in
    // for several users of one cache. A timeout of 0 makes a locked database fail at once.
    [[nodiscard]] std::unique_ptr<SQLiteTicketCache> makeCache(qint32 busyTimeout = 10000) const
    {
        return std::make_unique<SQLiteTicketCache>(QUrl::fromLocalFile(databasePath()), busyTimeout);
    }

    // Owns the folder on disk; replacing or destroying it removes the folder with everything
    // inside.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTicketCache::init()
{
    // Assigning a new folder deletes the one from the preceding run, so a database never carries
    // over from one row to the next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The digest is taken over a compact JSON array of four strings: URL, account, backlog id, ticket
// id. The ids are quoted and slashes are written as \/, so changing either detail changes every
// digest. An empty account still takes its place in the array.
void TestTicketCache::digestInput_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("account");
    QTest::addColumn<qint64>("backlogID");
    QTest::addColumn<qint64>("ticketID");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("digest");

    // The digests were computed apart from this code: printf '%s' '<input>' | sha256sum
    QTest::newRow("plain")
        << apiURL << "ann@example.com" << qint64(7) << qint64(1025)
        << QByteArray("[\"https:\\/\\/orvo.example\\/api\\/v1\",\"ann@example.com\",\"7\",\"1025\"]")
        << "215a8f73b14608ccf621bbf3c959d119b951a3c9a897546cfe64149b864b6167";
    // The slash is kept rather than normalized away, so this URL gives a different digest from the
    // row above.
    QTest::newRow("trailing slash")
        << QUrl("https://orvo.example/api/v1/") << "ann@example.com" << qint64(7) << qint64(1025)
        << QByteArray("[\"https:\\/\\/orvo.example\\/api\\/v1\\/\",\"ann@example.com\",\"7\",\"1025\"]")
        << "80c56270dbd8861a920a3c9b60cc5f4c4828398d76f7a7d94c810a817af59716";
    // In the expected bytes a \x escape runs on until a character that is not a hex digit. Here
    // '.', 'l' and 'm' end them; a letter from a to f in that place would need the literal to be
    // split.
    QTest::newRow("non-ASCII account, lower-cased, raw UTF-8")
        << apiURL << QStringLiteral("Zo\u00eb.M\u00fcller@Ex\u00e4mple.ORG") << qint64(61) << qint64(1)
        << QByteArray(
               "[\"https:\\/\\/orvo.example\\/api\\/v1\",\"zo\xc3\xab.m\xc3\xbcller@ex\xc3\xa4mple.org\","
               "\"61\",\"1\"]")
        << "a8d58908c4293d22df4be055a1350ede1d71e2463a4bdfe940da31b77a2407e4";
    // The largest id keeps all 19 digits because it is written as a string. As a double it would
    // round to 9223372036854775808.
    QTest::newRow("quote, backslash and slash in the account")
        << QUrl("http://127.0.0.1:8443/") << "Q\"uote\\Back/slash" << qint64(0)
        << std::numeric_limits<qint64>::max()
        << QByteArray("[\"http:\\/\\/127.0.0.1:8443\\/\",\"q\\\"uote\\\\back\\/slash\",\"0\","
                      "\"9223372036854775807\"]")
        << "6e192d94597bef6eca3667387a442564510537126037db64b06813e7bac12833";
    // The URL is taken percent-encoded, as it goes on the wire.
    QTest::newRow("non-ASCII path, empty account")
        << QUrl(QStringLiteral("https://orvo.example/\u00e4rger/API")) << "" << qint64(1) << qint64(2)
        << QByteArray("[\"https:\\/\\/orvo.example\\/%C3%A4rger\\/API\",\"\",\"1\",\"2\"]")
        << "f03dfc36b479c65063b58c034263fcc12f80b530547b4e100259c05fbaef436f";
}

void TestTicketCache::digestInput()
{
    QFETCH(QUrl, url);
    QFETCH(QString, account);
    QFETCH(qint64, backlogID);
    QFETCH(qint64, ticketID);
    QFETCH(QByteArray, input);
    QFETCH(QString, digest);

    // The text is compared before its hash, so a wrong encoding shows up as readable JSON instead
    // of two unrelated digests.
    QCOMPARE(TicketCacheKey::digestInput(url, account, backlogID, ticketID), input);
    QCOMPARE(TicketCacheKey(url, account, backlogID, ticketID).digest, digest);
}

// Each row changes something about the key of ticket 1025 and says whether the result still counts
// as the same key. Only the letter case of the account is ignored; the case of the URL path is
// not.
void TestTicketCache::keysCompare_data()
{
    QTest::addColumn<QUrl>("otherURL");
    QTest::addColumn<QString>("otherAccount");
    QTest::addColumn<qint64>("otherBacklogID");
    QTest::addColumn<qint64>("otherTicketID");
    QTest::addColumn<bool>("same");

    QTest::newRow("account differs in letter case only")
        << apiURL << "ANN@Example.COM" << qint64(7) << qint64(1025) << true;
    QTest::newRow("trailing slash") << QUrl("https://orvo.example/api/v1/") << "ann@example.com" << qint64(7)
                                    << qint64(1025) << false;
    QTest::newRow("path letter case")
        << QUrl("https://orvo.example/API/v1") << "ann@example.com" << qint64(7) << qint64(1025) << false;
    QTest::newRow("other account") << apiURL << "bob@example.com" << qint64(7) << qint64(1025) << false;
    QTest::newRow("other backlog") << apiURL << "ann@example.com" << qint64(8) << qint64(1025) << false;
    QTest::newRow("other ticket") << apiURL << "ann@example.com" << qint64(7) << qint64(1026) << false;
    // Joined without the array, 710 and 25 would read like 7 and 1025.
    QTest::newRow("digits moved between the ids")
        << apiURL << "ann@example.com" << qint64(710) << qint64(25) << false;
}

void TestTicketCache::keysCompare()
{
    QFETCH(QUrl, otherURL);
    QFETCH(QString, otherAccount);
    QFETCH(qint64, otherBacklogID);
    QFETCH(qint64, otherTicketID);
    QFETCH(bool, same);

    const TicketCacheKey other(otherURL, otherAccount, otherBacklogID, otherTicketID);
    QCOMPARE(other == keyFor(1025), same);
    // A SHA-256 digest is 32 bytes, hence 64 hex characters.
    QCOMPARE(other.digest.size(), 64);
}

void TestTicketCache::readNeverWritten()
{
    const QString folder = m_dir->filePath(QStringLiteral("new/deeper"));
    SQLiteTicketCache cache(QUrl::fromLocalFile(folder + u"/tickets.sqlite3"), 1000);
    // Constructing the cache touches nothing on disk; the folders first appear with the read
    // below.
    QVERIFY(!QFile::exists(folder));

    // A key that was never stored gives an empty optional, not an exception, even when the
    // database itself did not exist yet.
    QCOMPARE(Await::result(cache.read(keyFor(1))), std::optional<Ticket>());

    // Every level made here is owner-only; the temporary folder above was not ours.
    QCOMPARE(modeOf(m_dir->filePath(QStringLiteral("new"))), mode_t(0700));
    // Both levels are checked, since a recursive mkdir could leave one of them with the default
    // mode.
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(folder + u"/tickets.sqlite3"), mode_t(0600));
    RawDatabase raw(folder + u"/tickets.sqlite3");
    // The read alone has to create the table, which unreadablePayload relies on before it inserts
    // its own row.
    QCOMPARE(
        raw.count("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'ticket_cache_v1'"), 1);
    QCOMPARE(raw.count("SELECT * FROM ticket_cache_v1"), 0);
}

void TestTicketCache::writtenTicketReadsBack_data()
{
    QTest::addColumn<Ticket>("ticket");

    QTest::newRow("every field, comments and their paging") << fullTicket();
    QTest::newRow("optional fields absent, no comments loaded") << minimalTicket();
}

void TestTicketCache::writtenTicketReadsBack()
{
    QFETCH(Ticket, ticket);
    const TicketCacheKey key = keyFor(ticket.id);

    // The writer stays alive while the reader opens the file, so both objects have it in use
    // together.
    auto writer = makeCache();
    Await::result(writer->write(ticket, key));
    QCOMPARE(Await::result(writer->read(key)), std::optional<Ticket>(ticket));
    // Another object over the same file, as the next opened detail has.
    auto reader = makeCache();
    QCOMPARE(Await::result(reader->read(key)), std::optional<Ticket>(ticket));
    // The neighbouring id must miss, which shows that the lookup goes by key and does not return
    // whatever row is there.
    QCOMPARE(Await::result(reader->read(keyFor(ticket.id + 1))), std::optional<Ticket>());

    // Field names as keys, nothing for absent optionals.
    RawDatabase raw(databasePath());
    // Comparing the raw bytes with the encoder's output fixes the stored format itself. A round
    // trip alone would also pass with any other format that the cache could read back.
    const QByteArray stored = raw.payload(key.digest);
    QCOMPARE(stored, WireEncoder::encode(ticket));
    QVERIFY(stored.contains("\"backlogId\":7"));
    QVERIFY(!stored.contains("backlog_id"));
    QCOMPARE(stored.contains("\"commentsPagination\""), ticket.commentsPagination.has_value());
}

void TestTicketCache::laterWriteReplaces()
{
    const TicketCacheKey key = keyFor(1025);
    Ticket first = minimalTicket();
    Ticket second = fullTicket();
    auto cache = makeCache();

    // Started together: the object runs them in the order they were asked for.
    QCoro::Task<> one = cache->write(first, key);
    QCoro::Task<> two = cache->write(second, key);
    // Asked for after both writes and before either is awaited, so it must see the second ticket.
    // The first one, or an empty result, would mean the order was lost.
    QCoro::Task<std::optional<Ticket>> after = cache->read(key);
    Await::result(std::move(one));
    Await::result(std::move(two));
    QCOMPARE(Await::result(std::move(after)), std::optional<Ticket>(second));

    RawDatabase raw(databasePath());
    // Both writes use one key, so the second must replace the row and not add another.
    QCOMPARE(raw.count("SELECT * FROM ticket_cache_v1"), 1);
}

// Two kinds of damage are told apart. An empty value is reported as SQLite's own code for a
// corrupt database, 11, while bytes that are present but do not decode give a DecodingError.
void TestTicketCache::unreadablePayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("asText");
    QTest::addColumn<QString>("failure");

    QTest::newRow("empty blob") << QByteArray("") << false << "CacheError 11";
    QTest::newRow("empty text") << QByteArray("") << true << "CacheError 11";
    // Valid JSON, but with backlog_id and issue_key where the cache stores backlogId and the like.
    // It must be rejected, not read as a ticket with fields missing.
    QTest::newRow("service wire keys") << QByteArray(
        "{\"id\":1025,\"backlog_id\":7,\"title\":\"T\",\"status\":\"backlog\",\"issue_key\":\"ORV-1\","
        "\"priority\":\"low\"}") << false
                                       << "DecodingError";
    QTest::newRow("not JSON") << QByteArray("{\"id\":") << false << "DecodingError";
}

void TestTicketCache::unreadablePayload()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, asText);
    QFETCH(QString, failure);
    const TicketCacheKey key = keyFor(1025);

    auto cache = makeCache();
    // The first use creates the table that the foreign row goes into.
    QCOMPARE(Await::result(cache->read(key)), std::optional<Ticket>());
    {
        // The inner scope closes this connection before the cache reads again.
        RawDatabase raw(databasePath());
        QVERIFY(raw.insert(key.digest, payload, asText));
    }

    QCOMPARE(failureOf([&] { Await::result(cache->read(key)); }), failure);
    // The object stays usable after a failure.
    Await::result(cache->write(minimalTicket(), key));
    // The write goes to the damaged key itself, so a bad row is replaced by the next good copy.
    QCOMPARE(Await::result(cache->read(key)), std::optional<Ticket>(minimalTicket()));
}

void TestTicketCache::fileModeRestored_data()
{
    QTest::addColumn<bool>("byWrite");

    QTest::newRow("read") << false;
    QTest::newRow("write") << true;
}

void TestTicketCache::fileModeRestored()
{
    QFETCH(bool, byWrite);
    const QString folder = QFileInfo(databasePath()).absolutePath();

    auto cache = makeCache();
    Await::result(cache->write(minimalTicket(), keyFor(1025)));
    QCOMPARE(modeOf(folder), mode_t(0700));
    QCOMPARE(modeOf(databasePath()), mode_t(0600));

    // The same object has already written to this file, so the mode has to be restored by a later
    // operation, not just when the database is first created.
    QCOMPARE(::chmod(QFile::encodeName(databasePath()).constData(), 0644), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // The read must also return the earlier ticket, so tightening the mode may not discard or
    // recreate the database.
    if (byWrite)
        Await::result(cache->write(fullTicket(), keyFor(1025)));
    else
        QCOMPARE(Await::result(cache->read(keyFor(1025))), std::optional<Ticket>(minimalTicket()));

    QCOMPARE(modeOf(databasePath()), mode_t(0600));
    // Only folders the cache creates are made owner-only; an existing one is
    // left as its owner set it.
    QCOMPARE(modeOf(folder), mode_t(0755));
}

void TestTicketCache::unusableLocation_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QString>("failure");

    // Set up in unusableLocation: "plain" is a regular file, "folder" a folder.
    QTest::newRow("the database is a folder") << "folder"
                                              << "FileError";
    QTest::newRow("its folder is a file") << "plain/tickets.sqlite3"
                                          << "FileError";
    QTest::newRow("a parent folder is a file") << "plain/sub/tickets.sqlite3"
                                               << "FileError";
}

void TestTicketCache::unusableLocation()
{
    QFETCH(QString, relativePath);
    QFETCH(QString, failure);
    // Opening for writing and closing again leaves an empty regular file, which then stands where
    // two of the rows need a folder.
    QFile plain(m_dir->filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));

    // The constructor stands outside failureOf, so a bad location has to be reported by read and
    // write, not here.
    SQLiteTicketCache cache(QUrl::fromLocalFile(m_dir->filePath(relativePath)), 1000);
    QCOMPARE(failureOf([&] { Await::result(cache.read(keyFor(1))); }), failure);
    // Repeats the failure on the same object: the failed read must not leave it in a state where
    // the write seems to succeed.
    QCOMPARE(failureOf([&] { Await::result(cache.write(minimalTicket(), keyFor(1))); }), failure);
}

void TestTicketCache::plantedFileIsRefused_data()
{
    QTest::addColumn<QString>("planted"); // "link" to `target`, or "fifo"
    QTest::addColumn<QString>("target"); // beside the store's folder; empty: none
    QTest::addColumn<QByteArray>("content"); // of the target

    QTest::newRow("a link to a file outside") << "link"
                                              << "elsewhere" << QByteArray("not ours");
    // SQLite accepts a zero-length file as a new database, so following this link would fill the
    // target. The later content check would catch that.
    QTest::newRow("a link to an empty file") << "link"
                                             << "empty" << QByteArray();
    QTest::newRow("a dangling link") << "link"
                                     << "missing" << QByteArray();
    QTest::newRow("a named pipe") << "fifo" << QString() << QByteArray();
}

// A file put in the database's place is refused like a corrupt database: its
// target keeps its mode and content, a dangling link creates nothing, and a
// pipe does not block the cache.
void TestTicketCache::plantedFileIsRefused()
{
    QFETCH(QString, planted);
    QFETCH(QString, target);
    QFETCH(QByteArray, content);
    // Made by the test because the planted entry has to be in place before the cache first runs.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("store")));
    const QString targetPath = m_dir->filePath(target);
    // Only then is there a file to create and check afterwards. The pipe row has no target, and
    // the dangling link needs its target to stay missing.
    const bool targetExists = target != u"missing" && !target.isEmpty();
    if (targetExists) {
        QFile file(targetPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        // Group and other can read the target, so a cache that followed the link and set 0600
        // would leave a visible change.
        QVERIFY(::chmod(QFile::encodeName(targetPath).constData(), 0644) == 0);
    }
    const QByteArray place = QFile::encodeName(databasePath());
    // A relative link is resolved from the folder that holds it: "../elsewhere" inside "store"
    // points at "elsewhere" in the temporary folder, the same path as targetPath.
    if (planted == u"link")
        QVERIFY(::symlink(QFile::encodeName("../" + target).constData(), place.constData()) == 0);
    else
        QVERIFY(::mkfifo(place.constData(), 0600) == 0);

    auto cache = makeCache(1000);
    QCOMPARE(failureOf([&] { Await::result(cache->write(fullTicket(), keyFor(1))); }), "FileError");
    QCOMPARE(failureOf([&] { Await::result(cache->read(keyFor(1))); }), "FileError");

    if (targetExists) {
        QFile file(targetPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        // Both read bits must still be set. Comparing with the full pair matters, since a test for
        // nonzero would pass with one of them lost.
        QCOMPARE(QFileInfo(targetPath).permissions() & (QFile::ReadGroup | QFile::ReadOther),
            QFile::ReadGroup | QFile::ReadOther);
    } else if (!target.isEmpty()) {
        QVERIFY(!QFileInfo::exists(targetPath));
    }
}

void TestTicketCache::plantedSideFileIsCleared_data()
{
    QTest::addColumn<QString>("database"); // the ticket cache's or the saved boards'
    QTest::addColumn<QString>("suffix"); // of the file SQLite keeps beside it
    QTest::addColumn<QString>("planted"); // "pipe", "link" (to a file outside), "folder" or "full folder"

    for (const QString database : { SQLiteTicketCache::fileName, SavedBoardStore::fileName }) {
        for (const char *suffix : { "-journal", "-wal", "-shm" }) {
            for (const char *planted : { "pipe", "link", "folder", "full folder" }) {
                QTest::addRow("%s%s: a %s", qPrintable(database), suffix, planted)
                    << database << QString::fromLatin1(suffix) << QString::fromLatin1(planted);
            }
        }
    }
}

// Something planted where SQLite keeps its journal, write-ahead log or shared
// memory is never opened: a pipe would hold the worker (and quitting) forever,
// a link would have the journal written into the file it leads to, a folder
// would fail every read. It is taken away and the store goes on with what it
// held; a folder with anything in it is left alone and the store refused.
// Either way the workers are free again at once.
void TestTicketCache::plantedSideFileIsCleared()
{
    QFETCH(QString, database);
    QFETCH(QString, suffix);
    QFETCH(QString, planted);
    const QString path = m_dir->filePath(QStringLiteral("store/") + database);
    const QString side = path + suffix;
    const QUrl url = QUrl::fromLocalFile(path);

    // Each store as a writer and a check that it still holds what it wrote.
    // Records larger than a pipe's buffer, so that a write into a pipe would block.
    const auto ticketOf = [](qint64 id) {
        Ticket ticket = minimalTicket(id);
        ticket.description = QString(id * 128 * 1024, u'x');
        return ticket;
    };
    std::function<void(qint64)> write;
    std::function<bool(qint64)> holds;
    SQLiteTicketCache tickets(url, 1000);
    SavedBoardStore boards(url, 1000);
    if (database == SQLiteTicketCache::fileName) {
        write = [&](qint64 id) { Await::result(tickets.write(ticketOf(id), keyFor(id))); };
        holds = [&](qint64 id) { return Await::result(tickets.read(keyFor(id))) == ticketOf(id); };
    } else {
        const auto boardOf = [ticketOf](qint64 id) {
            SavedBoard board;
            board.backlog.id = id;
            board.backlog.name = QStringLiteral("Backlog %1").arg(id);
            board.tickets = { ticketOf(id) };
            board.savedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + id, Qt::UTC);
            return board;
        };
        const auto key
            = [](qint64 id) { return SavedBoardKey(apiURL, QStringLiteral("ann@example.com"), id, {}); };
        write = [&, boardOf, key](qint64 id) { Await::result(boards.write(boardOf(id), key(id))); };
        holds = [&, boardOf, key](qint64 id) { return Await::result(boards.read(key(id))) == boardOf(id); };
    }
    // What an operation ended with, as failureOf() names it; a read of other
    // content than was written is a failure too.
    const auto written = [&](qint64 id) { return failureOf([&] { write(id); }); };
    const auto readBack = [&](qint64 id) {
        return failureOf([&] {
            if (!holds(id))
                throw std::runtime_error("other content read back");
        });
    };
    const QString fine = QStringLiteral("(nothing thrown)");
    // A store with pages in it: SQLite then looks for a journal to roll back
    // and a log to read on every operation.
    QCOMPARE(written(1), fine);
    QCOMPARE(readBack(1), fine);

    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere"));
    {
        QFile other(elsewhere);
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("kept") == 4);
    }
    QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0644) == 0);
    const QByteArray place = QFile::encodeName(side);
    if (planted == u"pipe") {
        QVERIFY(::mkfifo(place.constData(), 0600) == 0);
    } else if (planted == u"link") {
        QVERIFY(::symlink(QFile::encodeName(elsewhere).constData(), place.constData()) == 0);
    } else {
        QVERIFY(QDir().mkpath(side));
        if (planted == u"full folder")
            QVERIFY(QFile::copy(elsewhere, side + QStringLiteral("/kept")));
    }

    if (planted == u"full folder") {
        QCOMPARE(written(2), "FileError");
        QCOMPARE(readBack(1), "FileError");
        QFile kept(side + QStringLiteral("/kept"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
    } else {
        QCOMPARE(readBack(1), fine);
        QCOMPARE(written(2), fine);
        QCOMPARE(readBack(2), fine);
        QCOMPARE(readBack(1), fine);
        struct stat info { };
        QVERIFY(::lstat(place.constData(), &info) != 0 || S_ISREG(info.st_mode));
    }
    // The file a link led to is neither written nor changed.
    QFile other(elsewhere);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("kept"));
    QCOMPARE(modeOf(elsewhere), mode_t(0644));
    // Nothing of the store's is left waiting on a worker: the application's
    // exit, which waits for them, returns at once.
    QVERIFY2(QThreadPool::globalInstance()->waitForDone(30000), "a store's worker is still busy");
}

void TestTicketCache::failedWriteKeepsEarlierCopy_data()
{
    // The SQL in obstruct makes the next cache write fail, and clear removes the obstacle again;
    // both run on the raw connection. The failures are SQLite's primary codes, 5 for busy and 19
    // for constraint, the latter being what RAISE(ABORT) reports.
    QTest::addColumn<QByteArray>("obstruct");
    QTest::addColumn<QByteArray>("clear");
    QTest::addColumn<QString>("failure");

    // Another connection holds the write lock and the cache does not wait.
    QTest::newRow("locked by another connection")
        << QByteArray("BEGIN IMMEDIATE") << QByteArray("ROLLBACK") << "CacheError 5";
    // The row is changed and the statement then fails: SQLite must undo the
    // change, since the upsert is one statement.
    QTest::newRow("statement aborted after the change")
        << QByteArray(
               "CREATE TRIGGER refuse AFTER UPDATE ON ticket_cache_v1 BEGIN SELECT RAISE(ABORT, 'no'); END")
        << QByteArray("DROP TRIGGER refuse") << "CacheError 19";
}

void TestTicketCache::failedWriteKeepsEarlierCopy()
{
    QFETCH(QByteArray, obstruct);
    QFETCH(QByteArray, clear);
    QFETCH(QString, failure);
    const TicketCacheKey key = keyFor(1025);

    auto cache = makeCache(0);
    // The row must exist beforehand: the second write then updates it, which is what fires the
    // AFTER UPDATE trigger. A first insert would not.
    Await::result(cache->write(minimalTicket(), key));
    RawDatabase raw(databasePath());
    QVERIFY(raw.isOpen());
    QVERIFY(raw.exec(obstruct.constData()));

    QCOMPARE(failureOf([&] { Await::result(cache->write(fullTicket(), key)); }), failure);

    // The lock or trigger has to go before the check, so that the read tells about the stored row
    // and not about the obstacle.
    QVERIFY(raw.exec(clear.constData()));
    QCOMPARE(Await::result(cache->read(key)), std::optional<Ticket>(minimalTicket()));
    QCOMPARE(raw.count("SELECT * FROM ticket_cache_v1"), 1);
}

void TestTicketCache::objectsShareOneFile()
{
    // Gives 50 writes in all. The ids run from 1000 to 1024 and from 2000 to 2024, so no two
    // writes share a key and each ticket must survive.
    constexpr int perObject = 25;
    auto first = makeCache();
    auto second = makeCache();

    // All started before any is awaited: the two objects work at the same
    // time and meet only in SQLite's locks.
    std::vector<QCoro::Task<>> writes;
    for (int i = 0; i < perObject; ++i) {
        writes.push_back(first->write(minimalTicket(1000 + i), keyFor(1000 + i)));
        writes.push_back(second->write(minimalTicket(2000 + i), keyFor(2000 + i)));
    }
    for (QCoro::Task<> &write : writes)
        Await::result(std::move(write));

    // A third object reads the rows back, so the result comes from the file and not from anything
    // the two writers may hold.
    auto reader = makeCache();
    for (int i = 0; i < perObject; ++i) {
        QCOMPARE(
            Await::result(reader->read(keyFor(1000 + i))), std::optional<Ticket>(minimalTicket(1000 + i)));
        QCOMPARE(
            Await::result(reader->read(keyFor(2000 + i))), std::optional<Ticket>(minimalTicket(2000 + i)));
    }
}

void TestTicketCache::destroyedWhileWaiting()
{
    const TicketCacheKey key = keyFor(1025);
    // The temporary cache lives to the end of this statement, by which time the write is done. The
    // file must exist before the raw connection opens, because that one does not create it.
    Await::result(makeCache()->write(minimalTicket(), key));

    // Holding the file locked keeps the next operations waiting for as long
    // as the test wants, without any timing.
    RawDatabase raw(databasePath());
    QVERIFY(raw.exec("BEGIN EXCLUSIVE"));
    // The long timeout makes the operations wait for the lock; with a short one they could fail as
    // busy before the test lets go.
    auto cache = makeCache(60000);
    QCoro::Task<> write = cache->write(fullTicket(), key);
    QCoro::Task<std::optional<Ticket>> read = cache->read(key);
    // Both must still be pending here, otherwise the destruction below would not happen while work
    // is waiting.
    QVERIFY(!write.isReady());
    QVERIFY(!read.isReady());

    // Must return without waiting for the pending work. The lock is released only by the next
    // statement on this same thread, so a destructor that waited would hold up the very COMMIT it
    // needs.
    cache.reset();
    QVERIFY(raw.exec("COMMIT"));

    // What was asked for still happens; only its caller is gone.
    Await::result(std::move(write));
    // The read was asked for after the write, so it must return the full ticket even though the
    // cache object is gone.
    QCOMPARE(Await::result(std::move(read)), std::optional<Ticket>(fullTicket()));
    QCOMPARE(Await::result(makeCache()->read(key)), std::optional<Ticket>(fullTicket()));
}

void TestTicketCache::errorText()
{
    // SQLITE_BUSY is 5, the same number that the locked row of failedWriteKeepsEarlierCopy
    // expects.
    const CacheError error(SQLITE_BUSY);
    QCOMPARE(error.code(), 5);
    QCOMPARE(CacheError::domain(), "SQLiteTicketCache");
    QCOMPARE(error.errorDescription(), "SQLite cache is unavailable. The app will keep using Orvo directly.");
    QCOMPARE(QString::fromUtf8(error.what()), error.errorDescription());
    // Through the base type the text must stay the same, so code that knows only DisplayableError
    // shows the same message.
    const DisplayableError &shown = error;
    QCOMPARE(shown.errorDescription(), error.errorDescription());
}

// Runs the tests under a QCoreApplication, so no display is needed. The include below brings in
// moc's output, which a Q_OBJECT class defined in a .cpp file requires.
QTEST_GUILESS_MAIN(TestTicketCache)
#include "tst_ticketcache.moc"
