/*
 * Runs the client, its models and its on-disk caches against a fake service that misbehaves on
 * demand, one data row per pairing of endpoint and fault. A table of faults gives the expected
 * outcome for API calls, pictures and the release feed, and addRows turns it into rows. The fault
 * tests first load good state and snapshot it, then put the fault in force, call the client
 * directly to learn the outcome, and repeat the request through the model, which must show the
 * same message and keep its state. The service and cache folder are shared by the rows, so init
 * has to reset them before each one.
 */
#include "Await.h"
#include "BoardTest.h"
#include "Client/KanbanError.h"
#include "Client/OrvoClient.h"
#include "Client/TransportError.h"
#include "FakeOrvo.h"
#include "IsolatedHome.h"
#include "Models/AppUpdateModel.h"
#include "Models/AttachmentImageModel.h"
#include "Models/AttachmentImageStore.h"
#include "Models/BacklogDirectory.h"
#include "Models/BoardContent.h"
#include "Models/BoardModel.h"
#include "Models/BoardSource.h"
#include "Models/TicketDetailModel.h"
#include "Release/AppRelease.h"
#include "Release/AppUpdateClient.h"
#include "Release/AppUpdateError.h"
#include "Storage/AppFolders.h"
#include "Storage/PreferencesStore.h"
#include "Wire/DecodingError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// Every endpoint the client reads, each answering in every way a service or
// the network between can go wrong: the user gets the fixed sentence for it
// (or the transport's or JSON reader's own words), what was on screen stays,
// and nothing is written to the ticket or image caches.

enum class Endpoint { Backlogs, Board, Column, Ticket, Comments, Attachment, ReleaseFeed };
// Lets an Endpoint travel through the QVariant-based columns of addRows and QFETCH. The macro
// specialises a template in the global namespace, so it has to stand outside the anonymous one,
// and so does the enum it names.
Q_DECLARE_METATYPE(Endpoint)

namespace {

// The sentences the user reads.
QString httpStatus(int code)
{
    // The part before the colon is what outcomeOf puts in front of the error's sentence, so a row
    // also fails when the right words come from the wrong exception class.
    return QStringLiteral("KanbanError: Orvo returned HTTP %1. Please try again.").arg(code);
}
const QString expired = QStringLiteral(
    "KanbanError: Your Orvo session has expired. Open Connection and paste a new auth_cookie.");
const QString unexpected = QStringLiteral("KanbanError: Orvo returned an unexpected response.");
QString feedStatus(int code)
{
    return QStringLiteral("AppUpdateError: The update server returned HTTP %1. Please try again.").arg(code);
}
const QString invalidRelease
    = QStringLiteral("AppUpdateError: The update server returned invalid release information.");
QString transport(QNetworkReply::NetworkError error)
{
    // Only the error code is pinned, spelt as its enum key: a time-out reads "TransportError:
    // TimeoutError". The wording is left to Outcome::message.
    return QStringLiteral("TransportError: ")
        + QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error));
}
const QString decoding = QStringLiteral("DecodingError");
// The reader names the field whose value has the wrong type.
const QString decodingAtAField = QStringLiteral("DecodingError at a field");
// The kind of a call that returned without throwing. The tests also branch on it, since an
// accepted answer may change what is shown.
const QString accepted = QStringLiteral("none");

// How a call ended, as one comparable text, and the message a model shows for it.
struct Outcome {
    QString kind;
    // Empty when the call succeeded, so comparing it with a model's error works for accepted rows
    // too.
    QString message;
};

// Runs the call and turns its exception into a value that can be compared. Handlers are tried in
// order, so the catch for std::exception must stay last or it could swallow the specific ones. Its
// text matches no row of the table, so an unforeseen exception fails the test with its message in
// the output.
Outcome outcomeOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const KanbanError &error) {
        return { QStringLiteral("KanbanError: ") + error.errorDescription(), error.errorDescription() };
    } catch (const AppUpdateError &error) {
        return { QStringLiteral("AppUpdateError: ") + error.errorDescription(), error.errorDescription() };
    } catch (const TransportError &error) {
        return { transport(error.error()), error.errorDescription() };
    } catch (const DecodingError &error) {
        // An empty key path means the document as a whole could not be read, as with a malformed
        // body; a filled one means a field had the wrong type. The path itself is not compared.
        return { error.keyPath().isEmpty() ? decoding : decodingAtAField, error.errorDescription() };
    } catch (const std::exception &error) {
        return { QStringLiteral("unexpected kind of failure: ") + messageOf(error), messageOf(error) };
    }
    return { accepted, QString() };
}

