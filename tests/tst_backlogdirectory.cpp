/*
 * Tests how the backlog directory loads its pages, keeps bookmarks in the preferences file, sorts
 * and filters, and how the list model follows it. A test sets a fixture or faults on the fake
 * service, starts load() and waits for the coroutine with Await::result(), then compares the
 * items, the signal counts and the pages found in the service's log. Faults are used up in the
 * order of the requests, so tests with overlapping loads wait for a request to show up in the log
 * before they go on. The service is shared by all tests and put back by init(), while each
 * preferences file belongs to one test row.
 */
#include "Await.h"
#include "Client/KanbanError.h"
#include "Client/OrvoClient.h"
#include "FakeOrvo.h"
#include "IsolatedHome.h"
#include "Models/BacklogDirectory.h"
#include "Models/BacklogListModel.h"
#include "Storage/PreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using IDList = QList<qint64>;
using IDLists = QList<QList<qint64>>;

namespace {

// Used both to aim the faults and to pick the backlog requests out of the log.
const QString backlogsPath = QStringLiteral("/api/v1/backlogs");
// Has to agree with the key spelled out in the JSON texts of the data rows below.
const QString bookmarksKey = QStringLiteral("bookmarkedBacklogIDs");

// The least a backlog needs. Without can_view it counts as viewable, and its optional fields show
// as absent.
QJsonObject summary(qint64 id, const QString &name)
{
    return { { "id", id }, { "name", name } };
}

// A literal answer of the backlog list, for faults that stand in for the service.
QString listAnswer(const QJsonArray &data, int currentPage, int totalPages)
{
    // The page numbers are written as given, even if they contradict the request; the page
    // mismatch tests rely on that. The total count covers this one answer.
    const QJsonObject pagination { { "current_page", currentPage }, { "total_pages", totalPages },
        { "total_count", data.size() } };
    const QJsonObject answer { { "data", data }, { "meta", QJsonObject { { "pagination", pagination } } } };
    return QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// Limits a fault to one request. once({}) changes nothing in the answer but uses up a request, so
// the fault after it hits page 2.
QJsonObject once(QJsonObject fault)
{
    fault.insert("times", 1);
    return fault;
}

// Keeps the order of the list, for tests where the order is what counts; entriesOf() sorts it
// away.
IDList idsOf(const QList<BacklogSummary> &backlogs)
{
    IDList ids;
    for (const BacklogSummary &backlog : backlogs)
        ids.append(backlog.id);
    return ids;
}

// "id name" per backlog, by id, for comparing sets regardless of order.
QStringList entriesOf(const QList<BacklogSummary> &backlogs)
{
    // Sorts a copy, so the caller's list keeps its order.
    QList<BacklogSummary> sorted = backlogs;
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    // An id that occurs twice gives two entries, so a duplicate left in the directory makes the
    // comparison fail.
    QStringList entries;
    for (const BacklogSummary &backlog : sorted)
        entries.append(QString::number(backlog.id) + u' ' + backlog.name);
    return entries;
}

// Works out the expected entries from the service's own JSON, leaving out the backlogs the
// directory has to drop.
QStringList entriesOf(const QJsonArray &backlogs)
{
    QList<BacklogSummary> viewable;
    for (const QJsonValue &value : backlogs) {
        const QJsonObject object = value.toObject();
        // Equal only for a real false. A missing can_view is undefined in Qt's JSON and therefore
        // kept, just like true.
        if (object.value("can_view") == QJsonValue(false))
            continue;
        BacklogSummary backlog;
        backlog.id = object.value("id").toInteger();
        backlog.name = object.value("name").toString();
        viewable.append(backlog);
    }
    return entriesOf(viewable);
}

// The marker keeps an absent text apart from an empty one, which would otherwise look the same in
// a joined row.
QString optionalText(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("<none>");
}

// For the model's roles, where an invalid QVariant stands for an absent value.
QString optionalText(const QVariant &value)
{
    return value.isValid() ? value.toString() : QStringLiteral("<none>");
}

// Everything a picker row shows, one text per row.
QStringList rowsOf(const BacklogListModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex at = model.index(row);
        // The fields and their order must match the other rowsOf(), since the tests compare the
        // two results as text.
        rows.append(QStringList { model.data(at, BacklogListModel::IdRole).toString(),
            model.data(at, BacklogListModel::NameRole).toString(),
            optionalText(model.data(at, BacklogListModel::DescriptionRole)),
            optionalText(model.data(at, BacklogListModel::ProjectNameRole)),
            optionalText(model.data(at, BacklogListModel::TicketCountRole)),
            model.data(at, BacklogListModel::BookmarkedRole).toBool() ? "bookmarked" : "-" }
                        .join(u'|'));
    }
    return rows;
}

QStringList rowsOf(const BacklogDirectory &directory, const QString &query)
{
    QStringList rows;
    for (const BacklogSummary &backlog : directory.filtered(query)) {
        rows.append(QStringList { QString::number(backlog.id), backlog.name,
            optionalText(backlog.description), optionalText(backlog.projectName),
            backlog.ticketCount ? QString::number(*backlog.ticketCount) : "<none>",
            directory.isBookmarked(backlog.id) ? "bookmarked" : "-" }
                        .join(u'|'));
    }
    return rows;
}

// The checks return from this function alone, so a failure is recorded while the test goes on. The
// file is closed, and its bytes written out, when the function returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // The path names a folder for the case that nothing has made yet.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that is missing, damaged or not a JSON object gives an empty object, so callers see
// missing keys and not an error.
QJsonObject fileObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Reads the file itself and not through PreferencesStore, to check what is on disk. An entry that
// is not an integer would show up as 0.
IDList storedBookmarks(const QString &path)
{
    IDList ids;
    for (const QJsonValue &value : fileObject(path).value(bookmarksKey).toArray())
        ids.append(value.toInteger());
    return ids;
}

} // namespace

