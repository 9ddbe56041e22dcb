/*
 * Exercises a store that keeps board snapshots in one SQLite file, working on real files so that
 * eviction, damage, permissions and foreign entries at the path can be checked. `init` gives each
 * test function and data row a path of its own; `store()` opens a new object on it, `keyFor` and
 * `boardOf` make predictable keys and boards, and calls pass through `Await::result`, which yields
 * the value or throws. Where the outcome on disk matters, `modeOf`, `integrity` and `execute` go
 * round the store and inspect or alter the file directly.
 */
#include "Await.h"
#include "SavedBoards/SavedBoardStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// Its host, `orvo.example`, is what the digests in the forgetting test are built from, so the two
// must stay in step.
const QUrl apiURL(QStringLiteral("https://orvo.example/api/v1"));

// Service and account are fixed here, so two keys from this helper can differ only by backlog and
// filters.
SavedBoardKey keyFor(qint64 backlogID, const BoardFilters &filters = {})
{
    return SavedBoardKey(apiURL, QStringLiteral("ann@example.com"), backlogID, filters);
}

// A board of two columns, the first with a second page loaded; `fill` makes
// each ticket's title that many bytes long.
SavedBoard boardOf(qint64 backlogID, int tickets = 3, qsizetype fill = 0)
{
    // The result depends on the arguments alone, so two calls with equal arguments compare equal;
    // tests rely on this when they build the expected board a second time.
    SavedBoard board;
    board.backlog.id = backlogID;
    // An accented letter, quotes and a slash make the round trip cover text that needs encoding or
    // escaping.
    board.backlog.name = QStringLiteral("Caf\u00e9 \"board\" a/b");
    board.backlog.ticketStatuses
        = { { QStringLiteral("todo"), QStringLiteral("To Do"), QStringLiteral("0C66E4"), 2 },
              { QStringLiteral("done"), QStringLiteral("Done"), QStringLiteral("22A06B"), 1 } };
    // One member has an address and the other has none, so both states of the optional must
    // survive saving.
    board.backlog.members = { { 7, QStringLiteral("Ada"), QStringLiteral("ada@orvo.example") },
        { 8, QStringLiteral("Bo"), std::nullopt } };
    for (int i = 0; i < tickets; ++i) {
        Ticket t;
        t.id = 1000 + i;
        t.backlogId = backlogID;
        // With `fill` the title repeats one ASCII letter, so characters and UTF-8 bytes agree in
        // number; the letter wraps after z, so tickets 0 and 26 both get a.
        t.title = fill > 0 ? QString(fill, QChar(u'a' + i % 26)) : QStringLiteral("Ticket %1").arg(i);
        t.status = i % 2 ? QStringLiteral("done") : QStringLiteral("todo");
        t.issueKey = QStringLiteral("MOB-%1").arg(i);
        t.priority = QStringLiteral("high");
        // Only the first ticket gets an assignee and a comment count; the rest keep the defaults,
        // so set and unset fields are both stored.
        if (i == 0) {
            t.assigneeId = 7;
            t.assigneeName = QStringLiteral("Ada");
            t.commentCount = 3;
        }
        board.tickets.append(t);
    }
    board.pages.insert(QStringLiteral("todo"), { 2, 3, 25 });
    board.pages.insert(QStringLiteral("done"), { 1, 1, 1 });
    // A higher backlog id means a later time: backlog 1 gets 1700000001000 ms and backlog 2 gets
    // 1700000002000 ms. The eviction tests depend on this to know which board is oldest.
    board.savedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + backlogID * 1000, Qt::UTC);
    return board;
}

