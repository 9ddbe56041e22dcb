#include "Await.h"
#include "Client/KanbanError.h"
#include "Client/OrvoClient.h"
#include "Client/TransportError.h"
#include "FakeOrvo.h"
#include "IsolatedHome.h"
#include "Models/AppUpdateModel.h"
#include "Models/BacklogDirectory.h"
#include "Models/BoardContent.h"
#include "Models/BoardModel.h"
#include "Models/BoardSource.h"
#include "Models/TicketDetailModel.h"
#include "Records/TicketAttachment.h"

#include <QFile>
#include <QNetworkReply>
#include <QSslError>
#include <QTemporaryDir>
#include <QTest>

namespace {

ConnectionSettings settingsFor(const QUrl &apiURL)
{
    ConnectionSettings settings;
    settings.apiURL = apiURL.toString();
    QUrl site = apiURL;
    site.setPath({});
    settings.websiteURL = site.toString();
    return settings;
}

TicketAttachment imageAt(const QString &url)
{
    TicketAttachment attachment;
    attachment.id = 1;
    attachment.fileName = QStringLiteral("a.png");
    attachment.contentType = QStringLiteral("image/png");
    attachment.url = url;
    return attachment;
}

QVariantMap feedInformation(const QUrl &feed)
{
    return { { QStringLiteral("KanbanReleaseURL"), feed.toString() },
        { QStringLiteral("KanbanUpdateTimeout"), 15 },
        { QStringLiteral("CFBundleShortVersionString"), QStringLiteral("0.1.0") } };
}

// What a failed download says, or empty when it succeeded.
QString attachmentFailure(const OrvoClient &client, const TicketAttachment &attachment)
{
    try {
        (void)Await::result(client.attachment(attachment, 1 << 20));
    } catch (const TransportError &error) {
        return QStringLiteral("transport: ") + error.errorDescription();
    } catch (const std::exception &error) {
        return messageOf(error);
    }
    return {};
}

} // namespace

// Certificates the client must refuse, against fake-orvo serving each: the
// error the user sees names the certificate's fault, and nothing reaches the
// server, so no request was retried without verification. Plain http is never
// requested, whatever the settings, attachments or redirects ask for.
class TestTls : public QObject {
    Q_OBJECT