// One fake service is started for the whole class, and init() puts it back before each test
// function and data row. Data rows without a fixture of their own work on the demo fixture kept in
// m_demo.
class TestBacklogDirectory : public QObject {
    Q_OBJECT

    IsolatedHome m_root;
    // Declared after m_root, so it is built when the isolated home exists and destroyed before
    // that goes.
    FakeOrvo m_service;
    // Filled in initTestCase(); client() dereferences it without a check.
    std::optional<SessionCredential> m_credential;
    // The fixture as the service starts with it. init() restores it and useBacklogs() starts from
    // it, so it must not be changed by a test.
    QJsonObject m_demo;
    // Counts up through the whole run and is not reset, which makes the preferences paths differ.
    int m_cases = 0;

    OrvoClient client() const
    {
        return OrvoClient(OrvoConfiguration::make(m_service.apiURL(), 53, 10, 30), *m_credential);
    }

    // A preferences file of its own for each case, so no case sees another's bookmarks.
    QString freshPreferences()
    {
        // The first call gives a path ending in /cases/1/preferences.json. It makes neither the
        // folder nor the file, so a test can also start without one.
        return m_root.path() + u"/cases/" + QString::number(++m_cases) + u"/preferences.json";
    }

    QString preferencesWithBookmarks(const IDList &ids)
    {
        const QString path = freshPreferences();
        // The temporary store is gone before the path is returned, so the test opens a store of
        // its own on a file already written.
        PreferencesStore(path).setIntegerArray(bookmarksKey, ids);
        return path;
    }

    // Replaces the backlogs alone; the rest of the demo fixture stays, so the service can still
    // answer as usual.
    void useBacklogs(const QJsonArray &backlogs)
    {
        QJsonObject fixture = m_demo;
        fixture.insert("backlogs", backlogs);
        m_service.setFixture(fixture);
    }

    // The order of the array matters: the first fault takes the first backlog request, the next
    // one the request after its predecessor is used up.
    void addFaults(const QJsonArray &faults)
    {
        for (const QJsonValue &fault : faults) {
            QJsonObject rule = fault.toObject();
            // Ties the rule to the backlog list, so other requests cannot use it up.
            rule.insert("path", backlogsPath);
            m_service.addFault(rule);
        }
    }

    // The page asked for by each backlog request, in the order the service saw them.
    QStringList pagesRequested()
    {
        // A request without a page parameter adds nothing here, so the list would come out shorter
        // than expected and the comparison would fail.
        QStringList pages;
        for (const FakeOrvo::Request &request : m_service.log(backlogsPath)) {
            for (const auto &[key, value] : request.query) {
                if (key == u"page")
                    pages.append(value);
            }
        }
        return pages;
    }

