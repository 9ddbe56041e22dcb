/*
 * Runs board models one after another over one shared store of saved boards, so that what one
 * model saves from the fake service is what the next can show when that service is slow, failing
 * or gone. A test usually loads and saves a board first, then adds a fault or changes the fixture,
 * and only then refreshes a second model. The order matters, because a fault set earlier would
 * also hit the load that fills the store. Results are checked both on the model and by reading the
 * store with a key made of service URL, account, backlog and filters. The fixture, faults, log and
 * store are renewed before each test, but the service is started just once, so the test that stops
 * it has to run last.
 */
#include "Await.h"
#include "BoardTest.h"
#include "Client/KanbanError.h"
#include "FakeOrvo.h"
#include "IsolatedHome.h"
#include "Models/BoardColumnsModel.h"
#include "Models/BoardContent.h"
#include "Models/BoardModel.h"
#include "Models/BoardSource.h"
#include "Models/ColumnTicketsModel.h"
#include "SavedBoards/SavedBoardFilter.h"
#include "SavedBoards/SavedBoardStore.h"
#include "Storage/CredentialStore.h"
#include "Storage/PreferencesStore.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// The keys accepted by columnTickets() here, one list model per key. Both the model testers and
// the reset watches loop over this list, so a column left out would go unchecked.
const QStringList columnKeys { "backlog", "todo", "in_progress", "in_review", "done" };

// Every signal of a list model that would rebuild its delegates wholesale.
struct ResetWatch {
    // The spies count from construction on, so a watch has to exist before the refresh it is meant
    // to observe. QSignalSpy is a QObject and cannot be copied, which is why the watches are held
    // through unique_ptr.
    explicit ResetWatch(QAbstractItemModel *model)
        : resets(model, &QAbstractItemModel::modelAboutToBeReset),
          layouts(model, &QAbstractItemModel::layoutAboutToBeChanged)
    {
    }
    QSignalSpy resets;
    QSignalSpy layouts;
};

// Returns a copy, or nullopt when the ticket is not among the loaded ones. Tests use the empty
// result to prove that a ticket has gone.
std::optional<Ticket> ticketWith(const BoardModel &model, qint64 id)
{
    for (const Ticket &t : model.content().tickets()) {
        if (t.id == id)
            return t;
    }
    return std::nullopt;
}

} // namespace

// The board without the service: saved after every refresh that changed it,
// shown at once on the next start, replaced row by row by the live board, and
// kept when the service cannot be reached. Against fake-orvo and real SQLite
// files.
class TestOfflineBoard : public QObject {
    Q_OBJECT

    // Only a tripwire: the models get their stores in it, never through its XDG folders.
    IsolatedHome m_home;
    // Initialised from m_home, so it must stay declared after it: members are constructed in the
    // order of their declaration.
    const CredentialStore m_credentials = BoardTest::credentialsIn(m_home);
    FakeOrvo m_service;
    // The fixture as the service started with it. Tests change copies, and init() hands this one
    // back to the service.
    QJsonObject m_demo;
    std::unique_ptr<PreferencesStore> m_preferences;
    // Shared by the models of one test and replaced by init(). A second model finds the first
    // one's board only because both are given this same store.
    std::shared_ptr<SavedBoardStore> m_store;
    // Kept here and not in makeModel(), since a tester checks its model only while it lives
    // itself. They pile up during a test and are dropped by the next init().
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_testers;
    int m_round = 0;

    // An empty URL keeps the fake service's own address; another one serves to look like a
    // different host.
    ConnectionSettings settings(const QUrl &apiURL = {}) const
    {
        ConnectionSettings s = BoardTest::serviceSettings(m_service);
        if (!apiURL.isEmpty())
            s.apiURL = apiURL.toString();
        return s;
    }

