#include "Await.h"
#include "Client/SessionCredential.h"
#include "Errors/DisplayableError.h"
#include "Files/PrivateFiles.h"
#include "SQLiteTicketCache/SQLiteTicketCache.h"
#include "SavedBoards/SavedBoardStore.h"
#include "Storage/CredentialStore.h"
#include "Storage/PreferencesStore.h"
#include "crashloop_content.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Which generation each slot of a kind holds; a slot never written is absent.
using State = QHash<int, qint64>;

QString describe(const State &state)
{
    QStringList parts;
    for (auto it = state.cbegin(); it != state.cend(); ++it)
        parts.append(QStringLiteral("%1:%2").arg(it.key()).arg(it.value()));
    parts.sort();
    return QLatin1Char('{') + parts.join(QLatin1Char(' ')) + QLatin1Char('}');
}

// The state once generations first to last (inclusive) have been written over `before`.
State after(const QString &kind, State before, qint64 first, qint64 last)
{
    for (qint64 generation = first; generation <= last; ++generation)
        before.insert(CrashLoop::slotOf(kind, generation), generation);
    return before;
}

// What a kill left: the generation in each slot, each file read whole by the
// application's own reader and compared with the generation it names.
struct Observation {
    State state;
    QString problem; // empty when every file was a complete generation
};

class Home {
public:
    explicit Home(const QTemporaryDir &dir) : m_root(dir.path()) { }

    [[nodiscard]] QString root() const { return m_root; }
    [[nodiscard]] QString data() const { return m_root + QStringLiteral("/data/Orvo Kanban"); }
    [[nodiscard]] QString config() const { return m_root + QStringLiteral("/config/Orvo Kanban"); }
    [[nodiscard]] QString database() const { return data() + QStringLiteral("/tickets.sqlite3"); }
    [[nodiscard]] QString boards() const { return data() + QStringLiteral("/boards.sqlite3"); }
    // The SQLite file a kind writes, if any.
    [[nodiscard]] QString databaseOf(const QString &kind) const
    {
        return kind == CrashLoop::tickets ? database() : kind == CrashLoop::boards ? boards() : QString();
    }
    [[nodiscard]] QString preferences() const { return config() + QStringLiteral("/preferences.json"); }
    [[nodiscard]] QString image(int slot) const
    {
        return data() + QStringLiteral("/images/") + CrashLoop::imageKey(slot) + QStringLiteral(".image");
    }

    // The files the kind is meant to leave, relative to the root.
    [[nodiscard]] QSet<QString> expectedFiles(const QString &kind) const
    {
        QSet<QString> files;
        const auto relative = [this](const QString &path) { return QDir(m_root).relativeFilePath(path); };
        if (!databaseOf(kind).isEmpty())
            files.insert(relative(databaseOf(kind)));
        if (kind == CrashLoop::preferences)
            files.insert(relative(preferences()));
        for (int slot = 0; slot < CrashLoop::slotCount(kind); ++slot) {
            if (kind == CrashLoop::sessions)
                files.insert(relative(CredentialStore(data()).file(CrashLoop::sessionHost(slot))));
            if (kind == CrashLoop::images)
                files.insert(relative(image(slot)));
        }
        return files;
    }

private:
    QString m_root;
};

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file passes SQLite's integrity check; its table's rows, or a problem.
qint64 checkDatabase(const QString &path, const char *countRows, QString &problem)
{
    sqlite3 *db = nullptr;
    // Read-write, as the application opens it: a journal left by the kill is
    // rolled back here, the way the next run of the application would.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        problem = QStringLiteral("the database does not open: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return -1;
    }
    QStringList integrity;
    const auto collect = [](void *target, int, char **values, char **) {
        static_cast<QStringList *>(target)->append(QString::fromUtf8(values[0] ? values[0] : "NULL"));
        return 0;
    };
    QStringList count;
    const int checked = sqlite3_exec(db, "PRAGMA integrity_check", collect, &integrity, nullptr);
    const int counted = sqlite3_exec(db, countRows, collect, &count, nullptr);
    sqlite3_close(db);
    if (checked != SQLITE_OK || integrity != QStringList { QStringLiteral("ok") }) {
        problem = QStringLiteral("integrity_check: %1").arg(integrity.join(QStringLiteral("; ")));
        return -1;
    }
    if (counted != SQLITE_OK || count.size() != 1) {
        problem = QStringLiteral("the table does not count");
        return -1;
    }
    return count.first().toLongLong();
}