    // Computed from the fixture and not written out. Of its 15 backlogs, 14 are viewable.
    QStringList demoEntries() const { return entriesOf(m_demo.value("backlogs").toArray()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(m_service.start());
        m_credential = SessionCredential::parse(m_service.sessionText());
        m_demo = m_service.fixture();
        // Later tests count on this number: two pages per load, 14 rows in the model, and fixed
        // positions in the array.
        QCOMPARE(m_demo.value("backlogs").toArray().size(), 15);
    }

    // Runs before each data row as well, so faults left unused by one row cannot reach the next.
    void init()
    {
        m_service.clearFaults();
        // Undoes useBacklogs() from an earlier test.
        m_service.setFixture(m_demo);
        m_service.clearLog();
    }

    void loadsEveryPage_data()
    {
        QTest::addColumn<QJsonArray>("fixture"); // empty: the demo fixture
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("pages");

        QJsonArray thirty;
        for (int id = 1; id <= 30; ++id) {
            QJsonObject backlog = summary(id, QStringLiteral("Backlog %1").arg(id));
            // One hidden backlog among the thirty: 29 are expected, while three pages are still
            // asked for.
            if (id == 13)
                backlog.insert("can_view", false);
            thirty.append(backlog);
        }
        QTest::newRow("thirty backlogs on three pages")
            << thirty << QJsonArray() << entriesOf(thirty) << QStringList { "1", "2", "3" };
        QTest::newRow("demo fixture")
            << QJsonArray() << QJsonArray() << demoEntries() << QStringList { "1", "2" };

        // Id 5 is on both pages under different names. One entry has to remain, with the name from
        // page 2.
        const QJsonArray firstPage { summary(5, "Old five"), summary(6, "Six") };
        const QJsonArray secondPage { summary(5, "New five") };
        QTest::newRow("a backlog on two pages keeps the later copy")
            << QJsonArray()
            << QJsonArray { once({ { "body", listAnswer(firstPage, 1, 2) } }),
                   once({ { "body", listAnswer(secondPage, 2, 2) } }) }
            << QStringList { "5 New five", "6 Six" } << QStringList { "1", "2" };
        // The demo backlogs fill pages 1 and 2, so page 3 is the first empty one and the last
        // asked for, whatever total the service claims.
        QTest::newRow("an absurd page count ends on the first empty page")
            << QJsonArray() << QJsonArray { QJsonObject { { "paging", "absurd-total" } } } << demoEntries()
            << QStringList { "1", "2", "3" };
        // A total of 0 does not make page 1 void: the backlog on it is kept.
        QTest::newRow("no total pages asks for page 1 only")
            << QJsonArray() << QJsonArray { once({ { "body", listAnswer({ summary(1, "One") }, 1, 0) } }) }
            << QStringList { "1 One" } << QStringList { "1" };
        QTest::newRow("one total page asks for page 1 only")
            << QJsonArray() << QJsonArray { once({ { "body", listAnswer({ summary(1, "One") }, 1, 1) } }) }
            << QStringList { "1 One" } << QStringList { "1" };

        // The three states of can_view side by side: false here, absent for backlog 2 and true for
        // backlog 3.
        QJsonObject hidden = summary(1, "Hidden");
        hidden.insert("can_view", false);
        QJsonObject shown = summary(3, "Shown");
        shown.insert("can_view", true);
        QTest::newRow("can_view false is dropped, absent is kept")
            << QJsonArray()
            << QJsonArray { once({ { "body", listAnswer({ hidden, summary(2, "Unsaid"), shown }, 1, 1) } }) }
            << QStringList { "2 Unsaid", "3 Shown" } << QStringList { "1" };
    }

    void loadsEveryPage()
    {
        QFETCH(QJsonArray, fixture);
        QFETCH(QJsonArray, faults);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, pages);
        // With an empty column the demo fixture set by init() stays in place.
        if (!fixture.isEmpty())
            useBacklogs(fixture);
        addFaults(faults);

        PreferencesStore store(freshPreferences());
        BacklogDirectory directory(store);
        // The spies are connected before the load starts, since its first signal comes before
        // load() returns.
        QSignalSpy loadingChanged(&directory, &BacklogDirectory::loadingChanged);
        QSignalSpy errorChanged(&directory, &BacklogDirectory::errorChanged);
        QSignalSpy itemsChanged(&directory, &BacklogDirectory::itemsChanged);

        QCoro::Task<> load = directory.load(client());
        // The coroutine runs up to its first wait before load() returns, so the flag is already
        // set although no answer can have been handled.
        QVERIFY(directory.loading());
        Await::result(std::move(load));

        QCOMPARE(entriesOf(directory.items()), expected);
        QCOMPARE(directory.count(), expected.size());
        QCOMPARE(pagesRequested(), pages);
        QVERIFY(!directory.loading());
        QCOMPARE(directory.error(), QString());
        // One change when the load begins and one when it ends, however many pages lie between.
        QCOMPARE(loadingChanged.size(), 2);
        QCOMPARE(errorChanged.size(), 0);
        // The pages are collected and published together; a signal for each page would give two or
        // three here.
        QCOMPARE(itemsChanged.size(), 1);
    }

    void failedLoadKeepsThePreviousItems_data()
    {
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("pages");

        const QString unexpected = KanbanError::invalidResponse().errorDescription();
        // Pins the wording once as plain text; otherwise the rows below would compare the message
        // with itself.
        QCOMPARE(unexpected, QStringLiteral("Orvo returned an unexpected response."));
        // The empty fault lets page 1 through untouched. The answer to page 2 then calls itself
        // page 1, which ends the load as an error and not in a loop.
        QTest::newRow("page 2 answered as page 1")
            << QJsonArray { once({}), once({ { "body", listAnswer({ summary(99, "Loop") }, 1, 2) } }) }
            << unexpected << QStringList { "1", "2" };
        // A wrong page number on the very first answer stops the load before page 2 is asked for.
        QTest::newRow("page 1 answered as page 2")
            << QJsonArray { once({ { "body", listAnswer({ summary(99, "Loop") }, 2, 2) } }) } << unexpected
            << QStringList { "1" };
        // The pages 1 to 1000 as text: the limit is reached after exactly these requests, without
        // one for page 1001.
        QStringList thousand;
        for (int page = 1; page <= 1000; ++page)
            thousand.append(QString::number(page));
        // A thousand uses cover the failing load and no more, so the load that follows in the test
        // gets real answers again.
        QTest::newRow("pages that never run out stop after 1000")
            << QJsonArray { QJsonObject { { "paging", "endless" }, { "times", 1000 } } } << unexpected
            << thousand;
        // The text is written out here, while the next row takes it from KanbanError, so both the
        // wording and the shared source are checked.
        QTest::newRow("HTTP 500 on page 1")
            << QJsonArray { once({ { "status", 500 } }) }
            << QStringLiteral("Orvo returned HTTP 500. Please try again.") << QStringList { "1" };
        // Page 1 has already arrived when page 2 fails. Its backlogs must not be published on
        // their own.
        QTest::newRow("HTTP 500 on page 2")
            << QJsonArray { once({}), once({ { "status", 500 } }) }
            << KanbanError::http(500).errorDescription() << QStringList { "1", "2" };
    }