// One fault with its expected outcome for three families of endpoint; addRows picks one of the
// three texts. A null text leaves the row out for that family, which is different from expecting
// success.
struct FaultCase {
    const char *name;
    QJsonObject rule; // its path is the endpoint's
    // The request time-out given to the client for this row. It has to be shorter than the delay
    // in the time-out row and generous everywhere else.
    double timeout;
    // What the call at the client's edge ends with, per kind of endpoint.
    QString api;
    QString image; // through the image store, which also checks that the bytes are a picture
    QString feed;
};

constexpr double patient = 30;
// Far beyond any bound, so only the header can tell.
constexpr qint64 huge = qint64(1) << 40;
const QString signInPage = QStringLiteral(
    "<!doctype html><html><head><title>Sign in</title></head><body><form>Sign in</form></body></html>");

// Lists the faults in the member order of FaultCase: name, rule, time-out, then the outcomes for
// API, picture and feed. The row "401", for instance, expects the expired-session sentence from
// the board, but a plain HTTP 401 from a picture and from the feed.
QList<FaultCase> faultCases()
{
    // Shared by three rows: no answer, a connection dropped mid-body and a truncated body all look
    // to the client like a peer that closed too early.
    const QString closed = transport(QNetworkReply::RemoteHostClosedError);
    // The bomb bodies serve twice. With a padding of 0 they are expected to be read like a plain
    // answer; without that entry they must overrun the bound.
    return {
        { "500", { { "status", 500 } }, patient, httpStatus(500), httpStatus(500), feedStatus(500) },
        { "404", { { "status", 404 } }, patient, httpStatus(404), httpStatus(404), feedStatus(404) },
        // Only the API takes 401 and 403 for an expired session; an image host may refuse anything.
        { "401", { { "status", 401 } }, patient, expired, httpStatus(401), feedStatus(401) },
        { "403", { { "status", 403 } }, patient, expired, httpStatus(403), feedStatus(403) },
        // The API follows none, images five, the feed as many as Qt does.
        { "redirect to itself", { { "redirect", "@path" } }, patient, httpStatus(302), unexpected,
            transport(QNetworkReply::TooManyRedirectsError) },
        // Short, yet long enough for the answers that set the row up on a loaded machine.
        { "delay past the time-out", { { "delay", 30 } }, 2.0, transport(QNetworkReply::TimeoutError),
            transport(QNetworkReply::TimeoutError), transport(QNetworkReply::TimeoutError) },
        { "no answer at all", { { "drop", "before-headers" } }, patient, closed, closed, closed },
        { "connection dropped mid-body", { { "drop", "mid-body" } }, patient, closed, closed, closed },
        { "truncated body", { { "body", "truncated" } }, patient, closed, closed, closed },
        { "malformed body", { { "body", "malformed" } }, patient, decoding, unexpected, decoding },
        // Pictures have no JSON types; that row is left out for them.
        { "wrong JSON types", { { "body", "wrong-types" } }, patient, decodingAtAField, QString(),
            decodingAtAField },
        { "empty body", { { "body", "empty" } }, patient, decoding, unexpected, decoding },
        // JSON answers are read whatever they are labelled; a picture must say it is one.
        { "wrong MIME type", { { "content_type", "text/html" } }, patient, accepted, unexpected, accepted },
        { "no MIME type", { { "content_type", "" } }, patient, accepted, unexpected, accepted },
        { "sign-in page instead", { { "body", signInPage }, { "content_type", "text/html" } }, patient,
            decoding, unexpected, decoding },
        { "body without end", { { "body", "endless" } }, patient, unexpected, unexpected, invalidRelease },
        { "announced length past the bound", { { "announce", huge } }, patient, unexpected, unexpected,
            invalidRelease },
        // A compressed answer is read inflated, and the bound counts what it inflates to.
        // (Compressed pictures that are read: tst_attachments.)
        { "gzip-encoded answer", { { "body", "gzip-bomb" }, { "padding", 0 } }, patient, accepted, QString(),
            accepted },
        { "deflate-encoded answer", { { "body", "deflate-bomb" }, { "padding", 0 } }, patient, accepted,
            QString(), accepted },
        { "gzip bomb", { { "body", "gzip-bomb" } }, patient, unexpected, unexpected, invalidRelease },
        { "deflate bomb", { { "body", "deflate-bomb" } }, patient, unexpected, unexpected, invalidRelease },
        { "compressed stream cut short", { { "body", "gzip-cut" } }, patient, unexpected, unexpected,
            invalidRelease },
    };
}

