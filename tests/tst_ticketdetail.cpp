/*
 * Drives the ticket detail page's model through loading, refreshing, paging in comments and
 * saving, then the moves from card to card. Some tests run it through a BoardModel against a fake
 * service and an SQLite file; others hand it lambdas as fetches and a counting or null cache, so
 * that requests and writes can be counted exactly. A load shows a saved copy when there is one,
 * fetches the ticket and writes it if it differs. All tests share one service, so init() clears
 * its faults, its log and the saved tickets before each of them.
 */
#include "Await.h"
#include "Board/CommentMerge.h"
#include "BoardTest.h"
#include "Client/KanbanError.h"
#include "Detail/CommentDocument.h"
#include "FakeOrvo.h"
#include "IsolatedHome.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardModel.h"
#include "Models/TicketDetailModel.h"
#include "Models/TicketNavigation.h"
#include "SQLiteTicketCache/SQLiteTicketCache.h"
#include "Storage/PreferencesStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An in-memory store that counts what it is asked to do.
class CountingCache : public TicketCaching {
public:
    QCoro::Task<std::optional<Ticket>> read(TicketCacheKey key) override
    {
        ++reads;
        co_return stored.value(key.digest);
    }
    // Counts the attempt before it may fail, so `writes` also shows a write that was refused.
    QCoro::Task<> write(Ticket ticket, TicketCacheKey key) override
    {
        ++writes;
        if (failWrites)
            throw KanbanError::invalidResponse();
        stored.insert(key.digest, std::move(ticket));
        co_return;
    }
    QHash<QString, Ticket> stored;
    int reads = 0;
    int writes = 0;
    // Set in the middle of a test to make any further write fail, which the model would then
    // report in cacheMessage().
    bool failWrites = false;
};

// Comment ids start at a thousand times the ticket id: ticket 1 with three comments gets 1000 to
// 1002. The pagination numbers stay fixed whatever the count; an empty cursor means there is no
// further page.
Ticket ticketWithComments(qint64 id, int count, std::optional<QString> nextCursor)
{
    Ticket t;
    t.id = id;
    t.backlogId = 53;
    t.title = QStringLiteral("Ticket %1").arg(id);
    QList<TicketComment> comments;
    for (int i = 0; i < count; ++i) {
        TicketComment c;
        c.id = id * 1000 + i;
        comments.append(c);
    }
    t.comments = comments;
    t.commentsPagination = CommentPagination { 10, 100, nextCursor };
    return t;
}

// A ticket of 60 MB: thirty comments of 2 MB each, newest last.
Ticket hugeTicket(qint64 id)
{
    Ticket t = ticketWithComments(id, 0, std::nullopt);
    // Every comment shares this one buffer, as QString copies only when written to, so the ticket
    // is huge by its lengths without taking that much memory here.
    const QString body(CommentDocument::maximumSourceLength, u'x');
    QList<TicketComment> comments;
    for (int i = 1; i <= 30; ++i) {
        TicketComment c;
        c.id = id * 1000 + i;
        c.body = body;
        c.bodyHtml = body; // never shown for Markdown
        // Padded to two digits, so the third comment is dated 2026-11-03. November has thirty
        // days, one for each comment; more comments would need another month.
        c.createdAt = QStringLiteral("2026-11-%1T10:00:00Z").arg(i, 2, 10, QLatin1Char('0'));
        comments.append(c);
    }
    t.comments = comments;
    return t;
}

// Counts UTF-16 units in the description and in both texts of each comment, with absent ones as
// zero. This is the sum compared with maximumTotalLength.
qsizetype textLength(const Ticket &t)
{
    qsizetype length = t.description.value_or(QString()).size();
    for (const TicketComment &c : t.comments.value_or(QList<TicketComment>()))
        length += c.body.value_or(QString()).size() + c.bodyHtml.value_or(QString()).size();
    return length;
}

} // namespace

class TestTicketDetail : public QObject {
    Q_OBJECT

    // Only a tripwire: the models get their stores in it, never through its XDG folders.
    IsolatedHome m_home;
    // One service for the whole run; it must be started before board() asks for its URL.
    FakeOrvo m_service;
    std::unique_ptr<PreferencesStore> m_preferences;