Observation observeTickets(const Home &home)
{
    Observation seen;
    const qint64 rows = checkDatabase(home.database(), "SELECT count(*) FROM ticket_cache_v1", seen.problem);
    if (!seen.problem.isEmpty())
        return seen;

    const QRegularExpression title(QStringLiteral("^generation (\\d+)$"));
    for (int slot = 0; slot < CrashLoop::slotCount(CrashLoop::tickets); ++slot) {
        SQLiteTicketCache cache(QUrl::fromLocalFile(home.database()), 3000);
        std::optional<Ticket> ticket;
        try {
            ticket = Await::result(cache.read(CrashLoop::ticketKey(slot)));
        } catch (const std::exception &error) {
            seen.problem = QStringLiteral("slot %1 does not read: %2").arg(slot).arg(messageOf(error));
            return seen;
        }
        if (!ticket)
            continue;
        const QRegularExpressionMatch match = title.match(ticket->title);
        const qint64 generation = match.captured(1).toLongLong();
        if (!match.hasMatch() || CrashLoop::slotOf(CrashLoop::tickets, generation) != slot
            || !(*ticket == CrashLoop::ticket(generation))) {
            seen.problem = QStringLiteral("slot %1 holds a ticket of no generation (“%2”)")
                               .arg(slot)
                               .arg(ticket->title);
            return seen;
        }
        seen.state.insert(slot, generation);
    }
    if (rows != seen.state.size())
        seen.problem = QStringLiteral("%1 rows for %2 tickets").arg(rows).arg(seen.state.size());
    return seen;
}

Observation observeBoards(const Home &home)
{
    Observation seen;
    const qint64 rows = checkDatabase(home.boards(), "SELECT count(*) FROM saved_board_v1", seen.problem);
    if (!seen.problem.isEmpty())
        return seen;
    const QRegularExpression name(QStringLiteral("^generation (\\d+)$"));
    for (int slot = 0; slot < CrashLoop::slotCount(CrashLoop::boards); ++slot) {
        SavedBoardStore store(QUrl::fromLocalFile(home.boards()));
        std::optional<SavedBoard> board;
        try {
            board = Await::result(store.read(CrashLoop::boardKey(slot)));
        } catch (const std::exception &error) {
            seen.problem = QStringLiteral("board %1 does not read: %2").arg(slot).arg(messageOf(error));
            return seen;
        }
        if (!board)
            continue;
        const QRegularExpressionMatch match = name.match(board->backlog.name);
        const qint64 generation = match.captured(1).toLongLong();
        if (!match.hasMatch() || CrashLoop::slotOf(CrashLoop::boards, generation) != slot
            || !(*board == CrashLoop::board(generation))) {
            seen.problem
                = QStringLiteral("board %1 is of no generation (“%2”)").arg(slot).arg(board->backlog.name);
            return seen;
        }
        seen.state.insert(slot, generation);
    }
    // A board that read as none would have been dropped by the read: count after.
    if (rows != seen.state.size())
        seen.problem = QStringLiteral("%1 rows for %2 boards").arg(rows).arg(seen.state.size());
    return seen;
}

Observation observeSessions(const Home &home)
{
    Observation seen;
    const CredentialStore store(home.data());
    const QRegularExpression client(QStringLiteral("\"client\":\"client-(\\d+)\""));
    for (int slot = 0; slot < CrashLoop::slotCount(CrashLoop::sessions); ++slot) {
        const QString host = CrashLoop::sessionHost(slot);
        if (!QFile::exists(store.file(host)))
            continue;
        const QString text = store.read(host);
        try {
            (void)SessionCredential::parse(text);
        } catch (const std::exception &) {
            seen.problem
                = QStringLiteral("the session of %1 does not parse (%2 bytes)").arg(host).arg(text.size());
            return seen;
        }
        const qint64 generation = client.match(text).captured(1).toLongLong();
        if (CrashLoop::slotOf(CrashLoop::sessions, generation) != slot
            || text != CrashLoop::sessionText(generation)) {
            seen.problem = QStringLiteral("the session of %1 is of no generation").arg(host);
            return seen;
        }
        seen.state.insert(slot, generation);
    }
    return seen;
}

Observation observePreferences(const Home &home)
{
    Observation seen;
    const QByteArray bytes = contentOf(home.preferences());
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        seen.problem = QStringLiteral("preferences.json does not parse (%1 bytes): %2")
                           .arg(bytes.size())
                           .arg(error.errorString());
        return seen;
    }
    const QJsonObject object = document.object();
    if (!object.contains(QLatin1StringView("generation")))
        return seen; // the file the test wrote, never replaced yet
    const qint64 generation = object.value(QLatin1StringView("generation")).toInteger(-1);
    if (object != CrashLoop::preferencesObject(generation)) {
        seen.problem = QStringLiteral("preferences.json is of no generation");
        return seen;
    }
    // The application's own reader sees the same, with its types.
    const PreferencesStore store(home.preferences());
    if (store.integer(QStringLiteral("generation")) != generation
        || !store.integerArray(QStringLiteral("bookmarkedBacklogIDs"))) {
        seen.problem = QStringLiteral("the preferences store reads another value");
        return seen;
    }
    seen.state.insert(0, generation);
    return seen;
}