    IsolatedHome m_home;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_home.isValid()); }

    void refusesCertificate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSslError::SslError>("fault");
        QTest::newRow("self-signed, not from the trusted CA")
            << "self-signed" << QSslError::SelfSignedCertificate;
        QTest::newRow("from the trusted CA, expired") << "expired" << QSslError::CertificateExpired;
        QTest::newRow("from the trusted CA, for another host") << "wrong-host" << QSslError::HostNameMismatch;
    }

    void refusesCertificate()
    {
        QFETCH(QString, kind);
        QFETCH(QSslError::SslError, fault);
        FakeOrvo service;
        QVERIFY(service.start({}, { "--certificate-kind", kind }));
        const QString session = service.sessionText();
        // Qt's own sentence for the fault, as the user is shown it.
        const QString reason = QSslError(fault).errorString();
        QVERIFY(!reason.isEmpty());

        // The board: its error line, and nothing loaded.
        BoardModel board(std::nullopt, false, settingsFor(service.apiURL()));
        board.connect(session);
        Await::result(board.refresh(false));
        QVERIFY2(board.source().error().contains(reason), qPrintable(board.source().error()));
        qInfo("the board shows: %s", qUtf8Printable(board.source().error()));
        QVERIFY(board.content().tickets().isEmpty());
        QVERIFY(!board.source().loading());

        // The backlog picker's list.
        Await::result(board.loadBacklogs());
        QVERIFY2(board.source().backlogDirectory()->error().contains(reason),
            qPrintable(board.source().backlogDirectory()->error()));

        // A ticket's detail.
        Ticket ticket;
        ticket.id = 1001;
        ticket.backlogId = 53;
        ticket.title = QStringLiteral("Offline mode for ticket drafts");
        std::unique_ptr<TicketDetailModel> detail = board.makeDetailModel(ticket);
        QVERIFY(detail);
        Await::result(detail->load());
        QVERIFY2(detail->error().contains(reason), qPrintable(detail->error()));

        // An image, on either origin.
        const OrvoClient client = *board.source().client();
        for (const QString &url : { QStringLiteral("/files/a.png"),
                 QStringLiteral("https://127.0.0.2:%1/files/a.png").arg(service.port()) }) {
            const QString failure = attachmentFailure(client, imageAt(url));
            QVERIFY2(failure.startsWith("transport: ") && failure.contains(reason),
                qPrintable(url + ": " + failure));
        }

        // The release feed, through its own session.
        std::unique_ptr<AppUpdateModel> live(AppUpdateModel::live(feedInformation(service.releaseFeedURL())));
        Await::result(live->check());
        QVERIFY2(live->error().contains(reason), qPrintable(live->error()));

        // Not one request arrived: none was sent again without verification.
        const QList<FakeOrvo::Request> log = service.log();
        QVERIFY2(log.isEmpty(), qPrintable(log.value(0).path));
    }

    void acceptsTheTrustedCertificate()
    {
        // The same paths against the certificate from the trusted CA: the
        // refusals above are the certificates', not the set-up's.
        FakeOrvo service;
        QVERIFY(service.start({}, { "--certificate-kind", "valid" }));
        service.setReleaseFeed(404, "{}");
        BoardModel board(std::nullopt, false, settingsFor(service.apiURL()));
        board.connect(service.sessionText());
        Await::result(board.refresh(false));
        QCOMPARE(board.source().error(), QString());
        QVERIFY(!board.content().tickets().isEmpty());
        QCOMPARE(attachmentFailure(*board.source().client(), imageAt("/files/a.png")), QString());
        QVERIFY(!service.log("/api/v1/tickets").isEmpty());
    }

    void neverRequestsPlainHttp()
    {
        FakeOrvo service;
        QVERIFY(service.start());
        const int port = service.port();
        QUrl plainAPI = service.apiURL();
        plainAPI.setScheme("http");

        // Settings naming http are refused before anything is sent, in the
        // connection sheet and for the web site too.
        BoardModel board(std::nullopt, false, settingsFor(service.apiURL()));
        QVariantMap draft = board.source().settingsDraft();
        draft.insert("apiURL", plainAPI.toString());
        QCOMPARE(board.source().connectWithDraft(draft, service.sessionText()),
            KanbanError::invalidConfiguration().errorDescription());
        QVERIFY(!board.source().isConnected());
        draft = board.source().settingsDraft();
        draft.insert("websiteURL", QStringLiteral("http://localhost:%1").arg(port));
        QCOMPARE(board.source().connectWithDraft(draft, service.sessionText()),
            KanbanError::invalidConfiguration().errorDescription());
        QCOMPARE(board.source().connectWithDraft(board.source().settingsDraft(), service.sessionText()),
            QString());
        const OrvoClient client = *board.source().client();

        // Attachments at http addresses, directly or at the end of a redirect
        // from either origin, are refused as unusable.
        service.addFault(QJsonObject { { "path", "/files/redirected.png" },
            { "redirect", QStringLiteral("http://localhost:%1/files/a.png").arg(port) } });
        service.addFault(QJsonObject { { "path", "/files/elsewhere.png" },
            { "redirect", QStringLiteral("http://127.0.0.2:%1/files/a.png").arg(port) } });
        const QString unusable = KanbanError::invalidResponse().errorDescription();
        for (const QString &url : { QStringLiteral("http://localhost:%1/files/a.png").arg(port),
                 QStringLiteral("http://127.0.0.2:%1/files/a.png").arg(port),
                 QStringLiteral("/files/redirected.png"),
                 QStringLiteral("https://127.0.0.2:%1/files/elsewhere.png").arg(port) })
            QCOMPARE(attachmentFailure(client, imageAt(url)), unusable);

        // The release feed does not follow a redirect to http.
        service.addFault(QJsonObject { { "path", "/feed/release.json" },
            { "redirect", QStringLiteral("http://localhost:%1/feed/release.json").arg(port) } });
        std::unique_ptr<AppUpdateModel> updates(
            AppUpdateModel::live(feedInformation(service.releaseFeedURL())));
        Await::result(updates->check());
        QVERIFY(!updates->error().isEmpty());
        // Nor is a feed at an http address asked.
        QUrl plainFeed = service.releaseFeedURL();
        plainFeed.setScheme("http");
        updates.reset(AppUpdateModel::live(feedInformation(plainFeed)));
        Await::result(updates->check());
        QVERIFY(!updates->error().isEmpty());

        // What did arrive came over TLS: the two redirecting answers and the feed's.
        QList<FakeOrvo::Request> log = service.log();
        QStringList arrived;
        for (const FakeOrvo::Request &request : log) {
            QCOMPARE(request.scheme, QStringLiteral("https"));
            arrived.append(request.path);
        }
        QCOMPARE(
            arrived, QStringList({ "/files/redirected.png", "/files/elsewhere.png", "/feed/release.json" }));

        // The server does see and log a plain http request, so the check above
        // would catch one.
        service.clearLog();
        QNetworkAccessManager plain;
        QUrl probe = plainAPI;
        probe.setPath("/api/v1/backlogs");
        QNetworkReply *reply = plain.get(QNetworkRequest(probe));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        reply->deleteLater();
        log = service.log();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().scheme, QStringLiteral("http"));
        QCOMPARE(log.first().path, QStringLiteral("/api/v1/backlogs"));
    }
};

QTEST_GUILESS_MAIN(TestTls)

#include "tst_tls.moc"