    // Builds a new board on the shared service and preferences, already connected with the
    // service's session. Boards made within one test use the same ticket file, which is how one
    // detail model finds what another saved.
    std::unique_ptr<BoardModel> board()
    {
        ConnectionSettings s;
        s.apiURL = m_service.apiURL().toString();
        s.websiteURL = QStringLiteral("https://localhost");
        auto model = std::make_unique<BoardModel>(
            std::nullopt, false, s, [](const ConnectionSettings &) {},
            BoardTest::storesIn(m_home, *m_preferences));
        model->connect(m_service.sessionText());
        return model;
    }

    // Falls back to a bare ticket when the board does not hold the id, so a test can open ticket
    // 1025 without loading the board first. The id and backlog are filled in because the cache key
    // is made from them.
    Ticket summary(BoardModel &model, qint64 id)
    {
        for (const Ticket &t : model.content().tickets()) {
            if (t.id == id)
                return t;
        }
        Ticket t;
        t.id = id;
        t.backlogId = 53;
        return t;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_preferences = std::make_unique<PreferencesStore>(m_home.filePath("preferences.json"));
    }

    // Runs after the last test, so a store that strayed into the home folder in any of them is
    // caught here.
    void cleanupTestCase() { QVERIFY(m_home.untouched()); }

    void init()
    {
        m_service.clearFaults();
        m_service.clearLog();
        // Without this a ticket saved by an earlier test would be found by the next, and one meant
        // to be opened for the first time would show a cached copy.
        QFile::remove(m_home.filePath("tickets.sqlite3"));
    }

    void neverOpenedTicketIsFetchedAndSaved()
    {
        auto model = board();
        std::unique_ptr<TicketDetailModel> detail = model->makeDetailModel(summary(*model, 1025));
        QCOMPARE(detail->cacheMessage(), QString());
        Await::result(detail->load());
        QVERIFY(!detail->showingCached());
        QCOMPARE(detail->error(), QString());
        QVERIFY(detail->hasTicket());
        QCOMPARE(detail->ticket()->comments->size(), 10);
        QVERIFY(!detail->checking());

        // Another cache object on the same file reads back what was written.
        SQLiteTicketCache other(QUrl::fromLocalFile(m_home.filePath("tickets.sqlite3")), 3000);
        const std::optional<Ticket> saved = Await::result(other.read(detail->key()));
        QVERIFY(saved);
        QCOMPARE(*saved, *detail->ticket());
    }

    void savedCopyShowsWhileTheServiceIsDown()
    {
        auto model = board();
        // The temporary model lives until the end of this statement, long enough for the load to
        // finish and leave its copy in the file.
        Await::result(model->makeDetailModel(summary(*model, 1025))->load());

        // The connection is dropped before any answer arrives, so the second model has only the
        // saved copy to show.
        m_service.addFault({ { "path", "/api/v1/tickets/1025" }, { "drop", "before-headers" } });
        std::unique_ptr<TicketDetailModel> offline = model->makeDetailModel(summary(*model, 1025));
        Await::result(offline->load());
        QVERIFY(offline->hasTicket());
        QVERIFY(offline->showingCached());
        // The copy and the error stand side by side: a failed fetch must not hide the ticket, nor
        // the ticket hide the failure.
        QVERIFY(!offline->error().isEmpty());
        QCOMPARE(offline->ticket()->id, 1025);
    }

    void unchangedTicketIsNotWrittenAgain()
    {
        auto cache = std::make_shared<CountingCache>();
        int fetches = 0;
        TicketDetailModel detail(cache, TicketCacheKey(QUrl("https://h/api/v1"), "a", 53, 1),
            [&](CancellationToken) -> QCoro::Task<Ticket> {
                ++fetches;
                // Every fetch returns an equal ticket, so the refresh finds nothing that differs
                // from what was saved.
                co_return ticketWithComments(1, 3, std::nullopt);
            });
        Await::result(detail.load());
        QCOMPARE(cache->writes, 1);
        // From here a needless write would show twice, as a second count and as a cache message.
        cache->failWrites = true;
        Await::result(detail.refresh());
        QCOMPARE(fetches, 2);
        QCOMPARE(cache->writes, 1);
        QCOMPARE(detail.cacheMessage(), QString());
    }

    // A ticket of 60 MB is held and saved as its page shows it, whether it
    // was fetched, read from a copy saved before the bound (which is written
    // again, smaller) or grew with a page of comments; the same ticket
    // fetched again is not written again.
    void aLargeTicketIsHeldAndSavedAsThePageShowsIt_data()
    {
        QTest::addColumn<QString>("arrival");
        QTest::newRow("fetched") << "fetched";
        QTest::newRow("saved before") << "saved";
        QTest::newRow("a comment page") << "page";
    }

