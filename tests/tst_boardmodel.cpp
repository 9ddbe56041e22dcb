/*
 * Runs the board model against a fake service and checks its row models on their own as well. Most
 * tests take one path: connectedModel() builds a model and gives it a session, Await::result()
 * runs refresh() or loadMore() to its end, and the checks then read content(), source(),
 * highlight() and the requests the service logged. The service, home folder and preferences store
 * are shared by the tests, so init() puts back the fixture and clears faults and log before each
 * one. A _data() function feeds rows to the test of the same name, and small helpers record
 * signals or rebuild rows from them.
 */
#include "Await.h"
#include "BoardTest.h"
#include "Client/KanbanError.h"
#include "FakeOrvo.h"
#include "IsolatedHome.h"
#include "Models/BoardColumnsModel.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardModel.h"
#include "Models/BoardSource.h"
#include "Models/ColumnSelection.h"
#include "Models/ColumnTicketsModel.h"
#include "Models/MemberListModel.h"
#include "Storage/CredentialStore.h"
#include "Storage/PreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// Counts the requests logged for a path since the last clearLog(), so a test has to clear the log
// first if its own setup already asked for that path.
qsizetype requestsTo(FakeOrvo &service, const QString &path)
{
    return service.log(path).size();
}

// Lists the column pages asked for as "status:page" in the order of the log, for instance
// "backlog:2". A request for the whole board names no single status and is left out, so an empty
// list means that no column was paged, not that nothing was sent.
QStringList columnPagesRequested(FakeOrvo &service)
{
    QStringList pages;
    for (const FakeOrvo::Request &r : service.log(QStringLiteral("/api/v1/tickets"))) {
        QString status;
        QString page;
        for (const auto &[key, value] : r.query) {
            if (key == u"q[status_eq]")
                status = value;
            if (key == u"page")
                page = value;
        }
        // The board request goes to the same path but has no q[status_eq], which is what tells the
        // two apart here.
        if (!status.isEmpty())
            pages.append(status + u':' + page);
    }
    return pages;
}

// Every signal of an object, so a test can say which of them fired.
struct SignalWatch {
    // Attaches one spy to each signal the object's own class declares. Counting starts at
    // methodOffset(), so signals inherited from a base class, such as dataChanged of an item
    // model, are not watched and need a spy of their own.
    explicit SignalWatch(QObject *object)
    {
        const QMetaObject *meta = object->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                spies.emplace_back(
                    QString::fromLatin1(method.name()), std::make_unique<QSignalSpy>(object, method));
        }
    }
    // Names the signals that came at least once since the watch was made, in the order the class
    // declares them and not in the order they fired. Overloads have a spy each, so one name can
    // appear twice.
    [[nodiscard]] QStringList fired() const
    {
        QStringList names;
        for (const auto &[name, spy] : spies) {
            if (!spy->isEmpty())
                names.append(name);
        }
        return names;
    }
    // Each spy is held by pointer because a QSignalSpy can be neither copied nor moved when the
    // vector grows.
    std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
};

// What a view holds of a list model: one value of a role for each row, kept by
// the model's row signals alone, read afresh only for inserted or changed rows.
struct RowMirror {
    // Starts with no rows and follows signals from then on, so it has to be made before the model
    // is filled. The connections belong to the model but write into this object: the mirror must
    // stay where it is, uncopied, for as long as the model still changes its rows.
    RowMirror(QAbstractItemModel *model, int role)
    {
        const auto read = [model, role](int row) { return model->index(row, 0).data(role); };
        QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
            [=, this](const QModelIndex &, int first, int last) {
                // rowsInserted comes after the model holds the new rows, so they can be read here.
                // Going upwards puts each value straight at its final row.
                for (int row = first; row <= last; ++row)
                    rows.insert(row, read(row));
            });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, model,
            [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(model, &QAbstractItemModel::rowsMoved, model,
            [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                // The moving values are copied out before the removal, which would otherwise take
                // them away.
                const QList<QVariant> moving = rows.mid(first, last - first + 1);
                rows.remove(first, moving.size());
                // The target row is counted as the rows stood before the move. Moving down, the
                // rows taken out above it shift it: row 0 of three moved to the end arrives with
                // to = 3 and goes in at 3 - 1 = 2. Moving up needs no shift: row 3 to the top has
                // to = 0 and goes in at 0.
                const int at = to > first ? to - int(moving.size()) : to;
                for (qsizetype i = 0; i < moving.size(); ++i)
                    rows.insert(at + i, moving.at(i));
            });
        QObject::connect(model, &QAbstractItemModel::modelReset, model, [=, this] {
            // A reset says nothing about single rows, so the whole list is read again.
            rows.clear();
            for (int row = 0; row < model->rowCount(); ++row)
                rows.append(read(row));
        });
        QObject::connect(model, &QAbstractItemModel::dataChanged, model,
            [=, this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                // An empty role list means that any role may have changed. A list without the
                // mirrored role is ignored, so a model that reports the wrong roles leaves an old
                // value here, and the comparison in the test then fails.
                if (!roles.isEmpty() && !roles.contains(role))
                    return;
                for (int row = first.row(); row <= last.row(); ++row)
                    rows[row] = read(row);
            });
    }
    // Values by row. They are compared with the wanted list at the end, which proves that the
    // signals alone were enough to follow the model.
    QList<QVariant> rows;
};

} // namespace

// The order of the members matters: they are built from top to bottom, and the credential store is
// made from the home folder above it. The models themselves are locals of the tests, while the
// testers and recorded settings live here until the next init().
class TestBoardModel : public QObject {
    Q_OBJECT

    // Only a tripwire: the models get their stores in it, never through its XDG folders.
    IsolatedHome m_home;
    // Reads and writes the session files directly, so a test can plant, inspect or remove a
    // session behind the model's back.
    const CredentialStore m_credentials = BoardTest::credentialsIn(m_home);
    // One service for the whole run. What a test sets on it stays until init() clears it.
    FakeOrvo m_service;
    // The fixture as the service first gave it. Tests edit copies of it, and init() hands this one
    // back.
    QJsonObject m_demo;
    // Null until initTestCase() makes it; makeModel() dereferences it without a check.
    std::unique_ptr<PreferencesStore> m_preferences;
    // The settings the model asked to have saved, in order. A test that counts them clears the
    // list first when connecting has already added one.
    QList<ConnectionSettings> m_persisted;
    // The testers have to live through the whole test, beyond the call that makes them. init()
    // drops them when the next test begins.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;

    ConnectionSettings settings() const { return BoardTest::serviceSettings(m_service); }

    // Builds a model that points at the fake service but has been given no session. It can still
    // sign in from a session file left in the store, which is why some tests remove that file
    // first. Settings to be saved end up in m_persisted.
    std::unique_ptr<BoardModel> makeModel(bool hideDone = false)
    {
        auto model = std::make_unique<BoardModel>(
            std::nullopt, hideDone, settings(),
            [this](const ConnectionSettings &s) { m_persisted.append(s); },
            BoardTest::storesIn(m_home, *m_preferences));
        watchModels(model.get());
        return model;
    }

    // Gives a model a session, which writes the session file and saves the settings once. No board
    // is loaded yet: the caller has to run refresh() before there are statuses, columns or tickets
    // to look at.
    std::unique_ptr<BoardModel> connectedModel(bool hideDone = false)
    {
        auto model = makeModel(hideDone);
        model->connect(m_service.sessionText());
        return model;
    }

    // Puts a model tester on the columns and on the cards of each demo column. In QtTest mode a
    // broken rule of the item model interface fails the running test at the moment it happens.
    void watchModels(BoardModel *model)
    {
        m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model->content().columns(), QAbstractItemModelTester::FailureReportingMode::QtTest));
        // The keys are written out because makeModel() calls this before a board is loaded, when
        // there are no statuses to take them from. They have to match the status keys of the demo
        // fixture.
        for (const char *key : { "backlog", "todo", "in_progress", "in_review", "done" })
            m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model->content().columnTickets(QString::fromLatin1(key)),
                QAbstractItemModelTester::FailureReportingMode::QtTest));
    }

    // The demo backlog with its backlog column grown or shrunk to `count` tickets.
    QJsonObject fixtureWithBacklogColumn(int count)
    {
        // JSON objects are values, so each level is copied out, changed and written back into its
        // parent from the inside outwards. Leaving out one of the inserts at the end would lose
        // the change without any error.
        QJsonObject fixture = m_demo;
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject board = boards.value("53").toObject();
        QJsonArray tickets;
        int made = 0;
        for (const QJsonValue &v : board.value("tickets").toArray()) {
            if (v.toObject().value("status").toString() != "backlog")
                tickets.append(v);
        }
        // The loop above dropped the demo's own backlog tickets, so all `count` of them are made
        // here. With 25 they get the ids 5000 to 5024 and the keys GEN-0 to GEN-24, and fill pages
        // of 10, 10 and 5. Tickets of the other columns stay as they were.
        for (; made < count; ++made) {
            tickets.append(QJsonObject { { "id", 5000 + made }, { "backlog_id", 53 },
                { "title", QStringLiteral("Generated %1").arg(made) }, { "status", "backlog" },
                { "issue_key", QStringLiteral("GEN-%1").arg(made) }, { "priority", "low" },
                { "position", 1000 + made } });
        }
        board.insert("tickets", tickets);
        boards.insert("53", board);
        fixture.insert("boards", boards);
        return fixture;
    }