    // A model as the application makes one at start-up, over the test's store.
    std::unique_ptr<BoardModel> makeModel(bool hideDone = false, const QUrl &apiURL = {})
    {
        auto model = std::make_unique<BoardModel>(
            std::nullopt, hideDone, settings(apiURL), [](const ConnectionSettings &) {},
            BoardTest::storesIn(m_home, *m_preferences));
        // Set before the model is handed out, so that its very first refresh can already read the
        // saved board.
        model->source().setSavedBoardStore(m_store);
        // Attached while the model is still fresh, so each later row change is checked. In QtTest
        // mode a broken model contract is reported as a failure of the running test.
        m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
            model->content().columns(), QAbstractItemModelTester::FailureReportingMode::QtTest));
        for (const QString &key : columnKeys)
            m_testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model->content().columnTickets(key), QAbstractItemModelTester::FailureReportingMode::QtTest));
        return model;
    }

    // Builds the key under which a model of the first account is expected to save. A difference in
    // one part, such as hideDone in the filters, names another saved board.
    SavedBoardKey keyFor(qint64 backlog = 53, const BoardFilters &filters = {}) const
    {
        return SavedBoardKey(m_service.apiURL(), QStringLiteral("ada@orvo.example"), backlog, filters);
    }

    // The store's own queue runs the model's save before this read.
    std::optional<SavedBoard> saved(const SavedBoardKey &key) { return Await::result(m_store->read(key)); }

    // One model loads the board and saves it; returns what it showed.
    QList<Ticket> loadAndSave(bool hideDone = false)
    {
        // This model is gone when the function returns; only the store carries the board over to
        // the next one.
        auto model = makeModel(hideDone);
        model->connect(m_service.sessionText());
        Await::result(model->refresh(false));
        // The test macros leave with a plain return on failure, which would not compile in a
        // function that returns a list. The lambda gives them a void scope. A failure is still
        // recorded, but it ends only the lambda, and the tickets are returned all the same.
        [&] {
            QCOMPARE(model->source().error(), QString());
            QVERIFY(!model->source().showingSavedBoard());
        }();
        return model->content().tickets();
    }

    // Only ticket requests are dropped. There is no "times" entry as in the delay faults, because
    // tests refresh several times under this fault and expect each attempt to fail until
    // clearFaults().
    void unreachable()
    {
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "drop", "before-headers" } });
    }

    // The demo board with ticket 1019 renamed, 1018 moved to done, 1017 gone
    // and a new ticket in the backlog column.
    QJsonObject changedFixture() const
    {
        // Works on copies throughout, so m_demo stays as it was for the next init().
        QJsonObject fixture = m_demo;
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject board = boards.value("53").toObject();
        QJsonArray tickets;
        for (const QJsonValue &v : board.value("tickets").toArray()) {
            QJsonObject t = v.toObject();
            const qint64 id = t.value("id").toInteger();
            if (id == 1017)
                continue;
            if (id == 1019)
                t.insert("title", "Search highlights matched text, renamed");
            if (id == 1018)
                t.insert("status", "done");
            tickets.append(t);
        }
        tickets.append(QJsonObject { { "id", 1100 }, { "backlog_id", 53 }, { "title", "Brand new" },
            { "status", "backlog" }, { "issue_key", "MOB-1100" }, { "priority", "low" }, { "position", 0 } });
        // value() and toObject() return copies, so the change has to be put back level by level:
        // tickets into the board, the board into boards, boards into the fixture. Without one of
        // these steps the service would still serve the old tickets.
        board.insert("tickets", tickets);
        boards.insert("53", board);
        fixture.insert("boards", boards);
        return fixture;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_service.start());
        // Taken before a test can call setFixture(), so it is the unchanged board.
        m_demo = m_service.fixture();
        m_preferences = std::make_unique<PreferencesStore>(m_home.filePath("preferences.json"));
    }

    void cleanupTestCase() { QVERIFY(m_home.untouched()); }

    // Qt Test calls this before each test function and again before each data row, so rows cannot
    // see each other's faults or saved boards.
    void init()
    {
        m_service.setFixture(m_demo);
        m_service.clearFaults();
        m_service.clearLog();
        m_testers.clear();
        // A store of its own per test; the session stays stored between them.
        m_store = std::make_shared<SavedBoardStore>(
            QUrl::fromLocalFile(m_home.filePath(QStringLiteral("boards-%1.sqlite3").arg(++m_round))));
        // Needed each time although sessions persist: one test stores the session of another
        // account for this host, and another removes the session. It comes after setFixture(), as
        // the session must fit the account the service now reports.
        m_credentials.save(m_service.sessionText(), m_service.apiURL().host());
    }

    void aRefreshSavesTheBoardAsShown()
    {
        auto model = makeModel();
        Await::result(model->refresh(false));
        // The board has 45 tickets, of which 42 are on the first pages of their columns. The other
        // three appear only after loading more.
        QCOMPARE(model->content().tickets().size(), 42);
        const std::optional<SavedBoard> board = saved(keyFor());
        QVERIFY(board);
        QCOMPARE(board->backlog, *model->content().backlog());
        QCOMPARE(board->tickets, model->content().tickets());
        QCOMPARE(board->pages, model->content().pages());
        QVERIFY(qAbs(board->savedAt.secsTo(QDateTime::currentDateTime())) < 60);

        // The pages loaded with "Load more" are part of it.
        Await::result(model->loadMore("backlog"));
        QCOMPARE(model->content().ticketsByStatus().value("backlog").size(), 12);
        QCOMPARE(saved(keyFor())->tickets, model->content().tickets());
        // The page number has to be saved along with the tickets, so that a model starting from
        // the saved copy can go on with the page after it.
        QCOMPARE(saved(keyFor())->pages.value("backlog").currentPage, 2);
    }

    void anUnchangedRefreshWritesNothing()
    {
        auto model = makeModel();
        Await::result(model->refresh(false));
        const QDateTime first = saved(keyFor())->savedAt;
        QTest::qWait(5); // a write now would carry a later time
        Await::result(model->refresh(true));
        Await::result(model->refresh(false));
        // The two times mean different things: lastUpdated moves with each successful refresh,
        // while savedAt stays at the last refresh that changed the board.
        QVERIFY(model->source().lastUpdated() > first);
        QCOMPARE(saved(keyFor())->savedAt, first);

        // The counterpart: a refresh that does bring changes must write, or the check above would
        // also pass with a store that had stopped saving.
        m_service.setFixture(changedFixture());
        Await::result(model->refresh(true));
        const std::optional<SavedBoard> changed = saved(keyFor());
        QVERIFY(changed->savedAt > first);
        QCOMPARE(changed->tickets, model->content().tickets());
    }

    void startUpShowsTheSavedBoardWhileTheRefreshRuns()
    {
        const QList<Ticket> shown = loadAndSave();
        // Holds back one ticket request for a second, which leaves time to look at the saved board
        // before the live one arrives.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 1.0 }, { "times", 1 } });
        auto model = makeModel();
        // Not awaited yet: a QCoro task starts running when it is called, and QTRY_VERIFY turns
        // the event loop that lets it progress. It is moved into Await::result() further down, so
        // the refresh is finished before the model goes out of scope.
        QCoro::Task<> refresh = model->refresh(false);
        QTRY_VERIFY(model->source().showingSavedBoard());
        QVERIFY(model->source().loading());
        QCOMPARE(model->content().tickets(), shown);
        QCOMPARE(model->content().backlog()->id, 53);
        QCOMPARE(model->content().columns()->rowCount(), 5);
        QCOMPARE(model->content().columnTickets("todo")->rowCount(), 10);
        // No answer has arrived in this model's life, so only the saved time may be set.
        QVERIFY(!model->source().lastUpdated().isValid());
        QVERIFY(model->source().savedBoardTime().isValid());
        Await::result(std::move(refresh));
        QVERIFY(!model->source().showingSavedBoard());
        QVERIFY(model->source().lastUpdated().isValid());
        QCOMPARE(model->source().error(), QString());
    }

    void aFailedRefreshKeepsTheSavedBoard_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("error"); // empty: the platform's own text
        QTest::addColumn<bool>("needsConnection");
        QTest::newRow("service unreachable")
            << QJsonObject { { "path", "/api/v1/tickets" }, { "drop", "before-headers" } } << "" << false;
        QTest::newRow("HTTP 500") << QJsonObject { { "path", "/api/v1/tickets" }, { "status", 500 } }
                                  << "Orvo returned HTTP 500. Please try again." << false;
        // 401 and 403 must look the same to the user: the expired session message and a request to
        // connect again. A dropped request or a 500 says nothing about the session and leaves
        // needsConnection false.
        QTest::newRow("HTTP 401") << QJsonObject { { "path", "/api/v1/tickets" }, { "status", 401 } }
                                  << KanbanError::expiredSession().errorDescription() << true;
        QTest::newRow("HTTP 403") << QJsonObject { { "path", "/api/v1/tickets" }, { "status", 403 } }
                                  << KanbanError::expiredSession().errorDescription() << true;
    }

    void aFailedRefreshKeepsTheSavedBoard()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, error);
        QFETCH(bool, needsConnection);
        const QList<Ticket> shown = loadAndSave();
        // Added after loadAndSave(), whose own refresh has to succeed for there to be a board to
        // keep.
        m_service.addFault(fault);
        auto model = makeModel();
        Await::result(model->refresh(false));
        QVERIFY(model->source().showingSavedBoard());
        QCOMPARE(model->content().tickets(), shown);
        QVERIFY(!model->source().error().isEmpty());
        if (!error.isEmpty())
            QCOMPARE(model->source().error(), error);
        QCOMPARE(model->source().needsConnection(), needsConnection);
        QVERIFY(!model->source().loading());
        // Nothing of the failure overwrote the saved copy.
        QCOMPARE(saved(keyFor())->tickets, shown);

        // The shown filters are the saved board's: the next page continues it
        // once the service answers again.
        if (!needsConnection) {
            m_service.clearFaults();
            Await::result(model->loadMore("backlog"));
            QCOMPARE(model->content().ticketsByStatus().value("backlog").size(), 12);
        }
    }

    void theLiveBoardReplacesTheSavedOneRowByRow()
    {
        loadAndSave();
        m_service.setFixture(changedFixture());
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 0.5 }, { "times", 1 } });
        auto model = makeModel();
        // Created before the refresh, so that filling the empty models from the saved board is
        // held to the same rule as replacing it: no reset and no layout change.
        std::vector<std::unique_ptr<ResetWatch>> watches;
        watches.push_back(std::make_unique<ResetWatch>(model->content().columns()));
        for (const QString &key : columnKeys)
            watches.push_back(std::make_unique<ResetWatch>(model->content().columnTickets(key)));

        QCoro::Task<> refresh = model->refresh(false);
        QTRY_VERIFY(model->source().showingSavedBoard());
        QCOMPARE(model->content().columnTickets("todo")->rowCount(), 10);
        QSignalSpy removed(model->content().columnTickets("todo"), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(model->content().columnTickets("backlog"), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(model->content().columnTickets("todo"), &QAbstractItemModel::dataChanged);
        Await::result(std::move(refresh));
        QVERIFY(!model->source().showingSavedBoard());

        QVERIFY(ticketWith(*model, 1100));
        QVERIFY(!ticketWith(*model, 1017));
        QCOMPARE(ticketWith(*model, 1018)->status, "done");
        for (const auto &watch : watches) {
            QCOMPARE(watch->resets.count(), 0);
            QCOMPARE(watch->layouts.count(), 0);
        }
        QVERIFY(removed.count() >= 1);
        // Exactly one: 1100 is the only newcomer in this column, so a second insertion would mean
        // that rows already shown had been put in again.
        QCOMPARE(inserted.count(), 1);
        QVERIFY(changed.count() >= 1);
        // And the store holds the live board now.
        QCOMPARE(saved(keyFor())->tickets, model->content().tickets());
    }

    void nothingShowsForAnotherAccountHostBacklogOrFilters_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::newRow("another account") << "account";
        QTest::newRow("another host") << "host";
        QTest::newRow("another backlog") << "backlog";
        QTest::newRow("done hidden") << "hideDone";
    }

    // Each variant alters a single part of the key and leaves the rest equal, so a part ignored by
    // the lookup would show the wrong board in its row.
    void nothingShowsForAnotherAccountHostBacklogOrFilters()
    {
        QFETCH(QString, variant);
        loadAndSave();
        QUrl apiURL;
        if (variant == "host") {
            apiURL = m_service.apiURL();
            // Sessions are stored by host, so this one needs its own. Without it the model would
            // lack a session as well, and the row would test more than the host.
            apiURL.setHost("127.0.0.2");
            m_credentials.save(m_service.sessionText(), apiURL.host());
        }
        if (variant == "account") {
            QJsonObject fixture = m_demo;
            QJsonObject session = fixture.value("session").toObject();
            // The saved board stays under the first account, while the session stored below
            // belongs to another one.
            session.insert("uid", "grace@orvo.example");
            fixture.insert("session", session);
            m_service.setFixture(fixture);
            m_credentials.save(m_service.sessionText(), m_service.apiURL().host());
        }
        unreachable();
        // With hideDone the wanted board could be worked out from the saved one, yet nothing is
        // expected: the board was saved with done tickets shown, under other filters.
        auto model = makeModel(variant == "hideDone", apiURL);
        // The first backlog is put on screen before the switch, to prove that its tickets are
        // cleared and do not linger under the newly selected one.
        if (variant == "backlog") {
            Await::result(model->refresh(false));
            QVERIFY(model->source().showingSavedBoard());
            Await::result(model->selectBacklog(61));
        } else {
            Await::result(model->refresh(false));
        }
        QVERIFY(!model->source().error().isEmpty());
        QVERIFY(!model->source().showingSavedBoard());
        QVERIFY(!model->content().backlog());
        QVERIFY(model->content().tickets().isEmpty());
        QCOMPARE(model->content().columns()->rowCount(), 0);

        // Back on the first backlog, its saved board shows again.
        if (variant == "backlog") {
            Await::result(model->selectBacklog(53));
            QVERIFY(model->source().showingSavedBoard());
            QCOMPARE(model->content().tickets().size(), 42);
        }
    }

    void forgetSessionRemovesTheAccountsBoards()
    {
        loadAndSave();
        // Gives the account a second board, with done hidden, so that forgetting has to remove
        // more than the key currently shown.
        loadAndSave(true);
        // Another account's board on the same service stays.
        const SavedBoardKey grace(m_service.apiURL(), "grace@orvo.example", 53, {});
        // Written straight into the store, as no model signs in as that account here. The content
        // does not matter, only the key.
        Await::result(m_store->write(*saved(keyFor()), grace));

        auto model = makeModel();
        Await::result(model->refresh(false));
        // Returns before the removal is known to be done. The reads below are still reliable
        // because the store runs its work in order.
        model->disconnect();
        QVERIFY(!saved(keyFor()));
        QVERIFY(!saved(keyFor(53, { {}, std::nullopt, true })));
        QVERIFY(saved(grace));

        // Not signed in during this run: the stored session names the account.
        m_credentials.save(m_service.sessionText(), m_service.apiURL().host());
        loadAndSave();
        auto later = makeModel();
        later->disconnect();
        QVERIFY(!saved(keyFor()));
        QVERIFY(saved(grace));

        // With no session at all, every board of the service goes.
        loadAndSave();
        auto unknown = makeModel();
        // Removed only after loadAndSave(), which connects with a session, and before
        // disconnect(), which then finds no account to limit the removal to.
        m_credentials.remove(m_service.apiURL().host());
        unknown->disconnect();
        QVERIFY(!saved(keyFor()));
        QVERIFY(!saved(grace));
    }

    // The local filter against the service's own answers: the whole board
    // loaded (one page holds every column), then each filter both ways.
    void filteringHereAgreesWithTheService_data()
    {
        // The rows hold no expected tickets: the service's answer is the expectation, and the
        // local filter has to match it. "1019" and "19" together show whether an id is compared as
        // a whole number or as a piece of text.
        QTest::addColumn<QString>("search");
        QTest::addColumn<qint64>("assignee"); // 0: everyone
        QTest::addColumn<bool>("hideDone");
        QTest::newRow("title word") << "sync" << qint64(0) << false;
        QTest::newRow("title in other case") << "OFFLINE" << qint64(0) << false;
        QTest::newRow("key") << "MOB-10" << qint64(0) << false;
        QTest::newRow("key in lower case") << "mob-12" << qint64(0) << false;
        QTest::newRow("an id") << "1019" << qint64(0) << false;
        QTest::newRow("an id with blanks and zeros") << " 001019 " << qint64(0) << false;
        QTest::newRow("an id on no ticket") << "19" << qint64(0) << false;
        QTest::newRow("zero is text") << "0" << qint64(0) << false;
        QTest::newRow("a sign is text") << "-5" << qint64(0) << false;
        QTest::newRow("accents") << "résumé" << qint64(0) << false;
        QTest::newRow("not ASCII") << "日本語" << qint64(0) << false;
        // 7 is the user id of the signed-in member.
        QTest::newRow("my tickets") << "" << qint64(7) << false;
        QTest::newRow("my tickets with a search") << "e" << qint64(7) << false;
        QTest::newRow("done hidden") << "a" << qint64(0) << true;
        QTest::newRow("no match") << "no such ticket" << qint64(0) << false;
    }

    void filteringHereAgreesWithTheService()
    {
        QFETCH(QString, search);
        QFETCH(qint64, assignee);
        QFETCH(bool, hideDone);
        const BoardFilters filters { search, assignee ? std::optional<qint64>(assignee) : std::nullopt,
            hideDone };
        ConnectionSettings all = settings();
        // Larger than the 45 tickets of the board, so nothing is left behind on a second page.
        // With the usual page size only 42 would be loaded, and the local filter could miss
        // tickets that the service finds.
        all.pageSize = 100;
        BoardModel whole(
            std::nullopt, false, all, [](const ConnectionSettings &) {},
            BoardTest::storesIn(m_home, *m_preferences));
        Await::result(whole.refresh(false));
        QCOMPARE(whole.content().tickets().size(), 45);
        SavedBoard board { *whole.content().backlog(), whole.content().tickets(), whole.content().pages(),
            QDateTime::currentDateTime() };

        // Neither model is given the saved board store, so both boards come from the service
        // alone.
        BoardModel service(
            std::nullopt, hideDone, all, [](const ConnectionSettings &) {},
            BoardTest::storesIn(m_home, *m_preferences));
        // Set before the refresh, so that it is the service that does the filtering.
        service.content().setSearch(search);
        service.content().setAssignee(filters.assignee);
        Await::result(service.refresh(false));
        QCOMPARE(service.source().error(), QString());

        const SavedBoard here = SavedBoardFilter::filtered(board, filters);
        // Compares lists, so the order of the tickets has to agree as well.
        QCOMPARE(here.tickets, service.content().tickets());
        for (auto it = service.content().pages().cbegin(); it != service.content().pages().cend(); ++it)
            QCOMPARE(here.pages.value(it.key()).totalCount, it.value().totalCount);
        // value() gives a default page for a column that is absent, which could pass as a total of
        // 0. Comparing the keys catches a column that only one side has.
        QCOMPARE(here.pages.keys(), service.content().pages().keys());
    }

    void searchAndMyTicketsWorkOffline()
    {
        const QList<Ticket> shown = loadAndSave();
        unreachable();
        auto model = makeModel();
        Await::result(model->refresh(false));
        QVERIFY(model->source().showingSavedBoard());
        QVERIFY(!model->source().filteredOffline());

        model->content().setSearch("sync");
        Await::result(model->refresh(false));
        QVERIFY(!model->source().error().isEmpty());
        QVERIFY(model->source().filteredOffline());
        QVERIFY(model->source().showingSavedBoard());
        // The two cards with "sync" in their titles, in the board's order.
        QList<qint64> ids;
        for (const Ticket &t : model->content().tickets())
            ids.append(t.id);
        QCOMPARE(ids, (QList<qint64> { 1015, 1025 }));
        // Counts the matches found here, not the 45 tickets the service reported for the
        // unfiltered board.
        QCOMPARE(model->content().total(), 2);
        // A column without matches stays on the board with no rows, as "backlog" does here.
        QCOMPARE(model->content().columns()->rowCount(), 5);
        QCOMPARE(model->content().columnTickets("in_progress")->rowCount(), 1);
        QCOMPARE(model->content().columnTickets("todo")->rowCount(), 1);
        QCOMPARE(model->content().columnTickets("backlog")->rowCount(), 0);
        // Nothing of it is saved: it is no answer of the service.
        QVERIFY(!saved(keyFor(53, { "sync", {} })));

        // Cleared first, so that the next refresh filters by assignee alone.
        model->content().setSearch({});
        model->toggleMyTickets();
        QCOMPARE(model->content().assignee(), 7);
        Await::result(model->refresh(false));
        QVERIFY(model->source().filteredOffline());
        QVERIFY(!model->content().tickets().isEmpty());
        for (const Ticket &t : model->content().tickets())
            QCOMPARE(t.assigneeId, 7);

        // Back to the whole board: the saved one, as it was.
        model->toggleMyTickets();
        Await::result(model->refresh(false));
        // Without filters the key is that of the saved board again, so it is shown as stored and
        // not as a filtered result.
        QVERIFY(!model->source().filteredOffline());
        QVERIFY(model->source().showingSavedBoard());
        QCOMPARE(model->content().tickets(), shown);

        // Once the service answers again, the live board of the filter replaces it.
        model->content().setSearch("sync");
        Await::result(model->refresh(false));
        QVERIFY(model->source().filteredOffline());
        m_service.clearFaults();
        Await::result(model->refresh(true));
        QCOMPARE(model->source().error(), QString());
        QVERIFY(!model->source().filteredOffline());
        QVERIFY(!model->source().showingSavedBoard());
        QCOMPARE(model->content().tickets().size(), 2);
        // The same key had no board above. It has one now because this result came from the
        // service.
        QVERIFY(saved(keyFor(53, { "sync", {} })));
    }

    // A board the service gave for these very filters beats filtering here:
    // it has the tickets of pages that were never loaded.
    void aBoardSavedWithTheFiltersIsPreferred()
    {
        loadAndSave();
        auto online = makeModel();
        online->content().setSearch("a");
        Await::result(online->refresh(false));
        Await::result(online->loadMore("backlog"));
        const QList<Ticket> searched = online->content().tickets();
        // Guards the test itself: if filtering the 42 saved tickets gave as many matches, the
        // final comparison could not tell which of the two boards was shown.
        QVERIFY(searched.size() > SavedBoardFilter::filtered(*saved(keyFor()), { "a", {} }).tickets.size());

        unreachable();
        auto model = makeModel();
        Await::result(model->refresh(false));
        model->content().setSearch("a");
        Await::result(model->refresh(false));
        QVERIFY(model->source().showingSavedBoard());
        QVERIFY(!model->source().filteredOffline());
        QCOMPARE(model->content().tickets(), searched);
    }

    // Last: the service really goes away, and a new start of the board still
    // has every card.
    void aRestartWithTheServiceStoppedShowsTheSavedBoard()
    {
        const QList<Ticket> shown = loadAndSave();
        // init() does not start the service again, so a test placed after this one would run
        // without it.
        m_service.stop();
        auto model = makeModel();
        Await::result(model->refresh(false));
        QVERIFY(!model->source().error().isEmpty());
        QVERIFY(!model->source().needsConnection());
        QVERIFY(model->source().showingSavedBoard());
        QCOMPARE(model->content().tickets(), shown);
        // The total the service reported is kept with the pages, so it still counts the three
        // tickets that were never loaded.
        QCOMPARE(model->content().total(), 45);
        QCOMPARE(model->content().currentMember()->userId, 7);
    }
};

QTEST_GUILESS_MAIN(TestOfflineBoard)

#include "tst_offlineboard.moc"