Observation observeImages(const Home &home)
{
    Observation seen;
    for (int slot = 0; slot < CrashLoop::slotCount(CrashLoop::images); ++slot) {
        if (!QFile::exists(home.image(slot)))
            continue;
        QByteArray bytes = contentOf(home.image(slot));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        const QImage image = reader.read();
        if (image.isNull()) {
            seen.problem = QStringLiteral("image %1 does not decode (%2 bytes): %3")
                               .arg(slot)
                               .arg(bytes.size())
                               .arg(reader.errorString());
            return seen;
        }
        const qint64 generation = CrashLoop::imageGeneration(image);
        if (CrashLoop::slotOf(CrashLoop::images, generation) != slot
            || bytes != CrashLoop::imageBytes(generation)) {
            seen.problem = QStringLiteral("image %1 is of no generation (it names %2, %3 bytes)")
                               .arg(slot)
                               .arg(generation)
                               .arg(bytes.size());
            return seen;
        }
        seen.state.insert(slot, generation);
    }
    return seen;
}

Observation observe(const QString &kind, const Home &home)
{
    if (kind == CrashLoop::tickets)
        return observeTickets(home);
    if (kind == CrashLoop::boards)
        return observeBoards(home);
    if (kind == CrashLoop::sessions)
        return observeSessions(home);
    if (kind == CrashLoop::preferences)
        return observePreferences(home);
    return observeImages(home);
}

// Every folder under the home 0700, every file 0600, and what lies there
// beside the expected files.
struct Listing {
    QStringList wrongModes;
    QStringList strays;
    bool journal = false; // SQLite's own: one file, rolled back or reused by the next connection
};

Listing list(const QString &kind, const Home &home)
{
    Listing listing;
    const QSet<QString> expected = home.expectedFiles(kind);
    QDirIterator it(home.root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(home.root()).relativeFilePath(path);
        struct stat info { };
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue; // gone while listed: nothing is running now, but be safe
        const mode_t mode = info.st_mode & 07777;
        const bool folder = S_ISDIR(info.st_mode);
        if (mode != (folder ? 0700 : 0600))
            listing.wrongModes.append(
                QStringLiteral("%1 %2").arg(relative).arg(mode, 4, 8, QLatin1Char('0')));
        if (folder || expected.contains(relative))
            continue;
        if (!home.databaseOf(kind).isEmpty()
            && relative == QDir(home.root()).relativeFilePath(home.databaseOf(kind)) + "-journal")
            listing.journal = true;
        else
            listing.strays.append(relative);
    }
    return listing;
}

// Starts the worker in the home under the umask, from the generation on.
void startWorker(QProcess &process, const QString &kind, const Home &home, mode_t mask, qint64 first,
    std::optional<qint64> count = std::nullopt)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.root() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.root() + QStringLiteral("/config"));
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([mask] { ::umask(mask); });
    QStringList arguments { kind, QString::number(first) };
    if (count)
        arguments.append(QString::number(*count));
    process.start(QStringLiteral(CRASHLOOP_WORKER), arguments);
}

// The generations the worker reported, in order.
QList<qint64> generations(const QByteArray &output)
{
    QList<qint64> reported;
    const QList<QByteArray> lines = output.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) // the piece after the last newline is no line
        reported.append(lines.at(i).toLongLong());
    return reported;
}

} // namespace

// SIGKILL at random moments of loops of the application's own writes: after
// every kill each file is a complete old or new generation, the SQLite file
// passes its integrity check, temporaries do not pile up, and folders and
// files are owner-only whatever the umask.
class TestCrashSafety : public QObject {
    Q_OBJECT

    quint32 m_seed = 0;
    // Time one write takes, per kind, learnt from the progress lines: the
    // random delay after a line spans about one write.
    QHash<QString, qint64> m_writeNanoseconds;

private Q_SLOTS:
    void initTestCase()
    {
        bool given = false;
        m_seed = quint32(qEnvironmentVariableIntValue("CRASHLOOP_SEED", &given));
        if (!given)
            m_seed = QRandomGenerator::system()->generate();
        qInfo("seed %u (CRASHLOOP_SEED=%u repeats this run's choices)", m_seed, m_seed);
        QVERIFY(QFile::exists(QStringLiteral(CRASHLOOP_WORKER)));
    }