    void aLargeTicketIsHeldAndSavedAsThePageShowsIt()
    {
        QFETCH(QString, arrival);
        const Ticket huge = hugeTicket(1);
        // The expected ticket comes from the same bounding function the model should apply, so the
        // test does not depend on which texts get cut.
        const Ticket expected = CommentDocument::bounded(huge);
        QVERIFY(textLength(expected) <= CommentDocument::maximumTotalLength);
        const TicketCacheKey key(QUrl("https://h/api/v1"), "a", 53, 1);
        auto cache = std::make_shared<CountingCache>();
        if (arrival == u"saved")
            cache->stored.insert(key.digest, huge);
        // Built as ticket 9 to give its comments ids 9000 to 9002, then renumbered to match the
        // key. Built as ticket 1, it would share ids 1001 and 1002 with the huge page, and the
        // merge could not reach 33.
        Ticket first = ticketWithComments(9, 3, QStringLiteral("more"));
        first.id = 1;
        int fetches = 0;
        TicketDetailModel detail(
            cache, key,
            [&](CancellationToken) -> QCoro::Task<Ticket> {
                ++fetches;
                // The fetch fails for this row, so what the page shows can only be the saved copy,
                // cut down.
                if (arrival == u"saved")
                    throw KanbanError::http(503);
                co_return arrival == u"fetched" ? huge : first;
            },
            [&](QString, CancellationToken) -> QCoro::Task<CommentPage> {
                CommentPage page;
                page.data = *huge.comments;
                page.meta.pagination = CommentPagination { 30, 33, std::nullopt };
                co_return page;
            });
        Await::result(detail.load());
        if (arrival == u"page") {
            Await::result(detail.loadMoreComments());
            QCOMPARE(detail.ticket()->comments->size(), 33);
            // The page is merged into the first ticket and the whole is bounded after that.
            // Bounding the page alone would leave the sum of old and new comments unchecked.
            QCOMPARE(*detail.ticket(),
                CommentDocument::bounded(CommentMerge::append(
                    CommentPage { *huge.comments, { { 30, 33, std::nullopt } } }, first)));
        } else {
            QCOMPARE(*detail.ticket(), expected);
        }
        QCOMPARE(detail.showingCached(), arrival == u"saved");
        QVERIFY(textLength(*detail.ticket()) <= CommentDocument::maximumTotalLength);
        // A comment page costs two writes, one for the load and one for the grown ticket. The
        // other rows cost one: the fetched ticket, or the saved copy replaced by its smaller form.
        const int writes = arrival == u"page" ? 2 : 1;
        QCOMPARE(cache->writes, writes);
        QVERIFY(cache->stored.value(key.digest) == *detail.ticket());

        // What arrives now is the full-size ticket, the failure or the short first ticket again.
        // Bounded, and with its page fetched anew, it equals what is stored, so the count of
        // writes must stand still.
        Await::result(detail.refresh());
        QCOMPARE(fetches, 2);
        QCOMPARE(cache->writes, writes);
    }

    void refreshKeepsThePagedInComments()
    {
        auto model = board();
        std::unique_ptr<TicketDetailModel> detail = model->makeDetailModel(summary(*model, 1025));
        Await::result(detail->load());
        Await::result(detail->loadMoreComments());
        Await::result(detail->loadMoreComments());
        // The ticket itself brings ten comments and the two pages the other fifteen.
        QCOMPARE(detail->ticket()->comments->size(), 25);
        QVERIFY(!detail->ticket()->commentsPagination->nextCursor);

        m_service.clearLog();
        Await::result(detail->refresh());
        QCOMPARE(detail->ticket()->comments->size(), 25);
        // The fetched ticket holds just its first ten comments, so the refresh asks for both
        // further pages again to get back to 25.
        QCOMPARE(m_service.log("/api/v1/ticket_comments").size(), 2);
    }

