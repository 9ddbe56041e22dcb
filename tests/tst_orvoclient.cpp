/*
 * Runs OrvoClient against a FakeOrvo service started once for the whole class, and judges it from
 * both ends: the service's log shows what was sent, and the returned value or thrown exception
 * shows what the caller gets. Calls are coroutine tasks, so Await::result runs each one to its end
 * before anything is compared. Failures are flattened to text by failureOf, which lets data rows
 * state an expected error as a string. The log and the planted faults are shared state, so init()
 * empties both before each test function and each data row; the counts of requests depend on that.
 */
#include "Await.h"
#include "Client/KanbanError.h"
#include "Client/OrvoClient.h"
#include "Client/TransportError.h"
#include "FakeOrvo.h"
#include "FetchWorker.h"
#include "Wire/DecodingError.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>
#include <functional>

using Query = QList<std::pair<QString, QString>>;
using Operation = std::function<QCoro::Task<void>(const OrvoClient &)>;
// The aliases are needed here: the comma inside std::pair<QString, QString> would split the
// macro's argument. Registering both types lets them serve as columns for QFETCH.
Q_DECLARE_METATYPE(Query)
Q_DECLARE_METATYPE(Operation)

namespace {

QString text(const char *s)
{
    // Row texts such as "Résumé" are UTF-8 in the source, so they are decoded as such before being
    // compared with what the service saw.
    return QString::fromUtf8(s);
}

// Gives every endpoint the same return type, so that calls with different results fit into
// Operation. The task is taken by value and lives in this coroutine's frame until it is done; an
// exception it ends with passes through the co_await.
template<typename T> QCoro::Task<void> discard(QCoro::Task<T> task)
{
    (void)co_await std::move(task);
}

// What a call threw, as one comparable text: the error's kind and message.
QString failureOf(const std::function<void()> &call)
{
    // The call has to wait for its task inside the function passed in, otherwise the exception
    // would surface outside these handlers. An exception of another type is not turned into text
    // and fails the test.
    try {
        call();
    } catch (const KanbanError &error) {
        return QStringLiteral("KanbanError: ") + error.errorDescription();
    } catch (const TransportError &error) {
        return QStringLiteral("TransportError: %1").arg(int(error.error()));
    } catch (const DecodingError &) {
        return QStringLiteral("DecodingError");
    }
    return QStringLiteral("none");
}

} // namespace

class TestOrvoClient : public QObject {
    Q_OBJECT

    FakeOrvo m_service;
    // Empty until initTestCase() has parsed the running service's session. client() dereferences
    // it without asking, so it must not be called earlier.
    std::optional<SessionCredential> m_credential;

    // Builds a new client for each call: backlog 53, page size 10, and the timeout in seconds. An
    // empty apiURL stands for the service's own address. The 53 and 10 come back in the expected
    // queries as q[backlog_id_eq] and board_per_page.
    OrvoClient client(double timeout = 10, const QUrl &apiURL = {})
    {
        return OrvoClient(
            OrvoConfiguration::make(apiURL.isEmpty() ? m_service.apiURL() : apiURL, 53, 10, timeout),
            *m_credential);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_credential = SessionCredential::parse(m_service.sessionText());
    }

    void init()
    {
        // Without this, a fault planted by one row would answer the next one, and the log sizes
        // compared below would include earlier requests.
        m_service.clearFaults();
        m_service.clearLog();
    }

    void requestCarriesExactQueryAndHeaders_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Query>("query");