// Supplies the first half of a row name, as in "column page: 404".
const char *endpointName(Endpoint endpoint)
{
    switch (endpoint) {
    case Endpoint::Backlogs:
        return "backlogs";
    case Endpoint::Board:
        return "board";
    case Endpoint::Column:
        return "column page";
    case Endpoint::Ticket:
        return "ticket";
    case Endpoint::Comments:
        return "comments page";
    case Endpoint::Attachment:
        return "attachment";
    case Endpoint::ReleaseFeed:
        return "release feed";
    }
    // Reached only for a value outside the enum. As the switch has no default, a compiler can warn
    // when a new enumerator is not handled.
    return "";
}

// The path a fault rule is matched on. Board and column share one, told apart by their query
// alone, so a rule for either affects both. The ticket number must agree with the 1025 the tests
// open.
QString pathOf(Endpoint endpoint)
{
    switch (endpoint) {
    case Endpoint::Backlogs:
        return QStringLiteral("/api/v1/backlogs");
    case Endpoint::Board:
    case Endpoint::Column:
        return QStringLiteral("/api/v1/tickets");
    case Endpoint::Ticket:
        return QStringLiteral("/api/v1/tickets/1025");
    case Endpoint::Comments:
        return QStringLiteral("/api/v1/ticket_comments");
    case Endpoint::Attachment:
        return QStringLiteral("/files/crash-report.png");
    case Endpoint::ReleaseFeed:
        return QStringLiteral("/feed/release.json");
    }
    return {};
}

// Adds the columns and then one row for each endpoint and fault that has an expected outcome.
// Tests that serve a single endpoint simply do not fetch the endpoint column.
void addRows(std::initializer_list<Endpoint> endpoints)
{
    QTest::addColumn<Endpoint>("endpoint");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<double>("timeout");
    QTest::addColumn<QString>("failure");
    for (const Endpoint endpoint : endpoints) {
        for (const FaultCase &c : faultCases()) {
            const QString failure = endpoint == Endpoint::Attachment ? c.image
                : endpoint == Endpoint::ReleaseFeed                  ? c.feed
                                                                     : c.api;
            // Tests for null rather than empty, since null is the mark for a row that does not
            // apply: "wrong JSON types" has QString() for pictures, so no attachment row is made.
            if (failure.isNull())
                continue;
            // A copy, because the table entry is const and the path differs per endpoint. "@path"
            // is a placeholder in the table: for the backlogs the redirect becomes
            // "/api/v1/backlogs", which makes the answer point at itself.
            QJsonObject fault = c.rule;
            fault.insert(QStringLiteral("path"), pathOf(endpoint));
            if (fault.value(QStringLiteral("redirect")) == QStringLiteral("@path"))
                fault.insert(QStringLiteral("redirect"), pathOf(endpoint));
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(endpointName(endpoint), c.name)))
                << endpoint << fault << c.timeout << failure;
        }
    }
}

// A file that is missing or cannot be opened gives the same empty array as an empty file, so a
// comparison does not tell these apart.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file of a folder with its bytes, for comparing the folder before and after.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    // Keyed by name, so the result does not depend on the order of the listing. Hidden files count
    // too; subfolders are not entered, and a missing folder gives an empty map.
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        files.insert(name, contentsOf(dir.filePath(name)));
    return files;
}