    void killsLeaveOldOrNewContent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("rounds");
        // 200 rounds per kind, shared out among the umasks; each umask gets a
        // fresh home, so the folders are created under it.
        const int masks[] = { 0000, 0022, 0077 };
        const int rounds[] = { 67, 67, 66 };
        for (const QString &kind : { CrashLoop::tickets, CrashLoop::boards, CrashLoop::sessions,
                 CrashLoop::preferences, CrashLoop::images }) {
            for (int i = 0; i < 3; ++i) {
                QTest::addRow("%s, umask %03o", qPrintable(kind), masks[i]) << kind << masks[i] << rounds[i];
            }
        }
    }

    void killsLeaveOldOrNewContent()
    {
        QFETCH(QString, kind);
        QFETCH(int, mask);
        QFETCH(int, rounds);
        std::seed_seq seeds { m_seed, quint32(qHash(QString::fromLatin1(QTest::currentDataTag()), 0)) };
        std::mt19937 random(seeds);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Home home(dir);
        if (kind == CrashLoop::preferences) {
            // Another program's key, in a file and folder that are too open.
            QVERIFY(QDir().mkpath(home.config()));
            // The XDG folder above it is the user's: made owner-only here, as
            // it is not the application's to change.
            QVERIFY(
                ::chmod(QFile::encodeName(QFileInfo(home.config()).absolutePath()).constData(), 0700) == 0);
            QFile file(home.preferences());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(CrashLoop::keptPreferences);
            file.close();
            QVERIFY(::chmod(QFile::encodeName(home.config()).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(home.preferences()).constData(), 0644) == 0);
        }

        State state;
        qint64 next = 1;
        int newContent = 0; // kills that came after the write was in place but before its line
        int temporaries = 0; // kills that left a temporary behind
        int journals = 0; // kills that left SQLite a journal to roll back
        for (int round = 0; round < rounds; ++round) {
            const qint64 first = next;
            QProcess worker;
            startWorker(worker, kind, home, mode_t(mask), first);
            QVERIFY2(worker.waitForStarted(30000), qPrintable(worker.errorString()));

            // A random number of finished writes, then a random moment within
            // about one more write.
            const int wanted = std::uniform_int_distribution<int>(1, 4)(random);
            const qint64 delay
                = std::uniform_int_distribution<qint64>(0, m_writeNanoseconds.value(kind) * 5 / 4)(random);
            QByteArray output;
            QElapsedTimer sinceFirstLine;
            qsizetype lines = 0;
            const QDeadlineTimer deadline(60000);
            while (lines < wanted) {
                QVERIFY2(worker.waitForReadyRead(int(deadline.remainingTime())),
                    qPrintable(QStringLiteral("the worker stopped: %1")
                                   .arg(QString::fromLocal8Bit(worker.readAllStandardError()))));
                output += worker.readAllStandardOutput();
                const qsizetype seenLines = output.count('\n');
                if (lines == 0 && seenLines > 0)
                    sinceFirstLine.start();
                if (lines > 0 && seenLines > 1) {
                    const qint64 perWrite = sinceFirstLine.nsecsElapsed() / (seenLines - 1);
                    const qint64 known = m_writeNanoseconds.value(kind);
                    m_writeNanoseconds.insert(kind, known == 0 ? perWrite : (known * 7 + perWrite) / 8);
                }
                lines = seenLines;
            }
            QElapsedTimer spin;
            spin.start();
            while (spin.nsecsElapsed() < delay) { }
            QVERIFY(::kill(pid_t(worker.processId()), SIGKILL) == 0);
            QVERIFY(worker.waitForFinished(30000));
            output += worker.readAllStandardOutput();
            QVERIFY2(worker.exitStatus() == QProcess::CrashExit,
                qPrintable(QStringLiteral("the worker ended by itself (%1): %2")
                               .arg(worker.exitCode())
                               .arg(QString::fromLocal8Bit(worker.readAllStandardError()))));

            const QList<qint64> reported = generations(output);
            QVERIFY(!reported.isEmpty());
            for (qsizetype i = 0; i < reported.size(); ++i)
                QCOMPARE(reported.at(i), first + i);
            const qint64 last = reported.last();

            // Before anything reads the files: modes and leftovers as the kill left them.
            const Listing left = list(kind, home);
            QVERIFY2(left.wrongModes.isEmpty(),
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(left.wrongModes.join(u", "))));
            // The kill's own temporary at most; those of earlier kills are gone.
            QVERIFY2(left.strays.size() <= 1,
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(left.strays.join(u", "))));
            temporaries += int(left.strays.size());
            journals += left.journal ? 1 : 0;

            const Observation seen = observe(kind, home);
            QVERIFY2(seen.problem.isEmpty(),
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(seen.problem)));
            const State old = after(kind, state, first, last);
            const State updated = after(kind, state, first, last + 1);
            QVERIFY2(seen.state == old || seen.state == updated,
                qPrintable(QStringLiteral("round %1: found %2, wanted %3 or %4")
                               .arg(round)
                               .arg(describe(seen.state), describe(old), describe(updated))));
            if (seen.state != old)
                ++newContent;
            state = seen.state;
            next = last + 2;
        }

        // A run that ends normally sweeps the last kill's temporary and leaves
        // nothing but the files themselves.
        QProcess worker;
        startWorker(worker, kind, home, mode_t(mask), next, 1);
        QVERIFY(worker.waitForFinished(60000));
        QVERIFY2(worker.exitStatus() == QProcess::NormalExit && worker.exitCode() == 0,
            qPrintable(QString::fromLocal8Bit(worker.readAllStandardError())));
        const Listing end = list(kind, home);
        QVERIFY2(end.wrongModes.isEmpty(), qPrintable(end.wrongModes.join(u", ")));
        QVERIFY2(end.strays.isEmpty(), qPrintable(end.strays.join(u", ")));
        QVERIFY(!end.journal);
        const Observation ending = observe(kind, home);
        QVERIFY2(ending.problem.isEmpty(), qPrintable(ending.problem));
        QCOMPARE(ending.state, after(kind, state, next, next));

        qInfo("%s: %d kills; %d after the write was in place, %d left a temporary, %d left a journal",
            QTest::currentDataTag(), rounds, newContent, temporaries, journals);
    }

    // A write sweeps away the temporaries of writers that died, and nothing
    // else: not those of a writer still at work, not files of others.
    void sweepsOnlyAbandonedTemporaries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry"); // file, held (locked by a live writer), link or folder
        QTest::addColumn<bool>("removed");
        QTest::newRow("abandoned temporary") << ".preferences.json.Ab12Cd.tmp"
                                             << "file" << true;
        QTest::newRow("another file's abandoned temporary") << ".session-6162.json.zZ09xY.tmp"
                                                            << "file" << true;
        QTest::newRow("temporary of a live writer") << ".preferences.json.Ab12Cd.tmp"
                                                    << "held" << false;
        QTest::newRow("a file of its own ending in .tmp") << "notes.tmp"
                                                          << "file" << false;
        QTest::newRow("hidden .tmp without a random part") << ".preferences.json.tmp"
                                                           << "file" << false;
        QTest::newRow("a link with a temporary's name") << ".preferences.json.Ab12Cd.tmp"
                                                        << "link" << false;
        QTest::newRow("a folder with a temporary's name") << ".preferences.json.Ab12Cd.tmp"
                                                          << "folder" << false;
    }

    void sweepsOnlyAbandonedTemporaries()
    {
        QFETCH(QString, name);
        QFETCH(QString, entry);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath("Orvo Kanban");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + u'/' + name;
        const QString elsewhere = dir.filePath("elsewhere");
        QFile other(elsewhere);
        QVERIFY(other.open(QIODevice::WriteOnly) && other.write("kept") == 4);
        other.close();
        int held = -1;
        if (entry == "folder") {
            QVERIFY(QDir().mkpath(path));
        } else if (entry == "link") {
            QVERIFY(QFile::link(elsewhere, path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("half a prefer") > 0);
            file.close();
            if (entry == "held") {
                held = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
                QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
            }
        }

        PrivateFiles::writeAtomically(folder + QStringLiteral("/preferences.json"), "{}");
        QCOMPARE(contentOf(folder + QStringLiteral("/preferences.json")), QByteArray("{}"));
        QFileInfo after(path);
        after.setCaching(false);
        QCOMPARE(!after.exists() && !after.isSymLink(), removed);
        QCOMPARE(contentOf(elsewhere), QByteArray("kept"));

        if (held >= 0) {
            // Once its writer is gone, the next write takes it away.
            ::close(held);
            PrivateFiles::writeAtomically(folder + QStringLiteral("/preferences.json"), "{\"a\":1}");
            QVERIFY(!QFile::exists(path));
        }
        // Only the file, the entry if it stays, and nothing of the writes.
        QStringList expected { QStringLiteral("preferences.json") };
        if (!removed && held < 0)
            expected.append(name);
        expected.sort();
        QCOMPARE(QDir(folder).entryList(
                     QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
            expected);
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)

#include "tst_crashsafety.moc"