        const auto item = [](const char *name, const char *value) {
            return std::pair { text(name), text(value) };
        };
        // The bookmarks are given as 7, 3 and expected in that order, one repeated key for each,
        // so sorting or joining them would fail. The page size is 12 here, not the configured 10.
        QTest::newRow("backlogs with bookmarks") << Operation([](const OrvoClient &c) {
            return discard(c.backlogs(2, { 7, 3 }));
        }) << QStringLiteral("/api/v1/backlogs")
                                                 << Query { item("page", "2"), item("per_page", "12"),
                                                        item("bookmarked_ids[]", "7"),
                                                        item("bookmarked_ids[]", "3") };
        QTest::newRow("backlogs without bookmarks")
            << Operation([](const OrvoClient &c) { return discard(c.backlogs(1, {})); })
            << QStringLiteral("/api/v1/backlogs") << Query { item("page", "1"), item("per_page", "12") };
        // An unset filter leaves its key out entirely; it is not sent with an empty value.
        QTest::newRow("board without filters")
            << Operation([](const OrvoClient &c) { return discard(c.board({})); })
            << QStringLiteral("/api/v1/tickets")
            << Query { item("q[backlog_id_eq]", "53"), item("order", "position_asc"),
                   item("view_mode", "board"), item("board_per_page", "10") };
        QTest::newRow("board with every filter")
            << Operation([](const OrvoClient &c) {
                   // A search that is a number once trimmed becomes an id: " 0042\n" is sent as
                   // q[id_eq]=42, without the leading zeros. The 7 becomes the assignee filter,
                   // and true adds q[status_not_eq]=done.
                   return discard(c.board({ QStringLiteral(" 0042\n"), 7, true }));
               })
            << QStringLiteral("/api/v1/tickets")
            << Query { item("q[backlog_id_eq]", "53"), item("order", "position_asc"),
                   item("q[status_not_eq]", "done"), item("q[id_eq]", "42"), item("q[assignee_id_in][]", "7"),
                   item("view_mode", "board"), item("board_per_page", "10") };
        QTest::newRow("board searching text that needs escaping")
            << Operation([](const OrvoClient &c) {
                   // Only the outer blanks go. The characters &, +, =, [, ], # and ? have a
                   // meaning of their own in a URL, so the service gets this text back whole only
                   // if each was escaped.
                   return discard(c.board({ text("  Résumé & a+b=[x] #1?  "), {}, false }));
               })
            << QStringLiteral("/api/v1/tickets")
            << Query { item("q[backlog_id_eq]", "53"), item("order", "position_asc"),
                   item("q[search_by_issue_no_or_title]", "Résumé & a+b=[x] #1?"), item("view_mode", "board"),
                   item("board_per_page", "10") };
        QTest::newRow("done column while done is hidden")
            << Operation([](const OrvoClient &c) {
                   // Asking for the done column while done is hidden sends both conditions,
                   // q[status_not_eq] and q[status_eq]. A single column is paged with page and
                   // per_page, in place of the board's view_mode and board_per_page.
                   return discard(c.column(QStringLiteral("done"), 2, { {}, {}, true }));
               })
            << QStringLiteral("/api/v1/tickets")
            << Query { item("q[backlog_id_eq]", "53"), item("order", "position_asc"),
                   item("q[status_not_eq]", "done"), item("q[status_eq]", "done"), item("page", "2"),
                   item("per_page", "10") };
        QTest::newRow("ticket") << Operation([](const OrvoClient &c) { return discard(c.ticket(1025)); })
                                << QStringLiteral("/api/v1/tickets/1025") << Query {};
        // For the first page the cursor is still sent, with an empty value, unlike the board's
        // unset filters.
        QTest::newRow("first comment page")
            << Operation([](const OrvoClient &c) { return discard(c.comments(1025, {})); })
            << QStringLiteral("/api/v1/ticket_comments")
            << Query { item("ticket_id", "1025"), item("cursor", "") };
    }

    void requestCarriesExactQueryAndHeaders()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, path);
        QFETCH(Query, query);

        // The operation receives the client by reference. The temporary lives until the end of
        // this statement, and Await::result does not return before the task is done, so the
        // reference holds throughout.
        Await::result(operation(client()));
        const auto requests = m_service.log();
        QCOMPARE(requests.size(), 1);
        const FakeOrvo::Request &request = requests.first();
        QCOMPARE(request.path, path);
        // Lists compare by position, so the order of the parameters is part of what is checked,
        // not just their presence.
        QCOMPARE(request.query, query);
        // The parsed query is empty both for "/tickets/1025" and "/tickets/1025?", so only the raw
        // path can show a stray question mark.
        if (query.isEmpty())
            QVERIFY2(!request.rawPath.contains(u'?'), qPrintable(request.rawPath));

        QCOMPARE(request.header(QStringLiteral("Accept")), QStringLiteral("application/json"));
        QCOMPARE(request.header(QStringLiteral("X-Ticket-Payload")), QStringLiteral("compact"));
        QCOMPARE(request.header(QStringLiteral("Cookie")), m_credential->cookie());
        // The order of the headers on the wire counts as well: Accept, then X-Ticket-Payload, then
        // Cookie. The count rules out a second Cookie header beside the credential's.
        const QStringList names = request.headerNames();
        QVERIFY(names.indexOf(QStringLiteral("Accept")) < names.indexOf(QStringLiteral("X-Ticket-Payload")));
        QVERIFY(names.indexOf(QStringLiteral("X-Ticket-Payload")) < names.indexOf(QStringLiteral("Cookie")));
        QCOMPARE(names.count(QStringLiteral("Cookie")), 1);
    }

    void pathJoinsUnderTheApiURL_data()
    {
        // Plain URL resolution would replace the last segment of a base without a trailing slash,
        // giving /api/tickets/7 for the first row. Both spellings of the base have to lead to the
        // same path, and an empty one still needs its leading slash.
        QTest::addColumn<QString>("apiPath");
        QTest::addColumn<QString>("requested");
        QTest::newRow("without trailing slash")
            << QStringLiteral("/api/v1") << QStringLiteral("/api/v1/tickets/7");
        QTest::newRow("with trailing slash")
            << QStringLiteral("/api/v1/") << QStringLiteral("/api/v1/tickets/7");
        QTest::newRow("no path") << QString() << QStringLiteral("/tickets/7");
    }

    void pathJoinsUnderTheApiURL()
    {
        QFETCH(QString, apiPath);
        QFETCH(QString, requested);
        // Only the path is replaced; scheme, host and port stay the service's, so the request
        // below still reaches it.
        QUrl url = m_service.apiURL();
        url.setPath(apiPath);
        QCOMPARE(client(10, url).url(QStringLiteral("tickets/7"), {}).path(), requested);
        // And as the service received it.
        try {
            // Only a KanbanError is swallowed. A transport failure leaves the test here, since the
            // request might then never have been logged.
            Await::result(client(10, url).ticket(7));
        } catch (const KanbanError &) {
            // the fixture has no ticket 7; only the request matters here
        }
        const auto requests = m_service.log();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, requested);
        QCOMPARE(requests.first().rawPath, requested);
    }

    void decodesTheAnswers()
    {
        // One client serves all these calls, as its methods leave it unchanged.
        const OrvoClient c = client();
        const BoardResponse board = Await::result(c.board({}));
        QCOMPARE(board.customData.selectedBacklog.id, 53);
        QCOMPARE(board.customData.selectedBacklog.ticketStatuses.size(), 5);
        // boardPagination is optional; QVERIFY leaves the test when it is missing, before the
        // lines below dereference it.
        QVERIFY(board.meta.boardPagination);
        QCOMPARE(board.meta.boardPagination->value(QStringLiteral("in_progress")).totalCount, 8);
        QVERIFY(board.meta.boardPagination->value(QStringLiteral("backlog")).hasMore());

        // A column answer carries one pagination in meta.pagination, whereas the board has one for
        // each status.
        const BoardResponse column = Await::result(c.column(QStringLiteral("backlog"), 2, {}));
        QCOMPARE(column.meta.pagination.currentPage, 2);
        QVERIFY(std::all_of(column.data.cbegin(), column.data.cend(),
            [](const Ticket &t) { return t.status == u"backlog"; }));

        // Comment cursors lead to the end of the thread.
        const Ticket ticket = Await::result(c.ticket(1025));
        QVERIFY(ticket.commentsPagination && ticket.commentsPagination->nextCursor);
        // The ticket already brings the first comments, so counting starts there. Each page then
        // names the next cursor, and the last one names none, which ends the loop. All parts
        // together must give 25, so a page skipped or read twice would show.
        qsizetype seen = ticket.comments->size();
        std::optional<QString> cursor = ticket.commentsPagination->nextCursor;
        while (cursor) {
            const CommentPage page = Await::result(c.comments(1025, *cursor));
            seen += page.data.size();
            cursor = page.meta.pagination.nextCursor;
        }
        QCOMPARE(seen, 25);

        // The bookmarked backlog 61 has to stay at the head of the page, so decoding must keep the
        // order of the answer.
        const BacklogsResponse backlogs = Await::result(c.backlogs(1, { 61 }));
        QCOMPARE(backlogs.data.first().id, 61);
        QCOMPARE(backlogs.data.size(), 12);
    }

    void statusesMapToErrors_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("requests"); // 0: not counted
        // Expected texts are built by the same KanbanError functions the client's errors come
        // from, so a changed wording does not break the rows. 401 and 403 share one message; the
        // other statuses keep their number.
        const QString expired
            = QStringLiteral("KanbanError: ") + KanbanError::expiredSession().errorDescription();
        QTest::newRow("401") << QJsonObject { { "status", 401 } } << expired << 1;
        QTest::newRow("403") << QJsonObject { { "status", 403 } } << expired << 1;
        QTest::newRow("404") << QJsonObject { { "status", 404 } }
                             << QStringLiteral("KanbanError: ") + KanbanError::http(404).errorDescription()
                             << 1;
        // Qt files 407 under its transport errors; it is an answer all the same.
        QTest::newRow("407") << QJsonObject { { "status", 407 } }
                             << QStringLiteral("KanbanError: ") + KanbanError::http(407).errorDescription()
                             << 1;
        QTest::newRow("500") << QJsonObject { { "status", 500 } }
                             << QStringLiteral("KanbanError: ") + KanbanError::http(500).errorDescription()
                             << 1;
        // 204 counts as success, so the empty body goes on to the decoder and fails there.
        QTest::newRow("204 without a body")
            << QJsonObject { { "status", 204 }, { "body", "empty" } } << QStringLiteral("DecodingError") << 1;
        // The redirect itself is the answer: the error names 302, and the count of 1 shows that
        // the target was not requested.
        QTest::newRow("302 is not followed")
            << QJsonObject { { "redirect", "/api/v1/tickets/1001" } }
            << QStringLiteral("KanbanError: ") + KanbanError::http(302).errorDescription() << 1;
        QTest::newRow("malformed body")
            << QJsonObject { { "body", "malformed" } } << QStringLiteral("DecodingError") << 1;
        QTest::newRow("HTML instead of JSON")
            << QJsonObject { { "body", "<html></html>" }, { "content_type", "text/html" } }
            << QStringLiteral("DecodingError") << 1;
        // 80 kB on the wire that inflate past the answer bound: the bound's
        // message, not a decoding failure of what was inflated so far.
        QTest::newRow("gzip bomb") << QJsonObject { { "body", "gzip-bomb" } }
                                   << QStringLiteral("KanbanError: ")
                + KanbanError::invalidResponse().errorDescription()
                                   << 1;
        // Part of the body did arrive, but the broken connection is reported first; the fragment
        // is not handed on as a decoding failure.
        QTest::newRow("truncated body")
            << QJsonObject { { "body", "truncated" } }
            << QStringLiteral("TransportError: %1").arg(int(QNetworkReply::RemoteHostClosedError)) << 1;
        QTest::newRow("dropped before the answer")
            << QJsonObject { { "drop", "before-headers" } }
            << QStringLiteral("TransportError: %1").arg(int(QNetworkReply::RemoteHostClosedError)) << 0;
        QTest::newRow("dropped mid-body")
            << QJsonObject { { "drop", "mid-body" } }
            << QStringLiteral("TransportError: %1").arg(int(QNetworkReply::RemoteHostClosedError)) << 1;
    }

    void statusesMapToErrors()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, failure);
        QFETCH(int, requests);
        // Added here for every row, as all of them call board(), which requests this path. A fault
        // on another path would leave the answer untouched.
        fault.insert(QStringLiteral("path"), QStringLiteral("/api/v1/tickets"));
        m_service.addFault(fault);
        const OrvoClient c = client();
        QCOMPARE(failureOf([&] { Await::result(c.board({})); }), failure);
        // Nothing is retried and no redirect is followed. (Qt's HTTP layer itself
        // sends a GET again when a connection closes before any answer byte.)
        if (requests)
            QCOMPARE(m_service.log().size(), requests);
    }

    // A few megabytes on the wire that inflate to gigabytes: the bound counts
    // what is inflated as it arrives and stops the transfer there, so the
    // process never holds much more than the bound itself.
    void answerBoundHoldsMemory_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // Widened before the shift: 2 << 30 is 2147483648, one more than a 32-bit int can hold.
        const qint64 twoGiB = qint64(2) << 30;
        QTest::newRow("gzip, 2 GiB inflated")
            << QJsonObject { { "body", "gzip-bomb" }, { "padding", twoGiB } };
        QTest::newRow("deflate, 2 GiB inflated")
            << QJsonObject { { "body", "deflate-bomb" }, { "padding", twoGiB } };
        // This body has no end, so only the bound can finish the transfer with the expected
        // message.
        QTest::newRow("not compressed, without end") << QJsonObject { { "body", "endless" } };
    }

    void answerBoundHoldsMemory()
    {
        QFETCH(QJsonObject, fault);
        fault.insert(QStringLiteral("path"), QStringLiteral("/api/v1/tickets"));
        m_service.addFault(fault);
        const FetchReport report = runFetchWorker(
            { QStringLiteral("board"), m_service.apiURL().toString(), m_service.sessionText() });
        // Checked first, because the outcome and the peak mean something only if the worker itself
        // ran properly.
        QVERIFY2(report.failure.isEmpty(), qPrintable(report.failure));
        // The worker reports the outcome in the same form as failureOf.
        QCOMPARE(report.outcome,
            QStringLiteral("KanbanError: ") + KanbanError::invalidResponse().errorDescription());
        QVERIFY2(report.peakKiB < maximumFetchPeakKiB,
            qPrintable(QStringLiteral("peak %1 KiB").arg(report.peakKiB)));
        QCOMPARE(m_service.log().size(), 1);
    }

    void wrongSessionIsRefused()
    {
        // The expiry lies far ahead, so the credential is not turned down for its age as in the
        // next test; it is the foreign token that leads to the refusal.
        const auto other = SessionCredential::parse(QStringLiteral(
            "{\"access-token\":\"stolen\",\"client\":\"c\",\"uid\":\"u\",\"expiry\":\"4102444800\"}"));
        const OrvoClient c(OrvoConfiguration::make(m_service.apiURL(), 53, 10, 10), other);
        QCOMPARE(failureOf([&] { Await::result(c.ticket(1001)); }),
            QStringLiteral("KanbanError: ") + KanbanError::expiredSession().errorDescription());
    }

    void expiredCredentialSendsNothing()
    {
        // An expiry of 1000 seconds after the epoch is long past. The client notices that by
        // itself: the error is the one a 401 gives, yet the log stays empty.
        const auto expired
            = SessionCredential::parse(QStringLiteral("{\"access-token\":\"demo-access-token\",\"client\":"
                                                      "\"demo-client\",\"uid\":\"u\",\"expiry\":\"1000\"}"));
        const OrvoClient c(OrvoConfiguration::make(m_service.apiURL(), 53, 10, 10), expired);
        QCOMPARE(failureOf([&] { Await::result(c.board({})); }),
            QStringLiteral("KanbanError: ") + KanbanError::expiredSession().errorDescription());
        QCOMPARE(m_service.log().size(), 0);
    }

    void timeoutPassesQtsError()
    {
        // The answer is held back for 5 against a timeout of 0.3, so the timeout comes first by a
        // wide margin.
        m_service.addFault({ { "path", "/api/v1/tickets/1001" }, { "delay", 5 } });
        const OrvoClient c = client(0.3);
        try {
            Await::result(c.ticket(1001));
            QFAIL("a stalled answer did not time out");
        } catch (const TransportError &error) {
            QCOMPARE(error.error(), QNetworkReply::TimeoutError);
            // Timeout and cancellation both abort a running request, but callers must be able to
            // tell them apart.
            QVERIFY(!error.isCancellation());
            QVERIFY(!error.errorDescription().isEmpty());
        }
    }

    void cancellingAbortsTheRequest()
    {
        m_service.addFault({ { "path", "/api/v1/tickets/1001" }, { "delay", 5 } });
        CancellationSource source;
        // The timer fires while Await::result waits for the delayed answer, so the cancel meets a
        // request under way. The source is captured by reference and outlives the wait.
        QTimer::singleShot(100, [&source] { source.cancel(); });
        try {
            Await::result(client().ticket(1001, source.token()));
            QFAIL("a cancelled request delivered an answer");
        } catch (const TransportError &error) {
            QVERIFY(error.isCancellation());
        }
        // A token cancelled before the request sends nothing.
        m_service.clearLog();
        // The source stays cancelled, so its next token is cancelled from the start. The log was
        // emptied just before because the first request may be in it.
        QVERIFY_THROWS_EXCEPTION(TransportError, Await::result(client().ticket(1001, source.token())));
        QCOMPARE(m_service.log().size(), 0);
    }

    void selectingBacklogSharesTheSession()
    {
        // The new client differs in its backlog only. Comparing the networkAccess() results shows
        // that both use the same network object and not a second one.
        const OrvoClient c = client();
        const OrvoClient other = c.selectingBacklog(61);
        QCOMPARE(other.configuration().backlogID(), 61);
        QCOMPARE(other.configuration().apiURL(), c.configuration().apiURL());
        QCOMPARE(other.networkAccess(), c.networkAccess());
        QCOMPARE(Await::result(other.board({})).customData.selectedBacklog.id, 61);
        // The id 0 is refused by selectingBacklog() itself, before there is a client to send
        // anything.
        QCOMPARE(failureOf([&] { (void)c.selectingBacklog(0); }),
            QStringLiteral("KanbanError: ") + KanbanError::invalidConfiguration().errorDescription());
    }
};

QTEST_GUILESS_MAIN(TestOrvoClient)
#include "tst_orvoclient.moc"