    // The service hands out a new cursor with every page and never a comment:
    // the refresh ends on the first page that brings nothing new.
    void freshCursorsOnEmptyPagesEndRefresh()
    {
        auto model = board();
        std::unique_ptr<TicketDetailModel> detail = model->makeDetailModel(summary(*model, 1025));
        Await::result(detail->load());
        Await::result(detail->loadMoreComments());
        Await::result(detail->loadMoreComments());
        QCOMPARE(detail->ticket()->comments->size(), 25);

        // The ticket's own first page keeps a cursor, so the refresh must page.
        m_service.addFault({ { "path", "/api/v1/ticket_comments" }, { "paging", "fresh-cursor" } });
        // Cleared after the two pages loaded above, so the log holds the refresh's own requests.
        m_service.clearLog();
        Await::result(detail->refresh());
        QVERIFY(!detail->checking());
        QCOMPARE(detail->error(), QString());
        // The first page brought nothing new: paging ends there.
        QCOMPARE(m_service.log("/api/v1/ticket_comments").size(), 1);
        // The fifteen paged-in comments are not carried over when the service no longer returns
        // them; the ten of the fetched ticket stand.
        QCOMPARE(detail->ticket()->comments->size(), 10);
        // A retry is not blocked.
        Await::result(detail->refresh());
        QVERIFY(!detail->checking());
        QCOMPARE(detail->error(), QString());
    }

    // Every page brings one new comment and a new cursor: 25 comments shown at
    // 10 a page need three pages, so a refresh asks for four at most.
    void refreshPagesNoMoreThanTheShownCommentsNeed()
    {
        int fetches = 0;
        int pages = 0;
        TicketDetailModel detail(
            nullptr, TicketCacheKey(QUrl("https://h/api/v1"), "a", 53, 1),
            [&](CancellationToken) -> QCoro::Task<Ticket> {
                // The first fetch shows 25 comments and later ones a single comment, so the
                // refresh has a long way to catch up and a cursor to start from.
                co_return ticketWithComments(1, ++fetches == 1 ? 25 : 1, QStringLiteral("c0"));
            },
            [&](QString, CancellationToken) -> QCoro::Task<CommentPage> {
                ++pages;
                CommentPage page;
                TicketComment c;
                c.id = 5000 + pages;
                page.data = { c };
                // Each page names a new cursor and brings a new comment, so neither a repeated
                // cursor nor an empty page ends the paging. Only the limit on pages can.
                page.meta.pagination = CommentPagination { 10, 100, QStringLiteral("c%1").arg(pages) };
                co_return page;
            });
        Await::result(detail.load());
        QCOMPARE(detail.ticket()->comments->size(), 25);
        Await::result(detail.refresh());
        // 25 comments at ten a page round up to three pages, and one more is allowed: four.
        QCOMPARE(pages, 4);
        // One comment from the ticket and one from each of the four pages.
        QCOMPARE(detail.ticket()->comments->size(), 5);
        QVERIFY(!detail.checking());
    }

    void repeatedCursorEndsPaging()
    {
        int pages = 0;
        TicketDetailModel detail(
            nullptr, TicketCacheKey(QUrl("https://h/api/v1"), "a", 53, 1),
            [](CancellationToken) -> QCoro::Task<Ticket> {
                co_return ticketWithComments(1, 2, QStringLiteral("same"));
            },
            [&](QString cursor, CancellationToken) -> QCoro::Task<CommentPage> {
                ++pages;
                CommentPage page;
                TicketComment c;
                c.id = 5000 + pages;
                page.data = { c };
                // Hands back the cursor it was asked with, which would lead to the same page for
                // ever.
                page.meta.pagination = CommentPagination { 10, 100, cursor };
                co_return page;
            });
        // Given no cache, the model says so from the start, before anything is loaded.
        QCOMPARE(detail.cacheMessage(), TicketDetailModel::noCacheMessage());
        Await::result(detail.load());
        Await::result(detail.loadMoreComments());
        QCOMPARE(pages, 1);
        QCOMPARE(detail.commentsError(), KanbanError::invalidResponse().errorDescription());
        // The page is refused as a whole: the new comment it carried is not added to the two
        // already shown.
        QCOMPARE(detail.ticket()->comments->size(), 2);
        QVERIFY(!detail.loadingComments());
    }