// A well-formed release for the architecture of this build, newer than the "1.0.0" the tests claim
// to run. updateCheckFails reads the version "2.0.0" back, so the two must change together.
QByteArray feedRecord()
{
    const QJsonObject record { { "version", "2.0.0" }, { "download_url", "/downloads/OrvoKanban-2.0.0.zip" },
        { "minimum_macos", "12.4" }, { "architecture", AppRelease::buildArchitecture() },
        { "sha256", QString(64, u'e') }, { "size_bytes", 4194304 } };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// The little a detail model is opened with; the rest of the ticket comes from the service or the
// saved copy.
Ticket summary(qint64 id)
{
    Ticket t;
    t.id = id;
    t.backlogId = 53;
    return t;
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

    IsolatedHome m_home;
    // Added faults stay in force until clearFaults, across calls and rows.
    FakeOrvo m_service;
    // Made in initTestCase, because its path lies in the isolated home. Models get the raw
    // pointer, so it has to outlive them; they are locals of the tests.
    std::unique_ptr<PreferencesStore> m_preferences;

    [[nodiscard]] static QString ticketCache()
    {
        return AppFolders::applicationSupport() + "/tickets.sqlite3";
    }
    [[nodiscard]] static QString imageCache() { return AppFolders::applicationSupport() + "/images"; }

    // A board model signed in to the service, its requests timing out after `timeout`.
    std::unique_ptr<BoardModel> signedIn(double timeout)
    {
        ConnectionSettings s = BoardTest::serviceSettings(m_service);
        // The one setting that differs between rows. The client taken from the model is used for
        // the direct call too, so both meet the fault under the same time-out.
        s.timeout = timeout;
        auto model = std::make_unique<BoardModel>(
            std::nullopt, false, s, [](const ConnectionSettings &) {}, m_preferences.get());
        // This is the model's own sign-in with a session text, not a signal connection. The tests
        // dereference the model's client right afterwards, so it must exist once this returns.
        model->connect(m_service.sessionText());
        return model;
    }

    // The settings AppUpdateModel::live is built from. Feed address, time-out and version match
    // those updateCheckFails gives the bare client, so both checks should end alike.
    [[nodiscard]] QVariantMap feedInformation(double timeout) const
    {
        return { { "KanbanReleaseURL", m_service.releaseFeedURL().toString() },
            { "KanbanUpdateTimeout", timeout }, { "CFBundleShortVersionString", "1.0.0" } };
    }

    // What the caches hold, compared after every fault.
    struct CacheState {
        // The raw bytes of the database file, so a write that changes the file shows up even if
        // the ticket still reads the same.
        QByteArray tickets;
        QMap<QString, QByteArray> images;
        bool operator==(const CacheState &) const = default;
    };
    [[nodiscard]] static CacheState caches() { return { contentsOf(ticketCache()), filesIn(imageCache()) }; }

    // Puts the fault in force and runs the call under it; its message is what
    // a model must show.
    Outcome underFault(const QJsonObject &fault, const std::function<void()> &call)
    {
        // The fault is not lifted when this returns. Callers rely on that: they next send the same
        // request through a model and expect it to fail in the same way.
        m_service.addFault(fault);
        return outcomeOf(call);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_service.start());
        // Needs the home checked above, as the file lives inside it.
        m_preferences = std::make_unique<PreferencesStore>(m_home.filePath("config/preferences.json"));
    }

    // Qt Test runs this before every data row, not just once per test function.
    void init()
    {
        // A failed check returns from the test at once, before its recovery part has cleared the
        // fault, so leftovers of the previous row must go first. The sign-in and load below would
        // meet them otherwise.
        m_service.clearFaults();
        m_service.clearLog();
        m_service.setReleaseFeed(200, feedRecord());
        // Every row starts with a saved copy of the ticket and no images on disk.
        QDir(imageCache()).removeRecursively();
        // Removed and then written anew by the load below, so changes made by an earlier row
        // cannot reach this one.
        QFile::remove(ticketCache());
        auto model = signedIn(patient);
        auto detail = model->makeDetailModel(summary(1025));
        Await::result(detail->load());
        QVERIFY(detail->hasTicket());
        // Without a saved copy the later cache comparisons would compare nothing with nothing, and
        // openedTicketStays would have no offline ticket to show.
        QVERIFY(QFile::exists(ticketCache()));
    }

    void boardStaysUnderTheError_data() { addRows({ Endpoint::Board, Endpoint::Column }); }

    // One body for two requests: a full refresh, and the second page of the "backlog" column. The
    // first load gives 42 tickets and that page adds two, hence 44 wherever a column page got
    // through.
    void boardStaysUnderTheError()
    {
        QFETCH(Endpoint, endpoint);
        QFETCH(QJsonObject, fault);
        QFETCH(double, timeout);
        QFETCH(QString, failure);
        auto model = signedIn(timeout);
        Await::result(model->refresh(false));
        QCOMPARE(model->source().error(), QString());
        QCOMPARE(model->content().tickets().size(), 42);
        const std::optional<Backlog> backlog = model->content().backlog();
        const QList<Ticket> tickets = model->content().tickets();
        const QMap<QString, Pagination> pages = model->content().pages();
        const QDateTime lastUpdated = model->source().lastUpdated();
        const CacheState before = caches();
        // A copy of the model's client, used to learn the expected message without touching the
        // model's state.
        const OrvoClient client = *model->source().client();

        const bool column = endpoint == Endpoint::Column;
        const Outcome outcome = underFault(fault, [&] {
            if (column)
                (void)Await::result(client.column("backlog", 2, model->content().filters()));
            else
                (void)Await::result(client.board(model->content().filters()));
        });
        QCOMPARE(outcome.kind, failure);
        if (column)
            Await::result(model->loadMore("backlog"));
        else
            Await::result(model->refresh(false));

        // For accepted rows the message is empty, so the same line checks that no error is shown.
        QCOMPARE(model->source().error(), outcome.message);
        QVERIFY(!model->source().loading());
        QVERIFY(model->content().loadingColumns().isEmpty());
        // Holds for accepted rows as well: loading a board or a column writes to neither cache.
        QCOMPARE(caches(), before);
        if (failure == accepted) {
            QCOMPARE(model->content().tickets().size(), column ? 44 : 42);
            return;
        }
        QCOMPARE(model->content().backlog(), backlog);
        QCOMPARE(model->content().tickets(), tickets);
        QCOMPARE(model->content().pages(), pages);
        QCOMPARE(model->source().lastUpdated(), lastUpdated);
        // Only a refresh decides that the session must be entered again.
        QCOMPARE(model->source().needsConnection(), !column && failure == expired);

        // The same model must recover without signing in again. For a column, reaching 44 also
        // shows that the failed attempt did not use up or lose the position of the next page.
        m_service.clearFaults();
        if (column) {
            Await::result(model->loadMore("backlog"));
            QCOMPARE(model->content().tickets().size(), 44);
        } else {
            Await::result(model->refresh(false));
            QCOMPARE(model->source().error(), QString());
        }
    }

    // An automatic refresh fetches an expanded column again after the board:
    // the board's answer alone must not replace what is shown when the column
    // page then fails.
    void automaticRefreshFailsAsAWhole_data() { addRows({ Endpoint::Column }); }

    // Expands a column first, so that the automatic refresh has to make two requests, and lets
    // only the second one fail. Tickets, pages and the time of the last update must then all be
    // the old ones.
    void automaticRefreshFailsAsAWhole()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(double, timeout);
        QFETCH(QString, failure);
        auto model = signedIn(timeout);
        Await::result(model->refresh(false));
        Await::result(model->loadMore("backlog"));
        QCOMPARE(model->content().tickets().size(), 44);
        const QList<Ticket> tickets = model->content().tickets();
        const QMap<QString, Pagination> pages = model->content().pages();
        const QDateTime lastUpdated = model->source().lastUpdated();
        const OrvoClient client = *model->source().client();
        const Outcome outcome = underFault(
            fault, [&] { (void)Await::result(client.column("backlog", 2, model->content().filters())); });
        // Checked on the column request alone, before the rules are rearranged for the refresh.
        QCOMPARE(outcome.kind, failure);

        m_service.clearFaults();
        // Board and column page share a path, so the fault alone would already hit the board. This
        // rule carries no misbehaviour and is spent after one request; it must be added before the
        // fault to take the first one.
        m_service.addFault({ { "path", pathOf(Endpoint::Column) }, { "times", 1 } }); // the board passes
        m_service.addFault(fault);
        // The log is read by position below, so it may hold only the requests of this refresh.
        m_service.clearLog();
        Await::result(model->refresh(true));

        const QList<FakeOrvo::Request> requests = m_service.log(pathOf(Endpoint::Column));
        // With fewer than two requests the fault would never have met the column page and the test
        // would prove nothing.
        QVERIFY(requests.size() >= 2);
        QVERIFY(requests.at(1).query.contains(std::pair<QString, QString>("q[status_eq]", "backlog")));
        QCOMPARE(model->source().error(), outcome.message);
        QVERIFY(!model->source().loading());
        // True either way: a failed refresh keeps the 44 tickets, an accepted one fetches the
        // board's 42 and the column's further two again.
        QCOMPARE(model->content().tickets().size(), 44);
        if (failure == accepted)
            return;
        QCOMPARE(model->content().tickets(), tickets);
        QCOMPARE(model->content().pages(), pages);
        QCOMPARE(model->source().lastUpdated(), lastUpdated);
    }

    void backlogListStays_data() { addRows({ Endpoint::Backlogs }); }

    // Loads the list, fails a reload and then succeeds with another. After a failure the old items
    // must still be there, with the error beside them.
    void backlogListStays()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(double, timeout);
        QFETCH(QString, failure);
        auto model = signedIn(timeout);
        // A reference into the model, valid only while the model lives.
        BacklogDirectory &directory = *model->source().backlogDirectory();
        Await::result(model->loadBacklogs());
        QCOMPARE(directory.error(), QString());
        // An empty list would pass the comparison below without showing that anything was kept.
        QVERIFY(directory.count() > 0);
        const QList<BacklogSummary> items = directory.items();
        const CacheState before = caches();
        const OrvoClient client = *model->source().client();

        const Outcome outcome
            = underFault(fault, [&] { (void)Await::result(client.backlogs(1, directory.bookmarkedIDs())); });
        QCOMPARE(outcome.kind, failure);
        Await::result(model->loadBacklogs());

        QCOMPARE(directory.error(), outcome.message);
        QVERIFY(!directory.loading());
        QCOMPARE(directory.items(), items);
        // The directory keeps its failure to itself.
        QCOMPARE(model->source().error(), QString());
        // Applies even to 401 and 403: the directory then shows the expired-session sentence, but
        // the board is not told to ask for a new session.
        QVERIFY(!model->source().needsConnection());
        QCOMPARE(caches(), before);

        m_service.clearFaults();
        Await::result(model->loadBacklogs());
        QCOMPARE(directory.error(), QString());
    }

    void openedTicketStays_data() { addRows({ Endpoint::Ticket, Endpoint::Comments }); }

    // Covers two cases. A failing ticket request falls back on the copy init saved; a failing
    // comments page leaves the opened ticket and its first comments as they were.
    void openedTicketStays()
    {
        QFETCH(Endpoint, endpoint);
        QFETCH(QJsonObject, fault);
        QFETCH(double, timeout);
        QFETCH(QString, failure);
        auto model = signedIn(timeout);
        const OrvoClient client = *model->source().client();

        if (endpoint == Endpoint::Ticket) {
            // Opened while the service misbehaves: the saved copy shows, marked offline.
            const CacheState before = caches();
            const Outcome outcome = underFault(fault, [&] { (void)Await::result(client.ticket(1025)); });
            QCOMPARE(outcome.kind, failure);
            auto detail = model->makeDetailModel(summary(1025));
            Await::result(detail->load());
            QVERIFY(detail->hasTicket());
            const Ticket shown = *detail->ticket();
            QCOMPARE(detail->error(), outcome.message);
            // The saved copy stands in only when the request failed; in an accepted row the ticket
            // comes from the service.
            QCOMPARE(detail->showingCached(), failure != accepted);
            QVERIFY(!detail->checking());
            QCOMPARE(detail->cacheMessage(), QString());
            // Retry meets the same fault and changes nothing.
            Await::result(detail->refresh());
            QCOMPARE(*detail->ticket(), shown);
            QCOMPARE(detail->error(), outcome.message);
            QCOMPARE(detail->showingCached(), failure != accepted);
            // Also checked for accepted rows, where the service sends the ticket that is already
            // saved: loading it again must leave the file's bytes alone.
            QCOMPARE(caches(), before);

            m_service.clearFaults();
            Await::result(detail->refresh());
            QCOMPARE(detail->error(), QString());
            QVERIFY(!detail->showingCached());
            return;
        }

        auto detail = model->makeDetailModel(summary(1025));
        Await::result(detail->load());
        QVERIFY(detail->ticket()->commentsPagination);
        // Kept so that the direct call asks for the very page the model will ask for next.
        const std::optional<QString> cursor = detail->ticket()->commentsPagination->nextCursor;
        QVERIFY(cursor);
        const Ticket shown = *detail->ticket();
        // The first page holds 10 comments and the next brings 10 more, hence 20 after a page that
        // got through.
        QCOMPARE(shown.comments->size(), 10);
        const CacheState before = caches();

        const Outcome outcome
            = underFault(fault, [&] { (void)Await::result(client.comments(1025, *cursor)); });
        QCOMPARE(outcome.kind, failure);
        Await::result(detail->loadMoreComments());

        QCOMPARE(detail->commentsError(), outcome.message);
        // A comments failure has its own error text and must not mark the whole ticket as failed.
        QCOMPARE(detail->error(), QString());
        QVERIFY(!detail->loadingComments());
        // Leaves before the comparisons with the earlier state, since the ticket has grown by a
        // page.
        if (failure == accepted) {
            QCOMPARE(detail->ticket()->comments->size(), 20);
            return;
        }
        QCOMPARE(*detail->ticket(), shown);
        QCOMPARE(caches(), before);

        m_service.clearFaults();
        // Works only if the failed attempt kept the cursor of the next page.
        Await::result(detail->loadMoreComments());
        QCOMPARE(detail->commentsError(), QString());
        QCOMPARE(detail->ticket()->comments->size(), 20);
    }

    void imageFailsAlone_data() { addRows({ Endpoint::Attachment }); }

    // A picture that fails must affect neither the ticket nor the pictures already on disk. No
    // picture row expects success, so there is no accepted branch here.
    void imageFailsAlone()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(double, timeout);
        QFETCH(QString, failure);
        auto model = signedIn(timeout);
        auto detail = model->makeDetailModel(summary(1025));
        Await::result(detail->load());
        const QList<TicketAttachment> images = detail->ticket()->imageAttachments();
        QCOMPARE(images.size(), 1);
        const TicketAttachment image = images.first();
        // Guards the set-up: if the ticket's picture had another path, the fault would not be met.
        QCOMPARE(QUrl(*image.url).path(), pathOf(Endpoint::Attachment));

        // Another picture of the ticket is already on disk.
        const std::unique_ptr<AttachmentImageStore> store
            = AttachmentImageStore::forTicket(model->source().client(), detail->key());
        const TicketAttachment neighbour
            = TicketAttachment::inlineImage(QStringLiteral("/files/neighbour.png?w=8&h=8"), "neighbour", 1);
        // Fetching this one writes it to disk. The count of 1 below shows that the store does save
        // pictures, so an unchanged folder after the fault means something.
        QVERIFY(!Await::result(store->data(neighbour)).isEmpty());
        const CacheState before = caches();
        QCOMPARE(before.images.size(), 1);

        // Without a disk cache, so that this call cannot leave anything behind.
        AttachmentImageStore direct(
            AttachmentImageStore::fetching(model->source().client()), nullptr, "direct");
        // Only the kind is compared, because the viewer shows one fixed text whatever went wrong.
        QCOMPARE(underFault(fault, [&] { (void)Await::result(direct.data(image)); }).kind, failure);
        AttachmentImageModel viewer;
        Await::result(viewer.load(image, store.get()));

        QCOMPARE(viewer.error(), QString(AttachmentImageModel::failureText));
        QVERIFY(!viewer.hasImage());
        QVERIFY(!viewer.loading());
        QCOMPARE(caches(), before);
        QCOMPARE(detail->error(), QString());

        m_service.clearFaults();
        // Same viewer and same store, so neither may remember the failure.
        Await::result(viewer.load(image, store.get()));
        QCOMPARE(viewer.error(), QString());
        QVERIFY(viewer.hasImage());
    }

    void updateCheckFails_data() { addRows({ Endpoint::ReleaseFeed }); }

    // Checks the feed once through the bare client and once through the model, which must show the
    // same message. A failed check counts as not checked and offers no release.
    void updateCheckFails()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(double, timeout);
        QFETCH(QString, failure);
        const CacheState before = caches();
        const AppUpdateClient client = AppUpdateClient::make(m_service.releaseFeedURL(), timeout);
        const Outcome outcome = underFault(fault, [&] { (void)Await::result(client.check("1.0.0")); });
        QCOMPARE(outcome.kind, failure);
        // The unique_ptr takes ownership of the model that live returns.
        const std::unique_ptr<AppUpdateModel> model(AppUpdateModel::live(feedInformation(timeout)));
        Await::result(model->check());

        QCOMPARE(model->error(), outcome.message);
        QVERIFY(!model->checking());
        QCOMPARE(model->checked(), failure == accepted);
        QCOMPARE(model->hasLatest(), failure == accepted);
        QCOMPARE(caches(), before);

        m_service.clearFaults();
        Await::result(model->check());
        QCOMPARE(model->error(), QString());
        QCOMPARE(model->latestVersion(), "2.0.0");
    }

    // The bound holds for an answer of any size, not only for one without end:
    // one byte past it and the body is dropped unread.
    void answerBoundIsExact_data()
    {
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("failure");
        // The fault announces the length and sends the real body, which is far
        // shorter: within the bound the client waits for the rest in vain.
        QTest::newRow("at the bound")
            << OrvoClient::maximumAnswerBytes << transport(QNetworkReply::RemoteHostClosedError);
        // Together the rows fix the comparison. Were the bound itself refused, the first row would
        // end in the unexpected-response sentence; were one byte more let through, this row would
        // end in a closed connection.
        QTest::newRow("one byte past") << OrvoClient::maximumAnswerBytes + 1 << unexpected;
    }

    void answerBoundIsExact()
    {
        QFETCH(qint64, announced);
        QFETCH(QString, failure);
        auto model = signedIn(patient);
        const OrvoClient client = *model->source().client();
        const QJsonObject fault { { "path", pathOf(Endpoint::Ticket) }, { "announce", announced } };
        QCOMPARE(underFault(fault, [&] { (void)Await::result(client.ticket(1025)); }).kind, failure);
    }

    void feedBoundIsExact_data()
    {
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<QString>("failure");
        QTest::newRow("at the bound")
            << AppUpdateClient::maximumFeedBytes << transport(QNetworkReply::RemoteHostClosedError);
        // The feed has a bound of its own, and going past it is reported as invalid release
        // information rather than as an unexpected response.
        QTest::newRow("one byte past") << AppUpdateClient::maximumFeedBytes + 1 << invalidRelease;
    }

    void feedBoundIsExact()
    {
        QFETCH(qint64, announced);
        QFETCH(QString, failure);
        const AppUpdateClient client = AppUpdateClient::make(m_service.releaseFeedURL(), patient);
        const QJsonObject fault { { "path", pathOf(Endpoint::ReleaseFeed) }, { "announce", announced } };
        QCOMPARE(underFault(fault, [&] { (void)Await::result(client.check("1.0.0")); }).kind, failure);
    }
};

// Runs the tests under a QCoreApplication, without a graphical one. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