// Gives the permission bits without the file type, or 0 when `stat` fails, so a missing file
// cannot match the 0600 or 0700 expected by callers. `stat` follows links.
mode_t modeOf(const QString &path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// SQLite answers a sound database with the single row "ok" and otherwise with rows describing
// problems. If the file cannot be opened the list stays empty, so comparing with { "ok" } fails in
// that case too. Opening read-only keeps the check from creating or changing the file.
QStringList integrity(const QString &path)
{
    sqlite3 *db = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        sqlite3_exec(
            db, "PRAGMA integrity_check",
            [](void *target, int, char **values, char **) {
                static_cast<QStringList *>(target)->append(QString::fromUtf8(values[0] ? values[0] : "NULL"));
                // A non-zero return would make `sqlite3_exec` stop, losing the remaining rows.
                return 0;
            },
            &rows, nullptr);
    // SQLite can hand out a handle even when opening fails, so it is closed on both paths; closing
    // null does nothing.
    sqlite3_close(db);
    return rows;
}

// Opens without the create flag, so a missing file gives false instead of a new empty database.
// True means the statement ran, not that it changed a row.
bool execute(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
            == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

// The saved boards in their own SQLite file, on real files in a temporary folder.
class TestSavedBoards : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Both paths are set anew by `init`, while `m_dir` lasts for the whole run and removes
    // everything when destroyed.
    QString m_folder;
    QString m_path;

    // Each call builds a separate object on the current `m_path`, so a board written through one
    // and read through another must have come from the file.
    std::unique_ptr<SavedBoardStore> store() const
    {
        return std::make_unique<SavedBoardStore>(QUrl::fromLocalFile(m_path));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. The folder is
    // only named, not created, so the store has to make it; the blank in its name also puts a path
    // with a space through the URL conversion.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("%1/Orvo Kanban").arg(QTest::currentTestFunction()));
        // The tag is null for functions without data. The row "a search" ends in `Orvo
        // Kanban-a-search`, so rows of one function do not share a file.
        if (QTest::currentDataTag())
            m_folder += u'-' + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        m_path = m_folder + QStringLiteral("/boards.sqlite3");
    }

    void writtenBoardReadsBackWhole()
    {
        const auto boards = store();
        // Neither folder nor file exists yet: reading then must give an empty optional, not an
        // exception.
        QCOMPARE(Await::result(boards->read(keyFor(53))), std::nullopt);
        const SavedBoard board = boardOf(53);
        Await::result(boards->write(board, keyFor(53)));
        // Another object on the same file, as the next start of the application.
        const std::optional<SavedBoard> read = Await::result(store()->read(keyFor(53)));
        // Stops the test here when nothing was read, since the lines below dereference the
        // optional.
        QVERIFY(read);
        // Comparing part by part first makes a failure name the part that differs; the comparison
        // of whole boards comes last.
        QCOMPARE(read->backlog, board.backlog);
        QCOMPARE(read->tickets, board.tickets);
        QCOMPARE(read->pages, board.pages);
        QCOMPARE(read->savedAt, board.savedAt);
        QVERIFY(*read == board);

        // Owner-only, in a table of its own, in a file of its own.
        QCOMPARE(modeOf(m_path), mode_t(0600));
        QCOMPARE(modeOf(m_folder), mode_t(0700));
        QVERIFY(!QFile::exists(m_folder + QStringLiteral("/tickets.sqlite3")));
        QCOMPARE(integrity(m_path), QStringList { "ok" });

        // Writing the key again keeps one board, the second.
        SavedBoard second = boardOf(53, 1);
        Await::result(boards->write(second, keyFor(53)));
        QCOMPARE(Await::result(boards->read(keyFor(53))), second);
    }

    // Each row after the first changes one argument of `keyFor(53)`; `same` tells whether the key
    // must still find the board. Only the account's letter case and a search made of blanks make
    // no difference.
    void keysSeparateAccountsServicesBacklogsAndFilters_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("account");
        QTest::addColumn<qint64>("backlog");
        QTest::addColumn<QString>("search");
        QTest::addColumn<qint64>("assignee"); // 0: none
        QTest::addColumn<bool>("hideDone");
        QTest::addColumn<bool>("same");
        const QUrl other(QStringLiteral("https://other.example/api/v1"));
        QTest::newRow("the same") << apiURL << "ann@example.com" << qint64(53) << "" << qint64(0) << false
                                  << true;
        QTest::newRow("account in other case")
            << apiURL << "Ann@Example.com" << qint64(53) << "" << qint64(0) << false << true;
        QTest::newRow("another account")
            << apiURL << "bo@example.com" << qint64(53) << "" << qint64(0) << false << false;
        QTest::newRow("no account") << apiURL << "" << qint64(53) << "" << qint64(0) << false << false;
        QTest::newRow("another host")
            << other << "ann@example.com" << qint64(53) << "" << qint64(0) << false << false;
        QTest::newRow("another backlog")
            << apiURL << "ann@example.com" << qint64(61) << "" << qint64(0) << false << false;
        QTest::newRow("a search") << apiURL << "ann@example.com" << qint64(53) << "login" << qint64(0)
                                  << false << false;
        QTest::newRow("a blank search")
            << apiURL << "ann@example.com" << qint64(53) << "  " << qint64(0) << false << true;
        QTest::newRow("an assignee") << apiURL << "ann@example.com" << qint64(53) << "" << qint64(7) << false
                                     << false;
        QTest::newRow("done hidden") << apiURL << "ann@example.com" << qint64(53) << "" << qint64(0) << true
                                     << false;
    }

    void keysSeparateAccountsServicesBacklogsAndFilters()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, account);
        QFETCH(qint64, backlog);
        QFETCH(QString, search);
        QFETCH(qint64, assignee);
        QFETCH(bool, hideDone);
        QFETCH(bool, same);
        const auto boards = store();
        Await::result(boards->write(boardOf(53), keyFor(53)));
        // A column cannot leave the assignee out, so 0 is turned into an empty optional here.
        const BoardFilters filters { search, assignee ? std::optional<qint64>(assignee) : std::nullopt,
            hideDone };
        const SavedBoardKey key(url, account, backlog, filters);
        // Checked twice: the keys must compare as expected, and the store's lookup in the file
        // must agree with that comparison.
        QCOMPARE(key == keyFor(53), same);
        QCOMPARE(Await::result(boards->read(key)).has_value(), same);
    }

    void searchesThatListTheSameTicketsShareAKey()
    {
        // Surrounding blanks and a leading zero do not count, so " 42 " and "042" give one key,
        // whereas "#42" stays apart from "42".
        QCOMPARE(keyFor(53, { QStringLiteral(" 42 "), {} }), keyFor(53, { QStringLiteral("042"), {} }));
        QVERIFY(!(keyFor(53, { QStringLiteral("42"), {} }) == keyFor(53, { QStringLiteral("#42"), {} })));
    }

    void keepsTheTwentyMostRecent()
    {
        // Writes two boards more than the limit, oldest first, so exactly backlogs 1 and 2 must be
        // gone afterwards.
        const auto boards = store();
        for (qint64 backlog = 1; backlog <= SavedBoardStore::maxBoards + 2; ++backlog)
            Await::result(boards->write(boardOf(backlog), keyFor(backlog)));
        for (qint64 backlog = 1; backlog <= SavedBoardStore::maxBoards + 2; ++backlog)
            QCOMPARE(Await::result(boards->read(keyFor(backlog))).has_value(), backlog > 2);

        // The board written last is kept even when its clock says it is the oldest.
        SavedBoard early = boardOf(100);
        early.savedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        Await::result(boards->write(early, keyFor(100)));
        // The store was full, so this write had to push one out: backlog 3, the oldest of those
        // left, and not the new board with its time of 0.
        QVERIFY(Await::result(boards->read(keyFor(100))));
        QVERIFY(!Await::result(boards->read(keyFor(3))));
    }

    void keepsAtMostThirtyTwoMebibytes()
    {
        // Three titles of 4 MiB make 12 MiB a board, so two take 24 MiB and three would take 36
        // MiB, over the limit of 32.
        const auto boards = store();
        // About 12 MiB each: two fit, the third pushes the oldest out.
        const qsizetype fill = 4 * 1024 * 1024;
        for (qint64 backlog = 1; backlog <= 3; ++backlog)
            Await::result(boards->write(boardOf(backlog, 3, fill), keyFor(backlog)));
        QVERIFY(!Await::result(boards->read(keyFor(1))));
        QVERIFY(Await::result(boards->read(keyFor(2))));
        QVERIFY(Await::result(boards->read(keyFor(3))));
        // Trimmed pages go back to the file system.
        QVERIFY2(QFileInfo(m_path).size() <= SavedBoardStore::maxBytes + 1024 * 1024,
            qPrintable(QString::number(QFileInfo(m_path).size())));

        // A board too large on its own is not kept, nor its older copy.
        Await::result(boards->write(boardOf(3, 9, fill), keyFor(3)));
        // Nine titles make 36 MiB, over the limit alone. The earlier copy under the key must go as
        // well, or a read would return an outdated board, while backlog 2 must not be evicted for
        // a board that is not kept.
        QVERIFY(!Await::result(boards->read(keyFor(3))));
        QVERIFY(Await::result(boards->read(keyFor(2))));
    }

    void forgettingRemovesTheAccountsBoards()
    {
        // Two keys share host and account but differ in backlog and filters, one has another
        // account on that host, and one has the same account on another host.
        const auto boards = store();
        const SavedBoardKey ann(apiURL, QStringLiteral("ann@example.com"), 53, {});
        const SavedBoardKey annFiltered(
            apiURL, QStringLiteral("ann@example.com"), 61, { QStringLiteral("x"), {} });
        const SavedBoardKey bo(apiURL, QStringLiteral("bo@example.com"), 53, {});
        const SavedBoardKey elsewhere(
            QUrl(QStringLiteral("https://other.example/api/v1")), QStringLiteral("ann@example.com"), 53, {});
        // The same board goes under all four keys, backlog 61 included, so what is found or
        // forgotten follows from the key and not from the board's content.
        for (const SavedBoardKey &key : { ann, annFiltered, bo, elsewhere })
            Await::result(boards->write(boardOf(53), key));

        Await::result(boards->forgetOwner(
            SavedBoardKey::ownerDigest(QStringLiteral("orvo.example"), "ANN@example.com")));
        QVERIFY(!Await::result(boards->read(ann)));
        QVERIFY(!Await::result(boards->read(annFiltered)));
        QVERIFY(Await::result(boards->read(bo)));
        QVERIFY(Await::result(boards->read(elsewhere)));

        // Removes by host alone, so it takes the other account's board that `forgetOwner` had to
        // leave, and still spares the other host.
        Await::result(boards->forgetHost(SavedBoardKey::hostDigest(QStringLiteral("orvo.example"))));
        QVERIFY(!Await::result(boards->read(bo)));
        QVERIFY(Await::result(boards->read(elsewhere)));
    }

    // Whatever lies in the file, a read gives none and the next write works.
    void aDamagedStoreIsRebuilt_data()
    {
        // The first two rows hold the bytes that replace the file; the others hold a word that
        // selects a branch in the test. The torn header needs its explicit length because the
        // bytes contain zeros, at which a plain C string would end.
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("not a database") << QByteArray("this is not SQLite, just text\n");
        QTest::newRow("a torn header") << QByteArray("SQLite format 3\0\x10\0\x01\x01", 21);
        QTest::newRow("zeroed pages") << QByteArray("zero");
        QTest::newRow("a payload that is no board") << QByteArray("payload");
        QTest::newRow("an empty payload") << QByteArray("empty");
        QTest::newRow("a payload larger than any board kept") << QByteArray("oversized");
    }

    void aDamagedStoreIsRebuilt()
    {
        QFETCH(QByteArray, damage);
        {
            // The inner block destroys the store before the file is altered behind its back. Forty
            // titles of 2000 bytes make 80000 bytes a board, so the table reaches well past the
            // first 4096 bytes.
            const auto boards = store();
            for (qint64 backlog = 1; backlog <= 4; ++backlog)
                Await::result(boards->write(boardOf(backlog, 40, 2000), keyFor(backlog)));
        }
        // The branches using `execute` leave a valid database with bad rows; the other two spoil
        // the file itself.
        if (damage == "payload") {
            QVERIFY(execute(m_path, "UPDATE saved_board_v1 SET payload = CAST('{\"data\":7}' AS BLOB)"));
        } else if (damage == "oversized") {
            // A board that would read, padded past the store's limit with blanks JSON allows.
            QVERIFY(execute(m_path, "DELETE FROM saved_board_v1 WHERE rowid > 1"));
            // One row is left so that the padding of 33 MiB is added once and not four times.
            // Trailing blanks keep the JSON valid, so only the size can be the reason to refuse
            // it.
            QVERIFY(execute(m_path,
                "UPDATE saved_board_v1 SET payload = CAST(CAST(payload AS TEXT) "
                "|| printf('%*s', 33 * 1024 * 1024, '') AS BLOB)"));
        } else if (damage == "empty") {
            QVERIFY(execute(m_path, "UPDATE saved_board_v1 SET payload = x''"));
        } else if (damage == "zero") {
            // The pages past the header, where the table lives.
            QFile file(m_path);
            // Opened without truncating, so the first 4096 bytes stay and the file keeps its
            // length while all after them becomes zero. Leaving the block closes the file before a
            // store opens it.
            QVERIFY(file.open(QIODevice::ReadWrite));
            const qint64 size = file.size();
            QVERIFY(file.seek(4096));
            QVERIFY(file.write(QByteArray(size - 4096, '\0')) == size - 4096);
        } else {
            QFile file(m_path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write(damage) == damage.size());
        }

        const auto boards = store();
        // Damage must show as an empty optional; an exception from `Await::result` would fail the
        // test.
        for (qint64 backlog = 1; backlog <= 4; ++backlog)
            QCOMPARE(Await::result(boards->read(keyFor(backlog))), std::nullopt);
        Await::result(boards->write(boardOf(5), keyFor(5)));
        QCOMPARE(Await::result(boards->read(keyFor(5))), boardOf(5));
        // Looks at the file after the new write, so it must be a sound database again and, as the
        // next check shows, still owner-only.
        QCOMPARE(integrity(m_path), QStringList { "ok" });
        QCOMPARE(modeOf(m_path), mode_t(0600));
    }

    // What the store cannot use is an error for the caller, never a crash,
    // and nothing of the user's is removed or written for it.
    void aStoreInTheWayFailsWithoutHarm_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("a folder where the file belongs") << "folder";
        QTest::newRow("a link planted where the file belongs") << "link";
        QTest::newRow("a pipe planted where the file belongs") << "pipe";
    }

    void aStoreInTheWayFailsWithoutHarm()
    {
        QFETCH(QString, entry);
        QVERIFY(QDir().mkpath(m_folder));
        // Lies beside `m_folder`, not in it, and serves as the link's target, so writing through
        // the link would change its content.
        const QString elsewhere = m_folder + QStringLiteral(".elsewhere");
        {
            QFile other(elsewhere);
            QVERIFY(other.open(QIODevice::WriteOnly) && other.write("kept") == 4);
        }
        if (entry == "folder") {
            QVERIFY(QDir().mkpath(m_path));
            QVERIFY(QFile::copy(elsewhere, m_path + QStringLiteral("/kept")));
        } else if (entry == "pipe") {
            // A read would wait for a writer forever.
            QCOMPARE(::mkfifo(QFile::encodeName(m_path).constData(), 0600), 0);
        } else {
            QVERIFY(QFile::link(elsewhere, m_path));
        }
        const auto boards = store();
        // Unlike a damaged file, which reads as no board, an entry of the wrong kind must raise an
        // error for reading and for writing alike.
        QVERIFY_THROWS_EXCEPTION(std::exception, Await::result(boards->read(keyFor(53))));
        QVERIFY_THROWS_EXCEPTION(std::exception, Await::result(boards->write(boardOf(53), keyFor(53))));
        // For the folder the copy inside it is checked, since clearing the way would have deleted
        // it; for link and pipe it is the file outside.
        QFile kept(entry == "folder" ? m_path + QStringLiteral("/kept") : elsewhere);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        // The link must still be a link, not replaced by a regular file; in the other two cases no
        // link may have appeared.
        QCOMPARE(QFileInfo(m_path).isSymLink(), entry == "link");
    }
};

// Runs the slots with a `QCoreApplication`, so no display is needed. The `.moc` include after it
// is required because the `Q_OBJECT` class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestSavedBoards)

#include "tst_savedboards.moc"