    void refreshAndCommentPagesNeverOverlap()
    {
        int fetches = 0;
        TicketDetailModel detail(
            nullptr, TicketCacheKey(QUrl("https://h/api/v1"), "a", 53, 1),
            [&](CancellationToken cancel) -> QCoro::Task<Ticket> {
                ++fetches;
                // Keeps the fetch in flight long enough for the calls below to arrive while it
                // runs.
                co_await cancellableSleep(std::chrono::milliseconds(100), cancel);
                co_return ticketWithComments(1, 2, QStringLiteral("next"));
            },
            [&](QString, CancellationToken cancel) -> QCoro::Task<CommentPage> {
                co_await cancellableSleep(std::chrono::milliseconds(100), cancel);
                co_return CommentPage {};
            });
        // A QCoro task starts running when it is called, so checking() is already true before
        // anything is awaited.
        QCoro::Task<> first = detail.refresh();
        QVERIFY(detail.checking());
        // Both calls return at once without a request, since the first refresh is still running;
        // `fetches` stays at 1.
        Await::result(detail.refresh());
        Await::result(detail.loadMoreComments());
        QCOMPARE(fetches, 1);
        Await::result(std::move(first));
        QCoro::Task<> comments = detail.loadMoreComments();
        QVERIFY(detail.loadingComments());
        // The other way round: while a comment page loads, a refresh is dropped too, so neither
        // can overwrite the ticket the other is changing.
        Await::result(detail.refresh());
        QCOMPARE(fetches, 1);
        // Awaited before the test ends, because the running task still uses `detail` and the
        // lambdas' captures.
        Await::result(std::move(comments));
    }

    void cancelledRefreshReportsNothing()
    {
        TicketDetailModel detail(nullptr, TicketCacheKey(QUrl("https://h/api/v1"), "a", 53, 1),
            [](CancellationToken cancel) -> QCoro::Task<Ticket> {
                co_await cancellableSleep(std::chrono::seconds(30), cancel);
                throw KanbanError::expiredSession();
            });
        CancellationSource source;
        QCoro::Task<> refresh = detail.refresh(source.token());
        // Cancelled while the fetch sleeps. The user's own cancel is no failure, so the error
        // stays empty, and checking() must fall back or every later refresh would be dropped.
        source.cancel();
        Await::result(std::move(refresh));
        QVERIFY(!detail.checking());
        QCOMPARE(detail.error(), QString());
    }

    void detailWithoutClientIsAnInvalidSession()
    {
        ConnectionSettings s;
        auto model = std::make_unique<BoardModel>(
            std::nullopt, false, s, [](const ConnectionSettings &) {},
            BoardTest::storesIn(m_home, *m_preferences));
        Ticket t;
        t.id = 1;
        // The detail model is owned by the caller and can outlive the board that made it, which
        // the next step brings about.
        std::unique_ptr<TicketDetailModel> detail = model->makeDetailModel(t);
        model.reset(); // the fetches hold the board weakly
        Await::result(detail->refresh());
        QCOMPARE(detail->error(), KanbanError::invalidSession().errorDescription());
    }

    void navigationFollowsTheBoard()
    {
        auto model = board();
        Await::result(model->refresh(false));
        // A copy taken before the next page loads, so its last() stays the last card of the first
        // page further down.
        const QList<Ticket> backlog = model->content().ticketsByStatus().value("backlog");
        // Navigation keeps a pointer to the board's source, so the board must outlive it.
        TicketNavigation navigation(backlog.first(), &model->source());

        Await::result(navigation.move(BoardDirection::Right));
        Await::result(navigation.move(BoardDirection::Left));
        QCOMPARE(navigation.ticketID(), backlog.first().id);

        Await::result(navigation.move(BoardDirection::Down));
        QCOMPARE(navigation.ticketID(), backlog.at(1).id);
        // The board's highlight moves with the opened ticket, so the board marks the card the page
        // shows.
        QCOMPARE(model->highlight().highlightedTicketID(), backlog.at(1).id);
        Await::result(navigation.move(BoardDirection::Up));
        QCOMPARE(navigation.ticketID(), backlog.first().id);

        // Past the last loaded card the next page loads and its first card opens.
        TicketNavigation last(backlog.last(), &model->source());
        // The delay applies to one request and holds the page load open, so the second move comes
        // while the first is still waiting.
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 0.3 }, { "times", 1 } });
        QCoro::Task<> move = last.move(BoardDirection::Down);
        QVERIFY(last.moving());
        Await::result(last.move(BoardDirection::Down)); // dropped while the first runs
        Await::result(std::move(move));
        // Index 10 is the first card after the ten loaded at first. Had the second move not been
        // dropped, the ticket would be one further down.
        QCOMPARE(last.ticketID(), model->content().ticketsByStatus().value("backlog").at(10).id);

        // At the end of a column without more pages the ticket stays.
        const Ticket end = model->content().ticketsByStatus().value("backlog").last();
        TicketNavigation atEnd(end, &model->source());
        Await::result(atEnd.move(BoardDirection::Down));
        QCOMPARE(atEnd.ticketID(), end.id);
    }
};

QTEST_GUILESS_MAIN(TestTicketDetail)
#include "tst_ticketdetail.moc"