private Q_SLOTS:
    // Runs once before the tests. A failed check here keeps the tests from running at all, as none
    // of them can work without the folder or the service.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_service.start());
        m_demo = m_service.fixture();
        // Has to be done before the first makeModel(), and needs the home folder to be valid.
        m_preferences = std::make_unique<PreferencesStore>(m_home.filePath("preferences.json"));
    }

    // Runs after the last test, so a stray use of the home folder is reported here and not in the
    // test that caused it.
    void cleanupTestCase() { QVERIFY(m_home.untouched()); }

    // Runs before each test and before each row of a data-driven one. The session files are not
    // reset: a session stored by one test is still there for the next, and a test that needs none
    // has to remove it.
    void init()
    {
        m_service.setFixture(m_demo);
        m_service.clearFaults();
        m_service.clearLog();
        m_persisted.clear();
        m_testers.clear();
    }

    // A fresh board comes with its statuses, tickets and pages at once: the
    // columns appear in one step, already filled, not column by column and
    // then again for their counts.
    void appliedBoardSyncsItsColumnsOnce()
    {
        auto model = connectedModel();
        watchModels(model.get());
        // The spies are attached after connecting and before the refresh, so they count the
        // signals of the refresh alone.
        QSignalSpy inserted(model->content().columns(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(model->content().columns(), &QAbstractItemModel::dataChanged);
        QSignalSpy count(model->content().columns(), &BoardColumnsModel::countChanged);
        Await::result(model->refresh(false));
        QCOMPARE(model->content().columns()->rowCount(), 5);
        // One signal for all five rows. Together with the absence of dataChanged it shows that the
        // counts were already in place when the rows appeared.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(count.size(), 1);
        const QModelIndex todo = model->content().columns()->index(1);
        QCOMPARE(todo.data(BoardColumnsModel::role("key")).toString(), "todo");
        // The first page holds ten cards, while the total counts those on the service too and
        // therefore comes from the column's paging.
        QCOMPARE(todo.data(BoardColumnsModel::role("loadedCount")).toInt(), 10);
        QCOMPARE(todo.data(BoardColumnsModel::role("totalCount")).toLongLong(),
            model->content().pages().value("todo").totalCount);
    }

    // The expected numbers count signals, and one signal covers a run of neighbouring rows, so
    // they are not numbers of rows. Where removals is -1, the other two are not looked at.
    void columnRowsFollowTheStatuses_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("removals"); // rowsRemoved signals, -1: a reset instead
        QTest::addColumn<int>("insertions");
        QTest::addColumn<int>("moves");

        // The upper end is left out: keys(0, 3) gives s0, s1, s2.
        const auto keys = [](int from, int to) {
            QStringList list;
            for (int i = from; i < to; ++i)
                list.append(QStringLiteral("s%1").arg(i));
            return list;
        };
        QTest::newRow("unchanged") << keys(0, 5) << keys(0, 5) << 0 << 0 << 0;
        QTest::newRow("done hidden") << QStringList { "a", "b", "done" } << QStringList { "a", "b" } << 1 << 0
                                     << 0;
        QTest::newRow("done shown") << QStringList { "a", "b" } << QStringList { "a", "b", "done" } << 0 << 1
                                    << 0;
        // The lists share no key, so five rows leave in one run and four come in one run.
        QTest::newRow("another backlog") << keys(0, 5) << keys(5, 9) << 1 << 1 << 0;
        // b leaves, which is one removal. x goes in at the top and y at the end, and as they are
        // not neighbours they take two insertions.
        QTest::newRow("two come, one goes")
            << QStringList { "a", "b", "c" } << QStringList { "x", "a", "c", "y" } << 1 << 2 << 0;
        // Moving c to the top is enough. Two moves, of a and of b, would give the same rows but
        // more signals.
        QTest::newRow("small reorder moves rows")
            << QStringList { "a", "b", "c" } << QStringList { "c", "a", "b" } << 0 << 0 << 1;
        // Keys need not be unique. The second a counts as one new row, and the row already there
        // is kept.
        QTest::newRow("a key twice") << QStringList { "a", "b" } << QStringList { "a", "a", "b" } << 0 << 1
                                     << 0;
        QTest::newRow("a key once less")
            << QStringList { "a", "a", "b" } << QStringList { "a", "b" } << 1 << 0 << 0;
        // From an empty list everything is one run, so even this many rows must come as a single
        // insertion. Size by itself is no reason for a reset.
        QTest::newRow("twenty thousand statuses") << QStringList() << keys(0, 20000) << 0 << 1 << 0;
        // The ten thousand rows that go have a kept row between each two, so removing them would
        // take ten thousand signals. Here a reset is expected instead.
        QTest::newRow("twenty thousand, every other one goes") << keys(0, 20000) << [&] {
            QStringList even;
            for (int i = 0; i < 20000; i += 2)
                even.append(QStringLiteral("s%1").arg(i));
            return even;
        }() << -1 << 0 << 0;
        // In a reversed list no two rows keep their order, so nearly each of the 300 would need
        // its own move.
        QStringList reversed = keys(0, 300);
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("a large list reversed") << keys(0, 300) << reversed << -1 << 0 << 0;
    }

    // Sets one list, then another, and checks both the rows at the end and the signals that led
    // there. The model is filled before the spies exist, so the first setColumns() is not counted.
    void columnRowsFollowTheStatuses()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, removals);
        QFETCH(int, insertions);
        QFETCH(int, moves);
        const auto columnsOf = [](const QStringList &keys) {
            QList<BoardColumnsModel::Column> columns;
            for (qsizetype i = 0; i < keys.size(); ++i) {
                BoardColumnsModel::Column c;
                // The last value is the row number, so a column that is kept but shifts also
                // carries a new value.
                c.status = { keys.at(i), keys.at(i).toUpper(), QStringLiteral("0A84FF"), i };
                columns.append(c);
            }
            return columns;
        };
        BoardColumnsModel model;
        // In place before the first fill, so both calls of setColumns() are checked step by step.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumns(columnsOf(before));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setColumns(columnsOf(after));

        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown.append(model.index(row).data(BoardColumnsModel::role("key")).toString());
        QCOMPARE(shown, after);
        // Whole columns are compared, not just keys: a kept row must also have taken over the
        // column it was given the second time.
        QCOMPARE(model.columnList(), columnsOf(after));
        if (removals < 0) {
            QCOMPARE(reset.size(), 1);
        } else {
            // A reset would give the right rows too, so its absence has to be checked before the
            // counts mean anything.
            QCOMPARE(reset.size(), 0);
            QCOMPARE(removed.size(), removals);
            QCOMPARE(inserted.size(), insertions);
            QCOMPARE(moved.size(), moves);
        }
    }

    // A column whose attribute changes reports the roles of that attribute
    // and no other, each now answering the new value.
    void columnChangeReportsItsRoles_data()
    {
        // The number picks a case in the switch of the test below, so the two have to be kept in
        // step when a row is added.
        QTest::addColumn<int>("attribute");
        QTest::addColumn<QStringList>("roles");

        QTest::newRow("title") << 0 << QStringList { "name" };
        QTest::newRow("colour") << 1 << QStringList { "color" };
        QTest::newRow("a ticket more on the service") << 2 << QStringList { "totalCount" };
        QTest::newRow("a page more loaded") << 3 << QStringList { "loadedCount" };
        // The step to page 3 of 3 leaves the loaded count at ten, so that nothing but hasMore
        // differs.
        QTest::newRow("the last page loaded") << 4 << QStringList { "hasMore" };
        QTest::newRow("loading more") << 5 << QStringList { "loadingMore" };
        QTest::newRow("another cards model") << 6 << QStringList { "tickets" };
        QTest::newRow("another selection") << 7 << QStringList { "selection" };
        // Before, the column has no paging at all. With page 1 of 3 and a total of 30 it gains a
        // total and further pages in one step, so both roles must be in the same signal.
        QTest::newRow("the first page counted") << 8 << QStringList { "totalCount", "hasMore" };
        // Going from page 1 to page 2 of 3 leaves the total at 30 and more pages to come. The page
        // number itself has no role, so no signal may be sent.
        QTest::newRow("a page more, nothing shown changes") << 9 << QStringList {};
    }

    void columnChangeReportsItsRoles()
    {
        QFETCH(int, attribute);
        QFETCH(QStringList, roles);
        // These are empty, as it matters just which object a column points to. They are declared
        // before the model and so outlive it.
        ColumnTicketsModel cards({});
        ColumnTicketsModel otherCards({});
        ColumnSelection selection;
        ColumnSelection otherSelection;
        BoardColumnsModel::Column before;
        before.status = { "todo", "To do", "0A84FF", 1 };
        // Page 1 of 3 with 30 tickets in all, of which ten are loaded.
        before.pagination = Pagination { 1, 3, 30 };
        before.loadedCount = 10;
        before.tickets = &cards;
        before.selection = &selection;
        // Copied before the switch, so each case makes the two differ in one place and equal
        // everywhere else.
        BoardColumnsModel::Column after = before;
        switch (attribute) {
        case 0:
            after.status.name = "Doing";
            break;
        case 1:
            after.status.color = "FF453A";
            break;
        case 2:
            after.pagination->totalCount = 31;
            break;
        case 3:
            after.loadedCount = 20;
            break;
        case 4:
            after.pagination = Pagination { 3, 3, 30 };
            after.loadedCount = 10;
            break;
        case 5:
            after.loadingMore = true;
            break;
        case 6:
            after.tickets = &otherCards;
            break;
        case 7:
            after.selection = &otherSelection;
            break;
        case 8:
            // The one case that changes the column of before: the paging stays in the copy and so
            // appears with the second call.
            before.pagination.reset();
            break;
        case 9:
            after.pagination = Pagination { 2, 3, 30 };
            break;
        }

        BoardColumnsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumns({ before });
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The key is the same, so the row is kept and the difference has to arrive as dataChanged.
        model.setColumns({ after });

        // The roles are compared as a list, so their order counts as well.
        QList<int> expected;
        for (const QString &name : roles) {
            const int role = BoardColumnsModel::role(name.toUtf8());
            QVERIFY2(role > Qt::UserRole, qPrintable(name));
            // Going from the name to the role and back must give the same name, since QML views
            // find a role by its name.
            QCOMPARE(model.roleNames().value(role), name.toUtf8());
            // The name is also what Qt::DisplayRole answers, so both are reported, the display
            // role first.
            if (name == "name")
                expected << Qt::DisplayRole;
            expected << role;
        }
        // No signal at all is wanted here. One with an empty role list would tell views that
        // everything had changed.
        if (expected.isEmpty()) {
            QCOMPARE(changed.size(), 0);
            return;
        }
        // Several changed roles are gathered in one signal, not sent one by one.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), expected);
        const QModelIndex column = model.index(0);
        if (roles.contains("name")) {
            QCOMPARE(column.data(Qt::DisplayRole).toString(), "Doing");
            QCOMPARE(column.data(BoardColumnsModel::role("name")).toString(), "Doing");
        }
        if (roles.contains("tickets"))
            QCOMPARE(
                column.data(BoardColumnsModel::role("tickets")).value<ColumnTicketsModel *>(), &otherCards);
        if (roles.contains("selection"))
            QCOMPARE(column.data(BoardColumnsModel::role("selection")).value<ColumnSelection *>(),
                &otherSelection);
        // Two cases report this role, with opposite answers: true when the first paging appears in
        // case 8, false when the last page is reached in case 4.
        if (roles.contains("hasMore"))
            QCOMPARE(column.data(BoardColumnsModel::role("hasMore")).toBool(), attribute == 8);
    }

    // The cards of a column follow a new list by rows; a large column
    // reshuffled beyond a few runs is reset rather than changed row by row.
    void cardRowsFollowTheTickets_data()
    {
        // Works like the table for the columns, with ids in place of keys, and adds which cards
        // get a new title and how many dataChanged signals that may take.
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<QList<qint64>>("retitled"); // ids whose title changes
        QTest::addColumn<int>("removals"); // rowsRemoved signals, -1: a reset instead
        QTest::addColumn<int>("insertions");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("changes"); // dataChanged signals

        const auto ids = [](qint64 from, qint64 to) {
            QList<qint64> list;
            for (qint64 i = from; i < to; ++i)
                list.append(i);
            return list;
        };
        QTest::newRow("unchanged") << ids(0, 5) << ids(0, 5) << QList<qint64>() << 0 << 0 << 0 << 0;
        // Cards 10 and 11 join at the end in one insertion, which leaves the ten rows above
        // untouched.
        QTest::newRow("load more appends") << ids(0, 10) << ids(0, 12) << QList<qint64>() << 0 << 1 << 0 << 0;
        // Card 2 leaves and 9 goes in before 4. Cards 1, 3 and 4 keep their order, so no move is
        // needed.
        QTest::newRow("one leaves, one comes") << QList<qint64> { 1, 2, 3, 4 } << QList<qint64> { 1, 3, 9, 4 }
                                               << QList<qint64>() << 1 << 1 << 0 << 0;
        QTest::newRow("last card to the top") << QList<qint64> { 1, 2, 3, 4 } << QList<qint64> { 4, 1, 2, 3 }
                                              << QList<qint64>() << 0 << 0 << 1 << 0;
        // The ids equal the row numbers here, so rows 2 and 3 are reported together as one range.
        QTest::newRow("two neighbours retitled, one range")
            << ids(0, 6) << ids(0, 6) << QList<qint64> { 2, 3 } << 0 << 0 << 0 << 1;
        // The move and the new title are two signals: a move tells a view where the card went, not
        // that its text differs.
        QTest::newRow("moved and retitled") << QList<qint64> { 1, 2, 3 } << QList<qint64> { 3, 1, 2 }
                                            << QList<qint64> { 3 } << 0 << 0 << 1 << 1;
        // Losing all the rows is still one run, so a removal is expected and not a reset.
        QTest::newRow("column emptied")
            << ids(0, 5) << QList<qint64>() << QList<qint64>() << 1 << 0 << 0 << 0;
        // A large column with a small difference. Card 99999 goes to the top in one move and card
        // 5 gets a new title in one change, so the length of the list must not lead to a reset.
        QList<qint64> oneMoved = ids(0, 100000);
        oneMoved.move(99999, 0);
        QTest::newRow("100,000 cards, the last to the top")
            << ids(0, 100000) << oneMoved << QList<qint64> { 5 } << 0 << 0 << 1 << 1;
        // Fifty thousand cards leave, no two of them neighbours, so single removals would send
        // fifty thousand signals.
        QList<qint64> everyOther;
        for (qint64 i = 0; i < 100000; i += 2)
            everyOther.append(i);
        QTest::newRow("100,000 cards, every other one leaves")
            << ids(0, 100000) << everyOther << QList<qint64>() << -1 << 0 << 0 << 0;
        QList<qint64> reversed = ids(0, 100000);
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("100,000 cards reversed")
            << ids(0, 100000) << reversed << QList<qint64>() << -1 << 0 << 0 << 0;
    }

    // Checks three views of the result: the list the model holds, what its roles answer, and what
    // a view would show that knew nothing but the signals.
    void cardRowsFollowTheTickets()
    {
        QFETCH(QList<qint64>, before);
        QFETCH(QList<qint64>, after);
        QFETCH(QList<qint64>, retitled);
        QFETCH(int, removals);
        QFETCH(int, insertions);
        QFETCH(int, moves);
        QFETCH(int, changes);
        // The timestamp is the same for all cards, so a renamed card differs from its former self
        // by its title alone.
        const auto ticketsOf = [](const QList<qint64> &ids, const QList<qint64> &retitled) {
            QList<Ticket> tickets;
            tickets.reserve(ids.size());
            for (const qint64 id : ids) {
                Ticket t;
                t.id = id;
                t.status = QStringLiteral("todo");
                t.title = QStringLiteral("Card %1%2").arg(id).arg(retitled.contains(id) ? " (renamed)" : "");
                t.updatedAt = QStringLiteral("2026-12-18T09:30:00Z");
                tickets.append(t);
            }
            return tickets;
        };
        // The model gets the assignee's name from this function and not from the ticket. Building
        // it from the id shows that each row asks for its own ticket.
        ColumnTicketsModel model([](const Ticket &t) { return QStringLiteral("Owner of %1").arg(t.id); });
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Made before the first fill, since the mirror starts out empty and knows just the rows it
        // is told about.
        RowMirror titles(&model, ColumnTicketsModel::TitleRole);
        model.setTickets(ticketsOf(before, {}));
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy count(&model, &ColumnTicketsModel::countChanged);
        // The two lists are built apart, so whether a card is unchanged has to be found by
        // comparing its fields.
        QList<Ticket> wanted = ticketsOf(after, retitled);
        // A field no card shows changes no row.
        if (!wanted.isEmpty())
            wanted.first().description = QStringLiteral("Edited where no card shows it");
        model.setTickets(wanted);

        // The new description must be in the model although no row reports a change for it.
        // Keeping the old ticket because its card looks the same would fail here.
        QCOMPARE(model.tickets(), wanted);
        QCOMPARE(model.rowCount(), int(after.size()));
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex at = model.index(row);
            QCOMPARE(at.data(ColumnTicketsModel::IdRole).toLongLong(), after.at(row));
            QCOMPARE(at.data(ColumnTicketsModel::TitleRole).toString(), wanted.at(row).title);
            QCOMPARE(at.data(ColumnTicketsModel::AssigneeNameRole).toString(),
                QStringLiteral("Owner of %1").arg(after.at(row)));
        }
        // Announced once when the number of cards differs, and not at all when one leaves and
        // another comes.
        QCOMPARE(count.size(), before.size() == after.size() ? 0 : 1);
        // A signal with a wrong range or role would leave the mirror different, even if the
        // model's own rows are right.
        QCOMPARE(titles.rows.size(), wanted.size());
        for (qsizetype row = 0; row < wanted.size(); ++row)
            QCOMPARE(titles.rows.at(row).toString(), wanted.at(row).title);
        // After a reset there are no counts to compare. The rows were already checked above.
        if (removals < 0) {
            QCOMPARE(reset.size(), 1);
            return;
        }
        QCOMPARE(reset.size(), 0);
        QCOMPARE(removed.size(), removals);
        QCOMPARE(inserted.size(), insertions);
        QCOMPARE(moved.size(), moves);
        QCOMPARE(changed.size(), changes);
        // Arguments 0 and 1 are the first and last row of the range, argument 2 the roles. The
        // range may cover no card whose title stayed the same, and a new title is reported for the
        // display role too.
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            QCOMPARE(signal.at(2).value<QList<int>>(),
                (QList<int> { Qt::DisplayRole, ColumnTicketsModel::TitleRole }));
            for (int row = signal.at(0).toModelIndex().row(); row <= signal.at(1).toModelIndex().row(); ++row)
                QVERIFY(retitled.contains(after.at(row)));
        }
    }

    // Any reorder, with cards coming and going, ends in the wanted rows, with
    // every step checked by the model tester.
    void cardRowsFollowAnyReshuffle()
    {
        ColumnTicketsModel model([](const Ticket &t) { return QString::number(t.id); });
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        RowMirror names(&model, ColumnTicketsModel::AssigneeNameRole);
        RowMirror titles(&model, ColumnTicketsModel::TitleRole);
        // A fixed seed gives the same 400 rounds on each run, so a failure can be reproduced.
        QRandomGenerator random(18);
        for (int round = 0; round < 400; ++round) {
            QList<Ticket> tickets;
            // Up to 39 cards out of 60 possible ids. Rounds that follow each other thus share some
            // of their cards, which makes kept, moved, new and leaving rows appear together. Zero
            // is possible too and empties the column.
            const int size = int(random.bounded(40));
            for (int i = 0; i < size; ++i) {
                Ticket t;
                t.id = random.bounded(60);
                // About one card in three carries the number of the round and so changes its
                // title. The others say round 0 each time and stay as they were if they were so
                // before.
                t.title
                    = QStringLiteral("Card %1, round %2").arg(t.id).arg(random.bounded(3) == 0 ? round : 0);
                // An id drawn twice is skipped, so a list can end up shorter than the size drawn.
                if (std::none_of(
                        tickets.cbegin(), tickets.cend(), [&](const Ticket &o) { return o.id == t.id; }))
                    tickets.append(t);
            }
            model.setTickets(tickets);
            QCOMPARE(model.tickets(), tickets);
            // The mirrors were not refilled between rounds. An error in the signals of one round
            // therefore shows even if the next list happens to be right.
            QCOMPARE(names.rows.size(), tickets.size());
            for (int row = 0; row < model.rowCount(); ++row) {
                QCOMPARE(model.index(row).data(ColumnTicketsModel::AssigneeNameRole).toString(),
                    QString::number(tickets.at(row).id));
                QCOMPARE(names.rows.at(row).toString(), QString::number(tickets.at(row).id));
                QCOMPARE(titles.rows.at(row).toString(), tickets.at(row).title);
            }
        }
    }

    void memberChoicesFollowTheBacklog()
    {
        // The members have the ids 100000 to 109999. One more with the id 100005 is added at the
        // end, so that this id appears twice.
        QJsonArray members = BoardTest::manyMembers(10000);
        members.append(QJsonObject { { "user_id", 100005 }, { "user_name", "Same id again" } });
        const QJsonObject fixture = BoardTest::withMembers(m_demo, members);
        m_service.setFixture(fixture);

        auto model = connectedModel();
        MemberListModel *choices = model->content().members();
        QAbstractItemModelTester tester(choices, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Before a board is loaded there is one choice, "Everyone", and its null value stands for
        // no assignee.
        QCOMPARE(choices->rowCount(), 1);
        QCOMPARE(choices->index(0).data(MemberListModel::TextRole).toString(), "Everyone");
        QVERIFY(choices->index(0).data(MemberListModel::ValueRole).isNull());

        Await::result(model->refresh(false));
        // "Everyone", the 10000 members and the one with the repeated id. The first row shifts the
        // members by one, so Member 9999 is at row 10000.
        QCOMPARE(choices->rowCount(), 10002);
        QCOMPARE(choices->index(10000).data(MemberListModel::TextRole).toString(), "Member 9999");
        QCOMPARE(choices->index(10000).data(MemberListModel::ValueRole).toLongLong(), 109999);
        QCOMPARE(choices->rowOf(109999), 10000);
        QCOMPARE(choices->rowOf(100005), 10001); // the later of two with one id
        // No value and an id that belongs to no member both lead to the first row, so a view
        // always has a row to show as chosen.
        QCOMPARE(choices->rowOf(QVariant()), 0);
        QCOMPARE(choices->rowOf(42), 0);
        QCOMPARE(choices->valueAt(10000).toLongLong(), 109999);
        QVERIFY(choices->valueAt(0).isNull());

        // The same members again change no row.
        QSignalSpy reset(choices, &QAbstractItemModel::modelReset);
        QSignalSpy changed(choices, &QAbstractItemModel::dataChanged);
        Await::result(model->refresh(false));
        QCOMPARE(reset.size() + changed.size(), 0);

        // With the session go the members, and the choice "Everyone" is what remains.
        model->disconnect();
        QCOMPARE(choices->rowCount(), 1);
    }

    // The data folder is full: the pasted session cannot be kept, yet this run
    // uses it, not the older one stored, and says why it was not kept.
    void givenSessionIsUsedWhenItCannotBeStored()
    {
        const QString host = m_service.apiURL().host();
        // Its expiry lies ahead, so the model would not turn it down by itself. The cookie that is
        // sent is what tells which session was used.
        const QString stale = QStringLiteral(
            R"({"access-token":"expired-token","client":"old","uid":"ada@orvo.example","expiry":"4102444800"})");
        m_credentials.save(stale, host);
        // Not connectedModel(): connecting has to happen under the limit below.
        auto model = makeModel();
        {
            // A file size limit fails every write as a full disk does, also for root.
            struct rlimit before { };
            // The old limit is kept to be put back. It holds for the whole process, not just for
            // the model.
            QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
            // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored,
            // it lets the write fail with an error the model can report.
            const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            // Eight bytes are too few for a session. The hard limit stays as it was, because
            // without rights a process could not raise it again.
            const struct rlimit tiny {
                8, before.rlim_max
            };
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &tiny) == 0);
            model->connect(m_service.sessionText());
            // Put back before the outcome is checked, as a failed check leaves the function at
            // once and the tests after it need to write files.
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &before) == 0);
            std::signal(SIGXFSZ, previousHandler);
        }
        QVERIFY2(model->source().error().startsWith("Could not write"), qPrintable(model->source().error()));
        // The failed write must leave the older file whole, neither cut short nor emptied.
        QCOMPARE(m_credentials.read(host), stale);

        m_service.clearLog();
        Await::result(model->refresh(false));
        // A refresh that succeeds clears the error otherwise. This message came before it and has
        // to survive that first one to be seen.
        QVERIFY2(model->source().error().startsWith("Could not write"), qPrintable(model->source().error()));
        QVERIFY(!model->source().needsConnection());
        QCOMPARE(model->content().backlog()->id, 53);
        // The session travels in the cookie, so the first request after connecting shows which one
        // the model took.
        const QString cookie = m_service.log("/api/v1/tickets").first().header("Cookie");
        QVERIFY(!cookie.contains("expired-token"));
        // Shown once: the next refresh clears it.
        Await::result(model->refresh(false));
        QCOMPARE(model->source().error(), QString());
        // init() does not do this, and the old session would otherwise be there for later tests to
        // sign in with.
        m_credentials.remove(host);
    }

    void refreshLoadsTheBoard()
    {
        auto model = connectedModel();
        QVERIFY(model->source().isConnected());
        // Connecting saves the settings once. Checked before the refresh, so the count belongs to
        // connect() alone.
        QCOMPARE(m_persisted.size(), 1);
        Await::result(model->refresh(false));
        QCOMPARE(model->source().error(), QString());
        QVERIFY(!model->source().loading());
        QCOMPARE(model->content().backlog()->id, 53);
        QCOMPARE(model->content().statuses().size(), 5);
        // The first page of each column, at most ten cards: 42 in all.
        QCOMPARE(model->content().tickets().size(), 10 + 10 + 8 + 5 + 9);
        QCOMPARE(model->content().total(), 45);
        QCOMPARE(model->content().columns()->rowCount(), 5);
        QCOMPARE(model->content().columnTickets("todo")->rowCount(), 10);
        QVERIFY(model->source().lastUpdated().isValid());
        QCOMPARE(model->content().signedInEmail(), QStringLiteral("ada@orvo.example"));
        // The member is found through the address of the session, here the one with the id 7.
        QCOMPARE(model->content().currentMember()->userId, 7);
    }

    void firstStartWithoutSessionAsksForOne()
    {
        // Tests before this one have stored a session, and the model would sign in with it.
        m_credentials.remove(m_service.apiURL().host());
        auto model = makeModel();
        Await::result(model->refresh(false));
        QCOMPARE(model->source().error(), KanbanError::invalidSession().errorDescription());
        QVERIFY(model->source().needsConnection());
        QVERIFY(!model->source().loading());
        // The lack of a session is found before anything is sent.
        QCOMPARE(m_service.log().size(), 0);
    }

    void refreshSignsInFromTheStoredSession()
    {
        connectedModel(); // stores the session file
        // This model is given no session. It can get one from nowhere but the file the model above
        // left behind.
        auto model = makeModel();
        Await::result(model->refresh(false));
        QCOMPARE(model->source().error(), QString());
        QCOMPARE(model->content().tickets().size(), 42);
    }

    void secondRefreshSupersedesTheFirst()
    {
        auto model = connectedModel();
        // The second request is sent only once the first has reached the service,
        // so each meets its own delay.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 1.0 }, { "times", 1 } });
        // The task runs up to its first wait as soon as it is called, so the request is on its way
        // before anyone awaits it.
        QCoro::Task<> first = model->refresh(false);
        QTRY_COMPARE(m_service.log().size(), 1);
        // Added once the first request is in the log and has met its own delay. The second answer
        // then comes last, and the first refresh ends while the second is still waiting.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 2.0 }, { "times", 1 } });
        QCoro::Task<> second = model->refresh(false);
        Await::result(std::move(first));
        // Both refreshes share one loading flag. The older one must leave it alone when it ends,
        // or the view would show an idle board while a request still runs.
        QVERIFY2(model->source().loading(), "the superseded refresh ended the loading flag");
        // The first answer was complete and good, yet it is dropped because a newer refresh has
        // begun.
        QVERIFY(!model->content().backlog());
        Await::result(std::move(second));
        QVERIFY(!model->source().loading());
        QCOMPARE(model->content().tickets().size(), 42);
    }

    void answerForAnOldSearchIsDropped()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        // The answer is no board at all. If the model tried to use it, an error or an empty board
        // would give that away.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 0.3 }, { "times", 1 },
            { "body", "{\"not\":\"applied\"}" } });
        QCoro::Task<> refresh = model->refresh(false);
        // The request is already out with the old search. From here on its answer no longer
        // belongs to what the user has typed.
        model->content().setSearch("Résumé");
        Await::result(std::move(refresh));
        QVERIFY(!model->source().loading());
        // The filters that were applied still describe the 42 tickets on show, not the text just
        // typed.
        QCOMPARE(model->content().appliedFilters().search, QString());
        QCOMPARE(model->content().tickets().size(), 42);
        m_service.clearLog();
        // A further page would be fetched for one search and added to the cards of another, so
        // nothing is sent until a refresh has applied the new text.
        Await::result(model->loadMore("backlog"));
        QCOMPARE(m_service.log().size(), 0);
    }

    void hidingDoneDuringARefresh()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        // Slow enough for the answer to arrive after the column has been hidden.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 0.3 }, { "times", 1 } });
        QCoro::Task<> refresh = model->refresh(false);
        QVERIFY(model->source().loading());
        // Takes effect at once on what is already loaded, with no request, and ends the running
        // refresh.
        model->content().setHideDone(true);
        QVERIFY(!model->source().loading());
        QCOMPARE(model->content().ticketsByStatus().value("done").size(), 0);
        QVERIFY(!model->content().pages().contains("done"));
        // The nine done tickets leave the total as well: 45 - 9 = 36.
        QCOMPARE(model->content().total(), 45 - 9);
        QCOMPARE(model->content().statuses().size(), 4);
        QCOMPARE(model->content().columns()->rowCount(), 4);
        Await::result(std::move(refresh));
        // The running request had still asked for done tickets. Using its answer would bring the
        // column back and give 42 again.
        QCOMPARE(model->content().tickets().size(), 33); // the running answer was dropped

        m_service.clearLog();
        Await::result(model->refresh(true));
        // The service has to leave the done tickets out itself, as otherwise the totals it answers
        // would count them.
        for (const FakeOrvo::Request &r : m_service.log("/api/v1/tickets"))
            QVERIFY(r.query.contains(std::pair<QString, QString>("q[status_not_eq]", "done")));
        QVERIFY(!columnPagesRequested(m_service).join(',').contains("done"));
    }

    // Each row names a column and what is going on at the time. An empty situation means a board
    // that has just been loaded.
    void loadMoreRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("situation");
        // All eight cards fit on the first page, so there is no second one to ask for.
        QTest::newRow("last page") << "in_progress"
                                   << "";
        QTest::newRow("no paging for the key") << "nonexistent"
                                               << "";
        QTest::newRow("while refreshing") << "backlog"
                                          << "loading";
        QTest::newRow("same key loading") << "backlog"
                                          << "column loading";
        QTest::newRow("done while hidden") << "done"
                                           << "hide done";
        QTest::newRow("filter not applied") << "backlog"
                                            << "search typed";
        QTest::newRow("no client") << "backlog"
                                   << "disconnected";
    }

    void loadMoreRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, situation);
        auto model = connectedModel();
        Await::result(model->refresh(false));
        // A task that is already finished, so the last line can await it in those situations that
        // start nothing. The lambda captures nothing, as a coroutine may outlive the lambda it
        // came from.
        QCoro::Task<> running = []() -> QCoro::Task<> { co_return; }();
        m_service.clearLog();
        if (situation == "loading") {
            m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 0.5 }, { "times", 1 } });
            running = model->refresh(false);
            // Waits until the request is in the log. Otherwise it could arrive after the list
            // below is taken and look like one sent by the refused call.
            QTRY_COMPARE(m_service.log().size(), 1);
        } else if (situation == "column loading") {
            m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 0.5 }, { "times", 1 } });
            running = model->loadMore(key);
            // Here the page being loaded is itself in the log, as "backlog:2", before the second
            // call for the same column.
            QTRY_COMPARE(m_service.log().size(), 1);
        } else if (situation == "hide done") {
            model->content().setHideDone(true);
        } else if (situation == "search typed") {
            // Typed but not refreshed, so the text differs from the filters the board was loaded
            // with.
            model->content().setSearch("x");
        } else if (situation == "disconnected") {
            const Pagination before = model->content().pages().value(key);
            model->disconnect();
            QVERIFY(!model->content().pages().contains(key) || model->content().pages().value(key) == before);
        }
        // Taken after the situation is set up, so the comparison shows what the refused call added
        // and nothing else.
        const QStringList before = columnPagesRequested(m_service);
        Await::result(model->loadMore(key));
        QCOMPARE(columnPagesRequested(m_service), before);
        // Lets the request still running come to its end before the model goes out of scope.
        Await::result(std::move(running));
    }

    void loadMoreAppendsRows()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        ColumnTicketsModel *column = model->content().columnTickets("backlog");
        QSignalSpy inserted(column, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(column, &QAbstractItemModel::modelReset);
        // The cards of a column that was not paged must not be reported as changed.
        QSignalSpy otherColumn(model->content().columnTickets("todo"), &QAbstractItemModel::dataChanged);
        Await::result(model->loadMore("backlog"));
        // The log also holds the request of the refresh, which this list leaves out because it
        // names no status.
        QCOMPARE(columnPagesRequested(m_service), QStringList { "backlog:2" });
        QCOMPARE(column->rowCount(), 12);
        QCOMPARE(inserted.size(), 1);
        // The first new row is 10, right below the ten already there, so a view keeps its place in
        // the list.
        QCOMPARE(inserted.first().at(1).toInt(), 10);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(otherColumn.size(), 0);
        QCOMPARE(model->content().pages().value("backlog").currentPage, 2);
        // If the key stayed in this set, the column would refuse each further page as still
        // loading.
        QVERIFY(model->content().loadingColumns().isEmpty());
    }

    void failedLoadMoreKeepsTheColumn()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        const QList<Ticket> before = model->content().tickets();
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", 500 } });
        Await::result(model->loadMore("backlog"));
        QCOMPARE(model->source().error(), KanbanError::http(500).errorDescription());
        QCOMPARE(model->content().tickets(), before);
        // The page number moves on with a success alone. After the failure the next try asks for
        // page 2 again and skips no cards.
        QCOMPARE(model->content().pages().value("backlog").currentPage, 1);
        QVERIFY(model->content().loadingColumns().isEmpty());
        // An error of the service says nothing about the session, so the user is not asked to
        // connect again.
        QVERIFY(!model->source().needsConnection());
    }

    void automaticRefreshKeepsExpandedColumns()
    {
        m_service.setFixture(fixtureWithBacklogColumn(25)); // three pages of ten
        auto model = connectedModel();
        Await::result(model->refresh(false));
        // Two further pages after the first: 10, then 20, then 25 cards.
        Await::result(model->loadMore("backlog"));
        Await::result(model->loadMore("backlog"));
        QCOMPARE(model->content().columnTickets("backlog")->rowCount(), 25);

        m_service.setFixture(fixtureWithBacklogColumn(15)); // now only two pages
        m_service.clearLog();
        Await::result(model->refresh(true));
        // The board request brings the first page, and the expanded column is fetched up to where
        // it was. Page 3 no longer exists, so just page 2 is asked for.
        QCOMPARE(columnPagesRequested(m_service), QStringList { "backlog:2" });
        QCOMPARE(model->content().columnTickets("backlog")->rowCount(), 15);
        QCOMPARE(model->content().pages().value("backlog").currentPage, 2);

        m_service.clearLog();
        // A refresh by hand starts over. The column goes back to its first page of ten and no
        // further page is fetched.
        Await::result(model->refresh(false));
        QCOMPARE(columnPagesRequested(m_service), QStringList {});
        QCOMPARE(model->content().columnTickets("backlog")->rowCount(), 10);
    }

    void unchangedAutomaticRefreshChangesNothingButTheTime()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        // An expanded column makes the automatic refresh put its pages together again, which is
        // where an unneeded change would most easily come from.
        Await::result(model->loadMore("backlog"));
        // A card is highlighted so that the selections have something to lose if the refresh
        // rebuilt them.
        model->highlight().setHighlightedTicketAndColumn(
            model->content().ticketsByStatus().value("todo").first().id);

        // All watches begin here, after the board, the extra page and the highlight are in place.
        SignalWatch modelSignals(model.get());
        std::vector<std::unique_ptr<SignalWatch>> columnSignals;
        columnSignals.push_back(std::make_unique<SignalWatch>(model->content().columns()));
        for (const BoardStatus &s : model->content().statuses()) {
            columnSignals.push_back(std::make_unique<SignalWatch>(model->content().columnTickets(s.key)));
            columnSignals.push_back(std::make_unique<SignalWatch>(model->selection(s.key)));
        }
        // A signal of the base class, which SignalWatch does not cover.
        QSignalSpy rowsChanged(model->content().columnTickets("todo"), &QAbstractItemModel::dataChanged);

        Await::result(model->refresh(true));
        // Shows that the page was really fetched again. Without this the test would pass even if
        // the refresh had done nothing.
        QCOMPARE(columnPagesRequested(m_service).last(), "backlog:2");
        // loading flips on and off around the request; nothing else may notify.
        QStringList fired = modelSignals.fired();
        fired.removeAll("loadingChanged");
        fired.removeAll("refreshingAutomaticallyChanged");
        QCOMPARE(fired, QStringList { "lastUpdatedChanged" });
        for (const auto &watch : columnSignals)
            QCOMPARE(watch->fired(), QStringList {});
        QCOMPARE(rowsChanged.size(), 0);
    }

    void autoReloadOffReturnsAtOnce()
    {
        auto model = connectedModel();
        int sleeps = 0;
        // Takes the place of the real timer. autoReload() awaits it between refreshes, and its
        // answer says whether to go on: true for another tick, false to end.
        const auto sleep = [&](std::chrono::milliseconds, CancellationToken) -> QCoro::Task<bool> {
            ++sleeps;
            co_return true;
        };
        Await::result(model->autoReload(AutoReloadInterval::Off, {}, sleep));
        QCOMPARE(sleeps, 0);
    }

    void autoReloadTicksAndSkips()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        CancellationSource source;
        int ticks = 0;
        // Entry n - 1 holds how many board requests had been made once tick n was over.
        qsizetype boardRequestsAtTick[4] = {};
        BoardModel *m = model.get();
        // Runs at the start of each wait, which is also the end of the tick before it. So it first
        // notes the requests of that tick and then sets the scene for the next.
        const auto sleep = [&](std::chrono::milliseconds period, CancellationToken) -> QCoro::Task<bool> {
            Q_ASSERT(period == std::chrono::seconds(5));
            // On the first call no tick has passed yet, and there would be no entry to write to.
            if (ticks > 0)
                boardRequestsAtTick[ticks - 1] = requestsTo(m_service, "/api/v1/tickets");
            // The value counts the call now being made. Calls 1 to 4 let a tick run, and call 5
            // cancels and ends the loop.
            switch (++ticks) {
            case 2:
                m->content().setSearch("typed but not applied"); // skipped: filter differs
                break;
            case 3:
                // With the text gone the search equals the applied one again, so this tick
                // refreshes.
                m->content().setSearch({});
                break;
            case 5:
                source.cancel();
                co_return false;
            }
            co_return true;
        };
        // The refresh above must not be counted among the ticks.
        m_service.clearLog();
        Await::result(model->autoReload(AutoReloadInterval::FiveSeconds, source.token(), sleep));
        QCOMPARE(ticks, 5);
        // Tick 1 refreshed, tick 2 was skipped, ticks 3 and 4 refreshed.
        QCOMPARE(boardRequestsAtTick[0], 1);
        QCOMPARE(boardRequestsAtTick[1], 1);
        QCOMPARE(boardRequestsAtTick[2], 2);
        QCOMPARE(boardRequestsAtTick[3], 3);
    }

    void autoReloadStopsRefreshingAfterAnExpiredSession()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", 401 } });
        m_service.clearLog();
        int ticks = 0;
        // Allows three ticks and ends the loop at the fourth call.
        const auto sleep = [&](std::chrono::milliseconds, CancellationToken) -> QCoro::Task<bool> {
            co_return ++ticks <= 3;
        };
        Await::result(model->autoReload(AutoReloadInterval::FiveSeconds, {}, sleep));
        QVERIFY(model->source().needsConnection());
        QCOMPARE(model->source().error(), KanbanError::expiredSession().errorDescription());
        // The first tick is refused. The two after it send nothing, because the model now waits
        // for a new session.
        QCOMPARE(requestsTo(m_service, "/api/v1/tickets"), 1);
        QCOMPARE(model->content().tickets().size(), 42); // the board stays under the banner
    }

    // The service refused the session once and then takes it again: the
    // refresh that succeeds ends the need for a connection, and the ticks that
    // follow reload again.
    void aSuccessfulRefreshEndsTheNeedForAConnection_data()
    {
        // Both answers count as a refused session and lead to the same message.
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
    }

    void aSuccessfulRefreshEndsTheNeedForAConnection()
    {
        QFETCH(int, status);
        auto model = connectedModel();
        Await::result(model->refresh(false));
        // Refused a single time; the next request gets a normal answer.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", status }, { "times", 1 } });
        Await::result(model->refresh(false));
        QVERIFY(model->source().needsConnection());
        QCOMPARE(model->source().error(), KanbanError::expiredSession().errorDescription());

        Await::result(model->refresh(false));
        QCOMPARE(model->source().error(), QString());
        QVERIFY(!model->source().needsConnection());

        // The ticks have to be told apart from the three refreshes made by hand.
        m_service.clearLog();
        int ticks = 0;
        const auto sleep = [&](std::chrono::milliseconds, CancellationToken) -> QCoro::Task<bool> {
            co_return ++ticks <= 2;
        };
        Await::result(model->autoReload(AutoReloadInterval::FiveSeconds, {}, sleep));
        // One request for each of the two ticks. A need for a connection left standing would have
        // made both of them pass in silence.
        QCOMPARE(m_service.boardRequests(), 2);
    }

    // The first load failed: there is no board, and the next tick tries again,
    // whichever filters were chosen before it.
    void autoReloadRetriesABoardThatNeverLoaded_data()
    {
        // Hidden done tickets make the filters differ from the default although none have been
        // applied yet. That difference must not be taken for a search typed but not applied, which
        // would skip the tick.
        QTest::addColumn<bool>("hideDone");
        QTest::newRow("done shown") << false;
        QTest::newRow("done hidden") << true;
    }

    void autoReloadRetriesABoardThatNeverLoaded()
    {
        QFETCH(bool, hideDone);
        auto model = connectedModel(hideDone);
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", 503 }, { "times", 1 } });
        Await::result(model->refresh(false));
        QCOMPARE(model->source().error(), KanbanError::http(503).errorDescription());
        QVERIFY(!model->content().backlog());
        // A 503 leaves the session good, so the ticks are free to try again.
        QVERIFY(!model->source().needsConnection());

        int ticks = 0;
        const auto sleep = [&](std::chrono::milliseconds, CancellationToken) -> QCoro::Task<bool> {
            // A single tick has to be enough to bring the board.
            co_return ++ticks <= 1;
        };
        Await::result(model->autoReload(AutoReloadInterval::FiveSeconds, {}, sleep));
        QCOMPARE(model->source().error(), QString());
        QVERIFY(model->content().backlog());
        QCOMPARE(model->content().backlog()->id, 53);
        // Without the nine done tickets the first pages hold 42 - 9 = 33.
        QCOMPARE(model->content().tickets().size(), hideDone ? 33 : 42);
    }

    // Without a session there is nothing to retry with: the ticks wait for the
    // connection dialog.
    void autoReloadDoesNotSignInOnItsOwn()
    {
        // Without this the refresh would sign in with the session another test has stored.
        m_credentials.remove(m_service.apiURL().host());
        auto model = makeModel();
        Await::result(model->refresh(false));
        QVERIFY(model->source().needsConnection());
        int ticks = 0;
        const auto sleep = [&](std::chrono::milliseconds, CancellationToken) -> QCoro::Task<bool> {
            co_return ++ticks <= 2;
        };
        Await::result(model->autoReload(AutoReloadInterval::FiveSeconds, {}, sleep));
        // The log has not been cleared since the start of the test, so this covers the refresh and
        // both ticks.
        QCOMPARE(m_service.log().size(), 0);
        QVERIFY(!model->source().isConnected());
    }

    // A failure stays in view until the next success of what failed, or a
    // successful refresh: a page that comes in ends a page's failure, not a
    // refresh's.
    void anErrorEndsWithTheNextSuccessOfItsKind_data()
    {
        // The last column says whether the message is gone after the second action.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("succeeding");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("page 500, then a page") << "load more" << 500 << "load more" << true;
        QTest::newRow("page 401, then a page") << "load more" << 401 << "load more" << true;
        // A page of any column ends the failure of a page. It need not be the column that failed.
        QTest::newRow("page 500, then a page of another column")
            << "load more" << 500 << "other column" << true;
        QTest::newRow("page 500, then a refresh") << "load more" << 500 << "refresh" << true;
        QTest::newRow("refresh 500, then a page") << "refresh" << 500 << "load more" << false;
        // Pages still load after the refused refresh, but one that comes in does not end its
        // message.
        QTest::newRow("refresh 401, then a page") << "refresh" << 401 << "load more" << false;
        QTest::newRow("refresh 500, then a refresh") << "refresh" << 500 << "refresh" << true;
    }

    void anErrorEndsWithTheNextSuccessOfItsKind()
    {
        QFETCH(QString, failing);
        QFETCH(int, status);
        QFETCH(QString, succeeding);
        QFETCH(bool, cleared);
        auto model = connectedModel();
        Await::result(model->refresh(false));
        // Turns the words of the table into calls. The two columns used both have a second page,
        // so neither call is refused for want of one.
        const auto run = [&](const QString &what) {
            if (what == u"refresh")
                Await::result(model->refresh(false));
            else
                Await::result(model->loadMore(what == u"other column" ? "todo" : "backlog"));
        };
        // Meets the failing action alone. The succeeding one gets the real answer.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", status }, { "times", 1 } });
        run(failing);
        const QString message = status == 401 ? KanbanError::expiredSession().errorDescription()
                                              : KanbanError::http(status).errorDescription();
        QCOMPARE(model->source().error(), message);

        m_service.clearLog();
        // The size before the second action, to see below that a page really brought more cards.
        const qsizetype held = model->content().tickets().size();
        run(succeeding);
        QCOMPARE(m_service.log("/api/v1/tickets").size(), 1); // it was asked, and answered
        // A refresh starts again from the first pages, so there is no growth to expect from it.
        if (succeeding != u"refresh")
            QVERIFY(model->content().tickets().size() > held);
        QCOMPARE(model->source().error(), cleared ? QString() : message);
    }

    void autoReloadEndsWhenCancelledWhileSleeping()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        CancellationSource source;
        // Fires while autoReload() is waiting, since Await::result() keeps the event loop going.
        QTimer::singleShot(50, [&] { source.cancel(); });
        QElapsedTimer clock;
        clock.start();
        // No sleep is passed in, so the real wait of 300 seconds runs here. The cancellation has
        // to break it off, not just be noticed when it ends.
        Await::result(model->autoReload(AutoReloadInterval::ThreeHundredSeconds, source.token()));
        QVERIFY(clock.elapsed() < 60000);
        QVERIFY(!model->source().loading());
    }

    void cancelledRefreshReportsNothing()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        // Much longer than the 100 ms after which the refresh is cancelled, so the answer cannot
        // come first.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 5 }, { "times", 1 } });
        CancellationSource source;
        QTimer::singleShot(100, [&] { source.cancel(); });
        Await::result(model->refresh(false, source.token()));
        // Cancelling is not a failure: no message appears, and the board loaded before stays.
        QCOMPARE(model->source().error(), QString());
        QVERIFY(!model->source().loading());
        QCOMPARE(model->content().tickets().size(), 42);
    }

    void selectingAnotherBacklog()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        model->content().setSearch("crash");
        model->content().setAssignee(7);
        m_service.clearLog();
        // The backlog already on show and the id 0 are both ignored. Nothing is sent, and the
        // filters set above are kept.
        Await::result(model->selectBacklog(53));
        Await::result(model->selectBacklog(0));
        QCOMPARE(m_service.log().size(), 0);
        QCOMPARE(model->content().search(), "crash");

        // Connecting has saved the settings once already.
        m_persisted.clear();
        Await::result(model->selectBacklog(61));
        // The search and the assignee belonged to the other backlog, so both are dropped along
        // with it.
        QCOMPARE(model->content().search(), QString());
        QVERIFY(!model->content().assignee());
        QCOMPARE(model->source().settings().backlogID, 61);
        QCOMPARE(m_persisted.size(), 1);
        // What was saved already names the new backlog, so the next start opens it.
        QCOMPARE(m_persisted.first().backlogID, 61);
        QCOMPARE(model->content().backlog()->id, 61);
        QVERIFY(std::all_of(model->content().tickets().cbegin(), model->content().tickets().cend(),
            [](const Ticket &t) { return t.backlogId == 61; }));
    }

    void disconnectForgetsTheSession()
    {
        // Starts with done hidden, to see that this choice outlives the session.
        auto model = connectedModel(true);
        Await::result(model->refresh(false));
        model->content().setSearch("kept");
        const QString file = m_credentials.file(m_service.apiURL().host());
        QVERIFY(QFile::exists(file));
        model->disconnect();
        QVERIFY(!QFile::exists(file));
        QVERIFY(!model->source().isConnected());
        QVERIFY(model->source().needsConnection());
        QVERIFY(!model->content().backlog());
        QVERIFY(model->content().tickets().isEmpty());
        QVERIFY(model->content().pages().isEmpty());
        QCOMPARE(model->content().columns()->rowCount(), 0);
        // What came from the service is gone, while the filters are the user's own and stay for
        // the next connection.
        QCOMPARE(model->content().search(), "kept");
        QVERIFY(model->content().hideDone());
    }

    void failedConnectLeavesTheModelAsItWas_data()
    {
        // An empty address leaves the model's settings as they are.
        QTest::addColumn<QString>("apiURL");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("message");
        // The session text is of no use either, yet the message expected is the one about the
        // address.
        QTest::newRow("plain HTTP") << "http://localhost/api/v1"
                                    << "{}" << KanbanError::invalidConfiguration().errorDescription();
        QTest::newRow("unparsable session")
            << ""
            << "not a session" << KanbanError::invalidSession().errorDescription();
        // Complete in all its parts, but its expiry is a moment long past, so it must be refused
        // for its age and not for its form.
        QTest::newRow("expired session")
            << ""
            << "{\"access-token\":\"a\",\"client\":\"c\",\"uid\":\"u\",\"expiry\":\"1000\"}"
            << KanbanError::expiredSession().errorDescription();
    }

    void failedConnectLeavesTheModelAsItWas()
    {
        QFETCH(QString, apiURL);
        QFETCH(QString, session);
        QFETCH(QString, message);
        auto model = connectedModel();
        Await::result(model->refresh(false));
        const QString file = m_credentials.file(m_service.apiURL().host());
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray storedBefore = stored.readAll();
        // Stands for the connection in use. Holding it here keeps the object alive, so a new one
        // could not have the same address and pass for it.
        const std::shared_ptr<QNetworkAccessManager> sessionBefore
            = model->source().client()->networkAccess();
        // Done after the board is loaded, so the model still has a working connection that could
        // be lost.
        if (!apiURL.isEmpty()) {
            ConnectionSettings s = model->source().settings();
            s.apiURL = apiURL;
            model->source().setSettings(s);
        }
        // Removes the entry left by the first, successful connect().
        m_persisted.clear();
        try {
            // Bad input is thrown straight from the call, unlike a failed write of the session,
            // which is kept as the error of the source.
            model->connect(session);
            QFAIL("connect accepted unusable input");
        } catch (const KanbanError &error) {
            QCOMPARE(error.errorDescription(), message);
        }
        QCOMPARE(model->source().client()->networkAccess(), sessionBefore);
        QCOMPARE(model->content().tickets().size(), 42);
        QVERIFY(m_persisted.isEmpty());
        // Opened anew by its name: had the file been replaced, the old handle would go on reading
        // the former one.
        stored.close();
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), storedBefore);
    }

    // Highlighting a card also makes its column the highlighted one, and only
    // that column's selection holds the card.
    void highlightingACardHighlightsItsColumn_data()
    {
        QTest::addColumn<QString>("status"); // of the card highlighted; empty: an id not on the board
        QTest::addColumn<bool>("none"); // no id at all
        QTest::newRow("a card of the first column") << "backlog" << false;
        QTest::newRow("a card of another column") << "todo" << false;
        QTest::newRow("an id not on the board") << QString() << false;
        QTest::newRow("nothing") << QString() << true;
    }

    void highlightingACardHighlightsItsColumn()
    {
        QFETCH(QString, status);
        QFETCH(bool, none);
        auto model = connectedModel();
        Await::result(model->refresh(false));
        BoardHighlight &highlight = model->highlight();
        // Each row starts with a card of in_progress highlighted, so there is a column that has to
        // let go of its card.
        highlight.setHighlightedTicketAndColumn(
            model->content().ticketsByStatus().value("in_progress").first().id);
        QCOMPARE(highlight.highlightedColumnKey(), "in_progress");

        std::optional<qint64> id;
        if (!none)
            id = status.isEmpty() ? 999999 : model->content().ticketsByStatus().value(status).last().id;
        highlight.setHighlightedTicketAndColumn(id);
        // An id not on the board is still kept as the highlighted one. It just has no column.
        QCOMPARE(highlight.highlightedTicketID(), id);
        QCOMPARE(highlight.highlightedColumnKey(),
            status.isEmpty() ? std::nullopt : std::optional<QString>(status));
        // Goes through all the columns, so a card left behind in in_progress is noticed as well.
        for (const BoardStatus &s : model->content().statuses())
            QCOMPARE(model->selection(s.key)->ticketID(), s.key == status ? id : std::nullopt);
    }

    void movingTheHighlightTouchesTwoColumns()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        QVERIFY(!model->highlight().highlightedTicketID());
        // Nothing is highlighted yet, so the first step goes to the first card of the first column
        // and not one column further.
        model->moveSelection(BoardDirection::Right);
        const qint64 first = model->content().ticketsByStatus().value("backlog").first().id;
        QCOMPARE(model->highlight().highlightedTicketID(), first);
        QCOMPARE(model->selection("backlog")->ticketID(), first);

        QSignalSpy backlogSpy(model->selection("backlog"), &ColumnSelection::ticketIDChanged);
        QSignalSpy todoSpy(model->selection("todo"), &ColumnSelection::ticketIDChanged);
        QSignalSpy progressSpy(model->selection("in_progress"), &ColumnSelection::ticketIDChanged);
        model->moveSelection(BoardDirection::Right);
        QCOMPARE(backlogSpy.size(), 1);
        QCOMPARE(todoSpy.size(), 1);
        QCOMPARE(progressSpy.size(), 0);
        QVERIFY(!model->selection("backlog")->ticketID());
        QCOMPARE(model->highlight().highlightedColumnKey(), "todo");

        model->moveSelection(BoardDirection::Down);
        QCOMPARE(backlogSpy.size(), 1);
        QCOMPARE(todoSpy.size(), 2);
        // Row 1, which also shows that the step to the right had landed on row 0.
        QCOMPARE(
            model->selection("todo")->ticketID(), model->content().ticketsByStatus().value("todo").at(1).id);
    }

    void downPastTheLastCardLoadsTheNextPage()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        // A copy of the ten cards loaded so far. It does not grow with the page that comes later.
        const QList<Ticket> column = model->content().ticketsByStatus().value("backlog");
        model->highlight().setHighlightedTicketAndColumn(column.last().id);
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 0.3 }, { "times", 1 } });
        // Asks for the page at once and moves the highlight when it has arrived.
        QCoro::Task<> first = model->navigate(BoardDirection::Down);
        QVERIFY(model->content().loadingColumns().contains("backlog"));
        Await::result(model->navigate(BoardDirection::Down)); // dropped while the page loads
        QCOMPARE(model->highlight().highlightedTicketID(), column.last().id);
        Await::result(std::move(first));
        // Index 10 is the first card of the new page. The second key press did not count, or the
        // highlight would be at 11.
        QCOMPARE(model->highlight().highlightedTicketID(),
            model->content().ticketsByStatus().value("backlog").at(10).id);
        QCOMPARE(columnPagesRequested(m_service), QStringList { "backlog:2" });

        // Without further pages the highlight stays on the last card.
        const qint64 last = model->content().ticketsByStatus().value("backlog").last().id;
        // The column now holds all twelve of its tickets, so a step down has neither a card nor a
        // page to go to.
        model->highlight().setHighlightedTicketAndColumn(last);
        Await::result(model->navigate(BoardDirection::Down));
        QCOMPARE(model->highlight().highlightedTicketID(), last);
    }

    void keyboardOpenHighlightsTheFirstCard()
    {
        auto model = connectedModel();
        // Without a board there is no card to open, and asking must not set a highlight either.
        QVERIFY(!model->ticketForKeyboardOpen());
        QVERIFY(!model->highlight().highlightedTicketID());
        Await::result(model->refresh(false));
        const std::optional<Ticket> ticket = model->ticketForKeyboardOpen();
        QVERIFY(ticket);
        QCOMPARE(ticket->id, model->content().ticketsByStatus().value("backlog").first().id);
    }

    void myTicketsFollowsTheSignedInMember()
    {
        // Copied level by level and written back the same way, as in fixtureWithBacklogColumn().
        QJsonObject fixture = m_demo;
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject board = boards.value("53").toObject();
        QJsonObject backlog = board.value("backlog").toObject();
        QJsonArray members = backlog.value("members").toArray();
        for (qsizetype i = 0; i < members.size(); ++i) {
            QJsonObject member = members.at(i).toObject();
            // The session spells this address in small letters. The member must be found all the
            // same, so case may not count.
            if (member.value("user_id").toInt() == 7)
                member.insert("user_email", "ADA@Orvo.Example");
            members.replace(i, member);
        }
        backlog.insert("members", members);
        board.insert("backlog", backlog);
        boards.insert("53", board);
        fixture.insert("boards", boards);
        m_service.setFixture(fixture);

        auto model = connectedModel();
        // The members come with the board. Before that nobody can be matched, and the filter must
        // stay empty.
        model->toggleMyTickets(); // no backlog yet: nothing
        QVERIFY(!model->content().assignee());
        Await::result(model->refresh(false));
        model->toggleMyTickets();
        QCOMPARE(model->content().assignee(), 7);
        model->toggleMyTickets();
        QVERIFY(!model->content().assignee());
    }

    void derivedValues()
    {
        auto model = connectedModel();
        Await::result(model->refresh(false));
        Ticket ticket;
        ticket.id = 42;
        ticket.backlogId = 53;
        // The name comes from the first of three sources that has one: the name on the ticket,
        // then the member with the assignee's id, then "Unassigned". The steps below fill them
        // from the last to the first.
        QCOMPARE(model->content().name(ticket), "Unassigned");
        ticket.assigneeId = 7;
        QCOMPARE(model->content().name(ticket), model->content().currentMember()->userName);
        ticket.assigneeName = "Given";
        QCOMPARE(model->content().name(ticket), "Given");
        // Made of the ticket's own backlog and id, and meant for the browser: it does not have the
        // /api/v1 path of the requests.
        QCOMPARE(model->source().ticketURL(ticket)->path(), "/pms/backlogs/53/tickets/42");
    }

    void destroyedWhileARefreshWaits()
    {
        auto model = connectedModel();
        // A weak pointer does not keep the connection alive, so it shows when the last owner has
        // let go.
        const std::weak_ptr<QNetworkAccessManager> session = model->source().client()->networkAccess();
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 0.3 }, { "times", 1 } });
        QCoro::Task<> refresh = model->refresh(false);
        // The model goes away while its own refresh is waiting for an answer. When the coroutine
        // wakes up it has to notice this before it uses any member.
        model.reset();
        // The waiting coroutine holds the last copy of the client; it is gone
        // once the answer has come and been dropped without touching the model.
        QTRY_VERIFY_WITH_TIMEOUT(session.expired(), 10000);
    }
};

// Needs no display but still provides the event loop that network answers and timers depend on.
// The moc output comes after it because the class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestBoardModel)
#include "tst_boardmodel.moc"