    void failedLoadKeepsThePreviousItems()
    {
        QFETCH(QJsonArray, faults);
        QFETCH(QString, error);
        QFETCH(QStringList, pages);

        PreferencesStore store(freshPreferences());
        BacklogDirectory directory(store);
        // Loads without faults first, so there are items that the failing load could damage.
        Await::result(directory.load(client()));
        const QList<BacklogSummary> previous = directory.items();
        QCOMPARE(entriesOf(previous), demoEntries());

        // Drops the pages of the first load, which would otherwise stand before those of the
        // failing one.
        m_service.clearLog();
        // Added after the first load, which would have used them up.
        addFaults(faults);
        QSignalSpy errorChanged(&directory, &BacklogDirectory::errorChanged);
        QSignalSpy itemsChanged(&directory, &BacklogDirectory::itemsChanged);
        Await::result(directory.load(client()));
        QCOMPARE(directory.error(), error);
        QCOMPARE(directory.items(), previous);
        QVERIFY(!directory.loading());
        QCOMPARE(pagesRequested(), pages);

        // The next load clears the error as it starts, and the items stay visible meanwhile.
        QCoro::Task<> again = directory.load(client());
        QCOMPARE(directory.error(), QString());
        QVERIFY(directory.loading());
        QCOMPARE(directory.items(), previous);
        Await::result(std::move(again));
        QCOMPARE(directory.error(), QString());
        // One change when the error is set and one when the next load clears it.
        QCOMPARE(errorChanged.size(), 2);
        // Neither the failed load nor the good one after it signals: the last load brings the same
        // backlogs that are already there.
        QCOMPARE(itemsChanged.size(), 0);
    }

    void bookmarksComeFromThePreferences_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<IDList>("expected");

        QTest::newRow("no file") << QByteArray() << IDList {};
        QTest::newRow("no key") << QByteArray("{\"pageSize\":10}") << IDList {};
        QTest::newRow("integers") << QByteArray("{\"bookmarkedBacklogIDs\":[7,3]}") << IDList { 7, 3 };
        // Repeated ids are read as they stand; toggling is what removes them, as
        // toggleBookmarkWritesAtOnce() shows.
        QTest::newRow("repeats kept")
            << QByteArray("{\"bookmarkedBacklogIDs\":[7,3,7]}") << IDList { 7, 3, 7 };
        QTest::newRow("empty array") << QByteArray("{\"bookmarkedBacklogIDs\":[]}") << IDList {};
        // One unusable entry spoils the whole array: the result is empty and not 7 and 5.
        QTest::newRow("a string among the numbers")
            << QByteArray("{\"bookmarkedBacklogIDs\":[7,\"3\",5]}") << IDList {};
        QTest::newRow("a fraction among the numbers")
            << QByteArray("{\"bookmarkedBacklogIDs\":[7,3.5]}") << IDList {};
        QTest::newRow("not an array") << QByteArray("{\"bookmarkedBacklogIDs\":7}") << IDList {};
        // Broken JSON is treated like a missing file and reported neither as a failure nor as a
        // partial list.
        QTest::newRow("damaged file") << QByteArray("{\"bookmarkedBacklogIDs\":[7,") << IDList {};
    }

    void bookmarksComeFromThePreferences()
    {
        QFETCH(QByteArray, file);
        QFETCH(IDList, expected);
        const QString path = freshPreferences();
        if (!file.isEmpty())
            writeFile(path, file);

        PreferencesStore store(path);
        // Reading the bookmarks takes no load; they are there as soon as the directory is made.
        const BacklogDirectory directory(store);
        QCOMPARE(directory.bookmarkedIDs(), expected);
        QVariantList values;
        for (const qint64 id : expected)
            values.append(id);
        // The property gives the same ids as a list of variants, in the same order.
        QCOMPARE(directory.property("bookmarkedIDs").toList(), values);
        QVERIFY(directory.items().isEmpty());
        QVERIFY(!directory.loading());
        // Making the directory asks the service nothing.
        QCOMPARE(m_service.log().size(), 0);
    }

    void toggleBookmarkWritesAtOnce_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<IDList>("toggles");
        QTest::addColumn<IDLists>("stored"); // after each toggle

        // Traced from 7, 3, 7: toggling 7 removes both copies and leaves 3; 7 again gives 3, 7;
        // then 5 is appended; toggling 3 leaves 7, 5.
        QTest::newRow("removes every occurrence, then appends at the end")
            << QByteArray("{\"other\":\"kept\",\"bookmarkedBacklogIDs\":[7,3,7]}") << IDList { 7, 7, 5, 3 }
            << IDLists { { 3 }, { 3, 7 }, { 3, 7, 5 }, { 7, 5 } };
        // The damaged array counts as no bookmarks, so toggling 3 adds it to an empty list and
        // overwrites the old value.
        QTest::newRow("an unusable stored value is replaced")
            << QByteArray("{\"bookmarkedBacklogIDs\":[7,\"x\"]}") << IDList { 3 } << IDLists { { 3 } };
        // Setting and clearing the only bookmark leaves an empty array in the file and not a
        // missing key, which is checked at the end.
        QTest::newRow("no file") << QByteArray() << IDList { 4, 4 } << IDLists { { 4 }, {} };
    }

    void toggleBookmarkWritesAtOnce()
    {
        QFETCH(QByteArray, file);
        QFETCH(IDList, toggles);
        QFETCH(IDLists, stored);
        const QString path = freshPreferences();
        if (!file.isEmpty())
            writeFile(path, file);
        // Without a file this is an empty object, and the loop over its keys below has nothing to
        // compare.
        const QJsonObject before = QJsonDocument::fromJson(file).object();

        {
            // This scope ends the store and the directory, so the checks after it see what a later
            // run of the program would find.
            PreferencesStore store(path);
            BacklogDirectory directory(store);
            QSignalSpy changed(&directory, &BacklogDirectory::bookmarkedIDsChanged);
            for (int step = 0; step < toggles.size(); ++step) {
                directory.toggleBookmark(toggles.at(step));
                QCOMPARE(directory.bookmarkedIDs(), stored.at(step));
                // Read while the store is still open: the change must be on disk right after the
                // toggle and not when the store is closed.
                QCOMPARE(storedBookmarks(path), stored.at(step));
                QCOMPARE(changed.size(), step + 1);
            }
        }

        // The file holds a real array of integers, and keeps what else it had.
        const QJsonObject after = fileObject(path);
        QVERIFY(after.value(bookmarksKey).isArray());
        // The bookmarks are skipped as they were meant to change; other keys must keep their
        // values.
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            if (it.key() != bookmarksKey)
                QCOMPARE(after.value(it.key()), it.value());
        }
        PreferencesStore reread(path);
        QCOMPARE(BacklogDirectory(reread).bookmarkedIDs(), stored.last());
    }

    void filteredOrder_data()
    {
        QTest::addColumn<IDList>("bookmarks");
        QTest::addColumn<QString>("query");
        QTest::addColumn<IDList>("expected");

        // The bookmarked group is itself in name order, Bravo before Zulu, followed by alpha,
        // Beta, Name 2, name 9 and Name 10.
        QTest::newRow("bookmarks first, then by name")
            << IDList { 7, 3 } << QString() << IDList { 7, 3, 4, 5, 6, 2, 1 };
        QTest::newRow("bookmarking order does not count")
            << IDList { 3, 7 } << QString() << IDList { 7, 3, 4, 5, 6, 2, 1 };
        // Case is ignored and numbers count as numbers: name 9 comes between Name 2 and Name 10.
        QTest::newRow("no bookmarks") << IDList {} << QString() << IDList { 4, 5, 7, 6, 2, 1, 3 };
        // The id 99 belongs to no loaded backlog and leaves no gap or empty row; the bookmark on 5
        // still counts.
        QTest::newRow("a bookmark of an unknown backlog")
            << IDList { 99, 5 } << QString() << IDList { 5, 4, 7, 6, 2, 1, 3 };
        // Bookmarks get no exemption from the query: 7 and 3 do not match and drop out. The hidden
        // backlog has a matching name and must not appear either.
        QTest::newRow("query narrows both groups")
            << IDList { 7, 3 } << QStringLiteral("name") << IDList { 6, 2, 1 };
        // Spaces around the query and its case are ignored. The match is in Bravo's description,
        // as its name does not contain the word.
        QTest::newRow("query matching a description")
            << IDList { 3 } << QStringLiteral("  MOBILE ") << IDList { 7 };
        // No name or description here contains a 3, so the one result can come only from the id.
        QTest::newRow("whole number picks by id") << IDList { 7, 3 } << QStringLiteral("3") << IDList { 3 };
    }

    void filteredOrder()
    {
        QFETCH(IDList, bookmarks);
        QFETCH(QString, query);
        QFETCH(IDList, expected);

        QJsonObject bravo = summary(7, "Bravo");
        bravo.insert("description", "Mobile work");
        QJsonObject hidden = summary(8, "Hidden name");
        hidden.insert("can_view", false);
        // Names chosen so that byte order, case-sensitive order and digit-by-digit order all differ.
        useBacklogs({ summary(1, "Name 10"), summary(2, "name 9"), summary(3, "Zulu"), summary(4, "alpha"),
            summary(5, "Beta"), summary(6, "Name 2"), bravo, hidden });

        PreferencesStore store(preferencesWithBookmarks(bookmarks));
        BacklogDirectory directory(store);
        Await::result(directory.load(client()));
        // Eight backlogs are served, and the hidden one is dropped while loading.
        QCOMPARE(directory.count(), 7);
        QCOMPARE(idsOf(directory.filtered(query)), expected);
    }

    void bookmarksAreReadForEveryPage()
    {
        // Holds back the answer to page 1, so that a bookmark can be set between the two requests.
        addFaults({ once({ { "delay", 1 } }) });
        PreferencesStore store(freshPreferences());
        BacklogDirectory directory(store);

        QCoro::Task<> load = directory.load(client());
        // The first request has to be out before the bookmark is set, otherwise it would carry the
        // id as well.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.log(backlogsPath).size(), 1, 10000);
        directory.toggleBookmark(85);
        Await::result(std::move(load));

        QStringList sent;
        for (const FakeOrvo::Request &request : m_service.log(backlogsPath)) {
            QStringList ids;
            for (const auto &[key, value] : request.query) {
                if (key == u"bookmarked_ids[]")
                    ids.append(value);
            }
            // Joined to one text per request, so a request without bookmarks leaves an empty entry
            // and the positions still match the pages.
            sent.append(ids.join(u','));
        }
        // Page 1 was sent before the toggle and carries no id; page 2 carries 85, so the bookmarks
        // are read again for it and not once per load.
        QCOMPARE(sent, QStringList({ QString(), QStringLiteral("85") }));
        QCOMPARE(pagesRequested(), QStringList({ "1", "2" }));
    }

    void secondLoadSupersedesTheFirst_data()
    {
        QTest::addColumn<QJsonObject>("first");
        QTest::addColumn<QJsonObject>("second"); // empty: the real answer at once
        QTest::addColumn<bool>("firstEndsFirst");

        // The id 999 is not among the demo backlogs, so a single trace of the first load's answer
        // makes the final comparison fail.
        const QString stale = listAnswer({ summary(999, "Stale") }, 1, 1);
        // The second load has no fault and finishes while the first is still held back.
        QTest::newRow("first answers after the second")
            << QJsonObject { { "delay", 1.5 }, { "body", stale } } << QJsonObject() << false;
        // The delays must agree with the last column: 1 against 2.5 makes the first load end
        // first. The second fault has no body, so the real answer comes, just later.
        QTest::newRow("first answers before the second")
            << QJsonObject { { "delay", 1 }, { "body", stale } } << QJsonObject { { "delay", 2.5 } } << true;
        QTest::newRow("first fails before the second ends")
            << QJsonObject { { "delay", 1 }, { "status", 500 } } << QJsonObject { { "delay", 2.5 } } << true;
    }

    void secondLoadSupersedesTheFirst()
    {
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, second);
        QFETCH(bool, firstEndsFirst);
        addFaults({ once(first) });
        if (!second.isEmpty())
            addFaults({ once(second) });

        PreferencesStore store(freshPreferences());
        BacklogDirectory directory(store);
        QSignalSpy loadingChanged(&directory, &BacklogDirectory::loadingChanged);
        QSignalSpy errorChanged(&directory, &BacklogDirectory::errorChanged);
        QSignalSpy itemsChanged(&directory, &BacklogDirectory::itemsChanged);

        QCoro::Task<> firstLoad = directory.load(client());
        // The first request must have taken the first fault before the second is sent.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.log(backlogsPath).size(), 1, 10000);
        QCoro::Task<> secondLoad = directory.load(client());
        QVERIFY(directory.loading());

        if (firstEndsFirst) {
            // The overtaken load ends quietly: its answer or failure is dropped, and the flag
            // stays set because the second load is still running.
            Await::result(std::move(firstLoad));
            QVERIFY(directory.loading());
            QVERIFY(directory.items().isEmpty());
            QCOMPARE(directory.error(), QString());
            Await::result(std::move(secondLoad));
        } else {
            Await::result(std::move(secondLoad));
            QCOMPARE(entriesOf(directory.items()), demoEntries());
            QVERIFY(!directory.loading());
            // The stale answer comes in after the good one; the checks below make sure that it has
            // changed nothing.
            Await::result(std::move(firstLoad));
        }

        QCOMPARE(entriesOf(directory.items()), demoEntries());
        QVERIFY(!directory.loading());
        QCOMPARE(directory.error(), QString());
        // Two changes for both loads together: the second starts while the flag is already set,
        // and the first does not clear it.
        QCOMPARE(loadingChanged.size(), 2);
        QCOMPARE(errorChanged.size(), 0);
        QCOMPARE(itemsChanged.size(), 1);
    }

    void interruptedLoadReportsNothing_data()
    {
        QTest::addColumn<bool>("byReset"); // otherwise by cancelling its token
        QTest::addColumn<QJsonObject>("fault");

        const QString stale = listAnswer({ summary(999, "Stale") }, 1, 1);
        QTest::newRow("reset while an answer is on its way")
            << true << QJsonObject { { "delay", 1 }, { "body", stale } };
        QTest::newRow("reset while a failure is on its way")
            << true << QJsonObject { { "delay", 1 }, { "status", 500 } };
        // The long delay makes sure that the cancellation comes well before the answer.
        QTest::newRow("cancel while an answer is on its way")
            << false << QJsonObject { { "delay", 10 }, { "body", stale } };
        QTest::newRow("cancel while a failure is on its way")
            << false << QJsonObject { { "delay", 10 }, { "status", 500 } };
    }

    void interruptedLoadReportsNothing()
    {
        QFETCH(bool, byReset);
        QFETCH(QJsonObject, fault);

        // A stored bookmark shows at the end that neither a reset nor a cancellation touches the
        // bookmarks.
        PreferencesStore store(preferencesWithBookmarks({ 61 }));
        BacklogDirectory directory(store);
        Await::result(directory.load(client()));
        const QList<BacklogSummary> previous = directory.items();
        QCOMPARE(entriesOf(previous), demoEntries());

        m_service.clearLog();
        addFaults({ once(fault) });
        QSignalSpy loadingChanged(&directory, &BacklogDirectory::loadingChanged);
        QSignalSpy errorChanged(&directory, &BacklogDirectory::errorChanged);
        QSignalSpy itemsChanged(&directory, &BacklogDirectory::itemsChanged);
        CancellationSource source;
        QCoro::Task<> load = directory.load(client(), source.token());
        // Interrupts the load when its request is under way, and not before it has been sent.
        QTRY_COMPARE_WITH_TIMEOUT(m_service.log(backlogsPath).size(), 1, 10000);
        // Remembered so that the reset can be seen to replace it with a new one.
        const QUuid generation = directory.generation();

        if (byReset) {
            directory.reset();
            // The load still waiting belongs to the old generation, while the directory has
            // already moved on.
            QVERIFY(directory.generation() != generation);
            QVERIFY(directory.items().isEmpty());
            QVERIFY(!directory.loading());
            QCOMPARE(directory.error(), QString());
            // Set when the load began and cleared by the reset itself, without waiting for the
            // answer.
            QCOMPARE(loadingChanged.size(), 2);
            QCOMPARE(itemsChanged.size(), 1);
        } else {
            source.cancel();
        }
        // Awaited after a reset as well, so the abandoned load runs to its end before the checks
        // below.
        Await::result(std::move(load));

        // A reset empties the list, while a cancellation leaves what the earlier load brought.
        QCOMPARE(directory.items(), byReset ? QList<BacklogSummary>() : previous);
        QVERIFY(!directory.loading());
        QCOMPARE(directory.error(), QString());
        // Still two after a reset: the abandoned load must not report its end a second time.
        QCOMPARE(loadingChanged.size(), 2);
        // A cancellation is not an error, and a failure that comes in after a reset is not
        // reported.
        QCOMPARE(errorChanged.size(), 0);
        QCOMPARE(itemsChanged.size(), byReset ? 1 : 0);
        QCOMPARE(directory.bookmarkedIDs(), IDList { 61 });
    }

    void destroyedWhileLoading_data()
    {
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<int>("requests"); // sent when the directory goes

        QTest::newRow("while page 1 waits") << QJsonArray { once({ { "delay", 1 } }) } << 1;
        // The empty fault uses up page 1, so the delay falls on page 2 and the directory is
        // deleted with one page already read.
        QTest::newRow("while page 2 waits") << QJsonArray { once({}), once({ { "delay", 1 } }) } << 2;
        QTest::newRow("while a failure is on its way")
            << QJsonArray { once({ { "delay", 1 }, { "status", 500 } }) } << 1;
        // The answer calls itself page 2, which would normally end in an error; here no directory
        // is left to report it.
        QTest::newRow("while a page mismatch is on its way")
            << QJsonArray { once({ { "delay", 1 }, { "body", listAnswer({ summary(1, "One") }, 2, 2) } }) }
            << 1;
    }

    void destroyedWhileLoading()
    {
        QFETCH(QJsonArray, faults);
        QFETCH(int, requests);
        addFaults(faults);

        PreferencesStore store(freshPreferences());
        BacklogListModel model;
        // Watches the model's signals and checks on each change that rows and indexes stay
        // consistent.
        QAbstractItemModelTester tester(&model);
        // On the heap, because it has to be deleted in the middle of the load while the model
        // lives on.
        auto *directory = new BacklogDirectory(store);
        model.setDirectory(directory);

        QCoro::Task<> load = directory->load(client());
        QTRY_COMPARE_WITH_TIMEOUT(m_service.log(backlogsPath).size(), requests, 10000);
        delete directory;
        // The model notices the deletion by itself, lets go of the pointer and drops its rows.
        QCOMPARE(model.directory(), nullptr);
        QCOMPARE(model.rowCount(), 0);
        // The answer arrives for an object that is gone; AddressSanitizer would catch a touch.
        Await::result(std::move(load));
        // No request follows the deletion. In the first row page 2 would have been next, so the
        // load has really stopped.
        QCOMPARE(m_service.log(backlogsPath).size(), requests);
    }

    void listModelFollowsTheDirectory()
    {
        PreferencesStore store(freshPreferences());
        BacklogDirectory directory(store);
        BacklogListModel model;
        QAbstractItemModelTester tester(&model);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy countChanged(&model, &BacklogListModel::countChanged);
        // Each step below starts from zero, so the counts describe that step alone.
        const auto clearSpies = [&] {
            for (QSignalSpy *spy : { &reset, &inserted, &removed, &moved, &changed, &countChanged })
                spy->clear();
        };

        model.setDirectory(&directory);
        QCOMPARE(model.rowCount(), 0);
        // QML delegates refer to the roles by these names, so changing one breaks them.
        QCOMPARE(model.roleNames().value(BacklogListModel::IdRole), QByteArray("backlogID"));
        QCOMPARE(model.roleNames().value(BacklogListModel::BookmarkedRole), QByteArray("bookmarked"));
        clearSpies();

        // The first load arrives as one run of rows.
        Await::result(directory.load(client()));
        QCOMPARE(rowsOf(model), rowsOf(directory, QString()));
        QCOMPARE(model.rowCount(), 14);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(countChanged.size(), 1);
        QCOMPARE(reset.size(), 0);
        QVERIFY(!model.data(model.index(0), BacklogListModel::DescriptionRole).isNull()); // Android Widgets
        clearSpies();

        // A bookmark moves its one row to the top and changes only its bookmarked role.
        const qint64 last = model.data(model.index(12), BacklogListModel::IdRole).toLongLong();
        // Row 12 lies near the end of the 14 rows, so the move to the top passes many others.
        directory.toggleBookmark(last);
        QCOMPARE(rowsOf(model), rowsOf(directory, QString()));
        QCOMPARE(model.data(model.index(0), BacklogListModel::IdRole).toLongLong(), last);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(changed.size(), 1);
        // The change is reported at row 0, the place the row has after its move, and not at its
        // old one.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int> { BacklogListModel::BookmarkedRole });
        // Counts cannot be negative, so a sum of 0 means that none of these signals came.
        QCOMPARE(inserted.size() + removed.size() + reset.size() + countChanged.size(), 0);
        clearSpies();
        // Clearing the bookmark takes the row back to its place by name, again with one move and
        // one change.
        directory.toggleBookmark(last);
        QCOMPARE(rowsOf(model), rowsOf(directory, QString()));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(changed.size(), 1);
        clearSpies();

        // A query keeps the rows it still matches.
        QSignalSpy queryChanged(&model, &BacklogListModel::queryChanged);
        model.setQuery(QStringLiteral("orvo web"));
        QCOMPARE(queryChanged.size(), 1);
        QCOMPARE(rowsOf(model), rowsOf(directory, QStringLiteral("orvo web")));
        QCOMPARE(model.rowCount(), 3);
        // Removals are left out of the sum, as going from 14 rows to 3 has to remove some.
        QCOMPARE(changed.size() + inserted.size() + reset.size(), 0);
        // Setting the same query again must not signal; the count stays at 1.
        model.setQuery(QStringLiteral("orvo web"));
        QCOMPARE(queryChanged.size(), 1);
        model.setQuery(QString());
        QCOMPARE(rowsOf(model), rowsOf(directory, QString()));
        clearSpies();

        // A later load renames, adds and drops rows without a reset.
        QJsonArray backlogs = m_demo.value("backlogs").toArray();
        QJsonObject renamed = backlogs.at(3).toObject();
        // Guards the fixed positions used here: if the demo fixture is reordered, this fails
        // before the wrong backlog is renamed.
        QCOMPARE(renamed.value("id").toInteger(), 61);
        renamed.insert("name", "Web Dashboard 2");
        backlogs.replace(3, renamed);
        backlogs.removeAt(4); // 62
        backlogs.append(summary(90, "Zeta"));
        useBacklogs(backlogs);
        Await::result(directory.load(client()));
        QCOMPARE(rowsOf(model), rowsOf(directory, QString()));
        // 14 rows less the dropped 62 plus the new 90 make 14 again, so the counts of removed and
        // inserted rows below are what show the difference.
        QCOMPARE(model.rowCount(), 14);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(inserted.size(), 1);
        // The renamed backlog is the one surviving row whose content differs; the others must not
        // be reported.
        QCOMPARE(changed.size(), 1);
        QVERIFY(changed.first().at(2).value<QList<int>>().contains(BacklogListModel::NameRole));

        clearSpies();

        // Names that turn the whole order round move rows but make and drop none.
        QJsonArray reversed;
        for (qsizetype i = 0; i < backlogs.size(); ++i) {
            QJsonObject backlog = backlogs.at(i).toObject();
            // The first backlog becomes Backlog 100, the next Backlog 99 and so on; as numbers
            // sort by value, the last one in the array comes out on top.
            backlog.insert("name", QStringLiteral("Backlog %1").arg(100 - i));
            reversed.append(backlog);
        }
        useBacklogs(reversed);
        Await::result(directory.load(client()));
        QCOMPARE(rowsOf(model), rowsOf(directory, QString()));
        QCOMPARE(inserted.size() + removed.size() + reset.size(), 0);
        // How many moves it takes is up to the model, so no exact number is demanded.
        QVERIFY(moved.size() > 0);

        // Many bookmarks, set and cleared in different orders, keep the rows in step.
        const QList<BacklogSummary> shown = directory.filtered(QString());
        // The positions refer to the list saved above and not to the current rows, which shift
        // with each toggle. They must stay below its 14 entries.
        for (const qsizetype i : { 3, 11, 0, 7, 12 }) {
            directory.toggleBookmark(shown.at(i).id);
            QCOMPARE(rowsOf(model), rowsOf(directory, QString()));
        }
        // The same five positions in another order, so the bookmarks are not cleared simply in
        // reverse.
        for (const qsizetype i : { 7, 3, 12, 0, 11 }) {
            directory.toggleBookmark(shown.at(i).id);
            QCOMPARE(rowsOf(model), rowsOf(directory, QString()));
        }
        QVERIFY(directory.bookmarkedIDs().isEmpty());
        // Counted since the spies were last cleared, before the renaming load, so this covers that
        // load and the ten toggles.
        QCOMPARE(inserted.size() + removed.size() + reset.size(), 0);

        // The model is still attached and has to empty itself when the directory does.
        directory.reset();
        QCOMPARE(model.rowCount(), 0);
        // Detaching must work on a model that is already empty.
        model.setDirectory(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }
};

// Runs with a QCoreApplication: the loads need an event loop, but nothing here needs a window.
QTEST_GUILESS_MAIN(TestBacklogDirectory)
#include "tst_backlogdirectory.moc"
