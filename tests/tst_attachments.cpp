#include "Await.h"
#include "Client/AttachmentLocation.h"
#include "Client/KanbanError.h"
#include "Client/OrvoClient.h"
#include "Client/TransportError.h"
#include "FakeOrvo.h"
#include "FetchWorker.h"
#include "Records/Ticket.h"
#include "Records/TicketAttachment.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

using Attachments = std::optional<QList<TicketAttachment>>;
Q_DECLARE_METATYPE(TicketAttachment)
Q_DECLARE_METATYPE(Attachments)

namespace {

const QString expiredSessionText = QStringLiteral(
    "{\"access-token\":\"demo-access-token\",\"client\":\"demo-client\",\"uid\":\"u\",\"expiry\":\"1000\"}");

TicketAttachment attachment(qint64 id, std::optional<QString> fileName, std::optional<QString> contentType,
    std::optional<QString> url, std::optional<QString> deletedAt = {})
{
    TicketAttachment a;
    a.id = id;
    a.fileName = std::move(fileName);
    a.contentType = std::move(contentType);
    a.url = std::move(url);
    a.deletedAt = std::move(deletedAt);
    return a;
}

QString failureText(const KanbanError &error)
{
    return QStringLiteral("KanbanError: ") + error.errorDescription();
}

QString transportText(QNetworkReply::NetworkError error)
{
    return QStringLiteral("TransportError: %1").arg(int(error));
}

// What a download gave, as one comparable text: the picture's format and size,
// or the error's kind and message.
QString outcomeOf(const std::function<QByteArray()> &download)
{
    try {
        const QByteArray body = download();
        QString kind = QStringLiteral("bytes");
        if (body.startsWith("\x89PNG\r\n\x1a\n"))
            kind = QStringLiteral("PNG");
        else if (body.startsWith("\xff\xd8\xff"))
            kind = QStringLiteral("JPEG");
        return kind + u' ' + QString::number(body.size());
    } catch (const KanbanError &error) {
        return failureText(error);
    } catch (const TransportError &error) {
        return transportText(error.error());
    }
}

} // namespace

class TestAttachments : public QObject {
    Q_OBJECT

    FakeOrvo m_service;
    std::optional<SessionCredential> m_credential;

    [[nodiscard]] QString otherOrigin() const
    {
        return QStringLiteral("https://127.0.0.2:%1").arg(m_service.port());
    }

    // The service's API origin is an address; `apiHost` names it otherwise
    // (localhost answers there too), for a host that can be spelt in capitals.
    [[nodiscard]] OrvoClient client(const QString &apiHost = {}) const
    {
        QUrl api = m_service.apiURL();
        if (!apiHost.isEmpty())
            api.setHost(apiHost);
        return OrvoClient(OrvoConfiguration::make(api, 53, 10, 20), *m_credential);
    }

    // Each request the service saw: which origin, whether it carried exactly the
    // session cookie (+), none (-) or something else (?), and the path.
    [[nodiscard]] QStringList hops()
    {
        QStringList seen;
        const QString port = QString::number(m_service.port());
        for (const FakeOrvo::Request &request : m_service.log()) {
            QString host = request.host;
            if (host == m_service.apiURL().host() + ":" + port || host == "localhost:" + port)
                host = QStringLiteral("api");
            else if (host == "127.0.0.2:" + port)
                host = QStringLiteral("other");
            QString cookie = QStringLiteral("?");
            const qsizetype cookies = request.headerNames().count(QStringLiteral("Cookie"));
            if (cookies == 0)
                cookie = QStringLiteral("-");
            else if (cookies == 1 && request.header(QStringLiteral("Cookie")) == m_credential->cookie())
                cookie = QStringLiteral("+");
            seen.append(host + cookie + u' ' + request.path);
        }
        return seen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_credential = SessionCredential::parse(m_service.sessionText());
    }

    void init()
    {
        m_service.clearFaults();
        m_service.clearLog();
    }

    void imageRules_data()
    {
        QTest::addColumn<TicketAttachment>("attachment");
        QTest::addColumn<bool>("isImage");
        QTest::addColumn<QString>("title");

        QTest::newRow("type in capitals")
            << attachment(1, "shot.png", "IMAGE/PNG", "/files/shot.png") << true << "shot.png";
        QTest::newRow("jpeg") << attachment(2, "photo.jpg", "image/jpeg", "https://cdn.example/p.jpg") << true
                              << "photo.jpg";
        QTest::newRow("pdf") << attachment(3, "plan.pdf", "application/pdf", "/files/plan.pdf") << false
                             << "plan.pdf";
        QTest::newRow("image only inside the type")
            << attachment(4, "x", "application/image+png", "/files/x") << false << "x";
        QTest::newRow("no type") << attachment(5, "x.png", {}, "/files/x.png") << false << "x.png";
        QTest::newRow("empty url") << attachment(6, "x.png", "image/png", "") << false << "x.png";
        QTest::newRow("no url") << attachment(7, "x.png", "image/png", {}) << false << "x.png";
        QTest::newRow("deleted") << attachment(
            8, "x.png", "image/png", "/files/x.png", "2026-12-01T10:00:00Z")
                                 << false << "x.png";
        QTest::newRow("deleted, empty date")
            << attachment(9, "x.png", "image/png", "/files/x.png", "") << false << "x.png";
        QTest::newRow("no file name") << attachment(17, {}, "image/gif", "/files/17") << true << "Image #17";
        QTest::newRow("empty file name") << attachment(18, "", "image/png", "/files/18") << true << "";
        QTest::newRow("inline image")
            << TicketAttachment::inlineImage("data:image/png;base64,AAAA", "Diagram", 0) << true << "Diagram";
        QTest::newRow("inline image without address")
            << TicketAttachment::inlineImage("", "Image", 3) << false << "Image";
    }

    void imageRules()
    {
        QFETCH(TicketAttachment, attachment);
        QFETCH(bool, isImage);
        QFETCH(QString, title);
        QCOMPARE(attachment.isImage(), isImage);
        QCOMPARE(attachment.title(), title);
    }

    void inlineImageFields()
    {
        TicketAttachment expected;
        expected.id = 42;
        expected.fileName = QStringLiteral("Chart");
        expected.contentType = QStringLiteral("image/*");
        expected.url = QStringLiteral("/files/chart.png");
        const TicketAttachment made
            = TicketAttachment::inlineImage(QStringLiteral("/files/chart.png"), QStringLiteral("Chart"), 42);
        QCOMPARE(made, expected);
        QVERIFY(!made.byteSize && !made.deletedAt);
    }

    void imageAttachments_data()
    {
        QTest::addColumn<Attachments>("attachments");
        QTest::addColumn<QList<qint64>>("images");

        QTest::newRow("absent") << Attachments() << QList<qint64> {};
        QTest::newRow("empty") << Attachments(QList<TicketAttachment> {}) << QList<qint64> {};
        QTest::newRow("mixed, order kept") << Attachments(QList<TicketAttachment> {
            attachment(30, "c.png", "image/png", "/files/c.png"),
            attachment(10, "a.pdf", "application/pdf", "/files/a.pdf"),
            attachment(20, "b.jpg", "Image/JPEG", "https://cdn.example/b.jpg"),
            attachment(40, "d.png", "image/png", "/files/d.png", "2026-12-01T10:00:00Z"),
            attachment(50, "e.png", "image/png", ""),
            attachment(5, {}, "image/webp", "/files/5"),
        }) << QList<qint64> { 30, 20, 5 };
    }

    void imageAttachments()
    {
        QFETCH(Attachments, attachments);
        QFETCH(QList<qint64>, images);
        Ticket ticket;
        ticket.attachments = attachments;
        QList<qint64> ids;
        for (const TicketAttachment &image : ticket.imageAttachments()) {
            QVERIFY(image.isImage());
            ids.append(image.id);
        }
        QCOMPARE(ids, images);
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QUrl>("base");
        QTest::addColumn<QString>("resolved"); // empty: refused with invalidResponse

        const QUrl api(QStringLiteral("https://orvo.example/api/v1"));
        QTest::newRow("path from the root replaces the API path")
            << "/files/a.png" << api << "https://orvo.example/files/a.png";
        QTest::newRow("bare path against the base's folder")
            << "uploads/a.png" << api << "https://orvo.example/api/uploads/a.png";
        QTest::newRow("dot segments") << "../../files/./a.png" << api << "https://orvo.example/files/a.png";
        QTest::newRow("another host, scheme kept")
            << "//cdn.example/a.png" << api << "https://cdn.example/a.png";
        QTest::newRow("absolute, with port, query and fragment")
            << "https://cdn.example:8443/a.png?sig=x%2By&v=1#top" << api
            << "https://cdn.example:8443/a.png?sig=x%2By&v=1#top";
        QTest::newRow("query on a relative path")
            << "/files/a.png?token=abc" << api << "https://orvo.example/files/a.png?token=abc";
        QTest::newRow("relative to a redirecting URL")
            << "../1/a.png" << QUrl(QStringLiteral("https://cdn.example:8443/r/2/a.png"))
            << "https://cdn.example:8443/r/1/a.png";
        QTest::newRow("empty") << "" << api << "";
        QTest::newRow("plain http") << "http://cdn.example/a.png" << api << "";
        QTest::newRow("scheme in capitals") << "HTTPS://cdn.example/a.png" << api << "";
        QTest::newRow("ftp") << "ftp://cdn.example/a.png" << api << "";
        QTest::newRow("data URL") << "data:image/png;base64,AAAA" << api << "";
        QTest::newRow("file") << "file:///etc/passwd" << api << "";
        QTest::newRow("user and password") << "https://user:secret@cdn.example/a.png" << api << "";
        QTest::newRow("user only") << "https://user@cdn.example/a.png" << api << "";
        QTest::newRow("password only") << "https://:secret@cdn.example/a.png" << api << "";
        QTest::newRow("user on a relative reference") << "//user@cdn.example/a.png" << api << "";
        QTest::newRow("no host") << "https:///a.png" << api << "";
        QTest::newRow("no authority") << "https:a.png" << api << "";
        QTest::newRow("space") << "/files/a b.png" << api << "";
        QTest::newRow("broken escape") << "/files/%zz.png" << api << "";
        QTest::newRow("backslashes") << "\\\\evil.example\\a.png" << api << "";
        QTest::newRow("bad host") << "https://exa mple.com/a.png" << api << "";
    }

    void resolve()
    {
        QFETCH(QString, text);
        QFETCH(QUrl, base);
        QFETCH(QString, resolved);
        try {
            const QUrl url = AttachmentLocation::resolve(text, base);
            QVERIFY2(!resolved.isEmpty(), qPrintable(url.toString()));
            QCOMPARE(url.toString(QUrl::FullyEncoded), resolved);
        } catch (const KanbanError &error) {
            QVERIFY2(resolved.isEmpty(), qPrintable(error.errorDescription()));
            QCOMPARE(error, KanbanError::invalidResponse());
        }
    }

    void sharesOrigin_data()
    {
        QTest::addColumn<QUrl>("a");
        QTest::addColumn<QUrl>("b");
        QTest::addColumn<bool>("shared");

        const auto url = [](const char *text) { return QUrl(QString::fromUtf8(text)); };
        QTest::newRow("paths and queries differ")
            << url("https://orvo.example/api/v1") << url("https://orvo.example/files/a.png?x=1") << true;
        QTest::newRow("port 443 and none")
            << url("https://orvo.example:443/a") << url("https://orvo.example/b") << true;
        QTest::newRow("port 8443 and none")
            << url("https://orvo.example:8443/a") << url("https://orvo.example/a") << false;
        QTest::newRow("same other port")
            << url("https://orvo.example:8443/a") << url("https://orvo.example:8443/b") << true;
        QTest::newRow("host case") << url("https://Orvo.EXAMPLE/a") << url("https://orvo.example/b") << true;
        QTest::newRow("other host") << url("https://cdn.orvo.example/a") << url("https://orvo.example/a")
                                    << false;
        QTest::newRow("name and address of one machine")
            << url("https://localhost/a") << url("https://127.0.0.1/a") << false;
        QTest::newRow("other scheme")
            << url("http://orvo.example/a") << url("https://orvo.example/a") << false;
        QTest::newRow("other scheme on 443")
            << url("http://orvo.example:443/a") << url("https://orvo.example/a") << false;
        QTest::newRow("user info is not part of it")
            << url("https://someone@orvo.example/a") << url("https://orvo.example/a") << true;
        QTest::newRow("no host on one side") << url("https:/a") << url("https://orvo.example/a") << false;
        QTest::newRow("neither scheme nor host") << url("/a") << url("/b") << true;
    }

    void sharesOrigin()
    {
        QFETCH(QUrl, a);
        QFETCH(QUrl, b);
        QFETCH(bool, shared);
        QCOMPARE(AttachmentLocation::sharesOrigin(a, b), shared);
        QCOMPARE(AttachmentLocation::sharesOrigin(b, a), shared);
    }

    void cookieFollowsTheOrigin_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("hops");

        QTest::newRow("relative, on the API origin") << "/files/a.png"
                                                     << "PNG 73" << QStringList { "api+ /files/a.png" };
        QTest::newRow("on the other origin") << otherOrigin() + "/files/b.jpg?w=16&h=16&bytes=600"
                                             << "JPEG 600" << QStringList { "other- /files/b.jpg" };
        QTest::newRow("away and back")
            << "/r/2/a.png"
            << "PNG 73" << QStringList { "api+ /r/2/a.png", "other- /r/1/a.png", "api+ /files/a.png" };
        QTest::newRow("from the other origin, back and away again")
            << otherOrigin() + "/r/3/a.png?bytes=900"
            << "PNG 900"
            << QStringList { "other- /r/3/a.png", "api+ /r/2/a.png", "other- /r/1/a.png",
                   "api+ /files/a.png" };
        QTest::newRow("relative locations resolve against the answering URL")
            << otherOrigin() + "/r/2/a.png?via=same"
            << "PNG 73" << QStringList { "other- /r/2/a.png", "other- /r/1/a.png", "other- /files/a.png" };
        QTest::newRow("five redirects are followed")
            << "/r/5/a.png"
            << "PNG 73"
            << QStringList { "api+ /r/5/a.png", "other- /r/4/a.png", "api+ /r/3/a.png", "other- /r/2/a.png",
                   "api+ /r/1/a.png", "other- /files/a.png" };
        QTest::newRow("the sixth is refused")
            << "/r/6/a.png" << failureText(KanbanError::invalidResponse())
            << QStringList { "api+ /r/6/a.png", "other- /r/5/a.png", "api+ /r/4/a.png", "other- /r/3/a.png",
                   "api+ /r/2/a.png", "other- /r/1/a.png" };
        for (const int code : { 301, 302, 303, 307, 308 }) {
            QTest::addRow("status %d", code) << QStringLiteral("/r/1/a.png?code=%1").arg(code) << "PNG 73"
                                             << QStringList { "api+ /r/1/a.png", "other- /files/a.png" };
        }
    }

    void cookieFollowsTheOrigin()
    {
        QFETCH(QString, address);
        QFETCH(QString, outcome);
        QFETCH(QStringList, hops);

        const TicketAttachment image = attachment(1, "a.png", "image/png", address);
        QCOMPARE(outcomeOf([&] { return Await::result(client().attachment(image, 1 << 20)); }), outcome);
        QCOMPARE(this->hops(), hops);
        for (const FakeOrvo::Request &request : m_service.log()) {
            QCOMPARE(request.header(QStringLiteral("Accept")), QStringLiteral("image/*"));
            QVERIFY(!request.headerNames().contains(QStringLiteral("X-Ticket-Payload")));
        }
    }

    void apiHostInCapitalsIsTheSameOrigin()
    {
        const TicketAttachment image = attachment(1, "a.png", "image/png",
            QStringLiteral("https://LOCALHOST:%1/files/a.png").arg(m_service.port()));
        QCOMPARE(outcomeOf([&] { return Await::result(client("localhost").attachment(image, 1 << 20)); }),
            QStringLiteral("PNG 73"));
        QCOMPARE(hops(), QStringList { "api+ /files/a.png" });
    }

    void download_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QVariant>("byteSize"); // null: unknown
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("requests");

        const QString other = otherOrigin();
        const QString invalid = failureText(KanbanError::invalidResponse());
        const QVariant unknown;
        const qint64 mib = 1 << 20;
        const auto fault = [](const char *path, QJsonObject rule) {
            rule.insert(QStringLiteral("path"), QString::fromUtf8(path));
            return rule;
        };

        // Sizes, announced and real.
        QTest::newRow("announced size exactly the maximum")
            << "/files/a.png?bytes=1000"
            << "image/png" << QVariant(1000) << qint64(1000) << QJsonObject() << "PNG 1000" << 1;
        QTest::newRow("announced one byte more")
            << "/files/a.png?bytes=1001"
            << "image/png" << QVariant(1001) << qint64(1000) << QJsonObject() << invalid << 0;
        QTest::newRow("unknown size, body exactly the maximum")
            << other + "/files/a.jpg?bytes=1000"
            << "image/jpeg" << unknown << qint64(1000) << QJsonObject() << "JPEG 1000" << 1;
        QTest::newRow("unknown size, body one byte more")
            << other + "/files/a.jpg?bytes=1001"
            << "image/jpeg" << unknown << qint64(1000) << QJsonObject() << invalid << 1;
        QTest::newRow("body larger than announced")
            << other + "/files/a.png?bytes=5000"
            << "image/png" << QVariant(100) << qint64(1000) << QJsonObject() << invalid << 1;
        QTest::newRow("unknown size with maximum 0 is asked")
            << other + "/files/a.png"
            << "image/png" << unknown << qint64(0) << QJsonObject() << invalid << 1;
        QTest::newRow("unknown size with a negative maximum")
            << "/files/a.png"
            << "image/png" << unknown << qint64(-1) << QJsonObject() << invalid << 0;
        QTest::newRow("negative size and maximum")
            << "/files/a.png"
            << "image/png" << QVariant(-5) << qint64(-1) << QJsonObject() << invalid << 0;
        QTest::newRow("endless body stops at the maximum")
            << other + "/files/a.png?endless=1"
            << "image/png" << unknown << qint64(100000) << QJsonObject() << invalid << 1;
        QTest::newRow("Content-Length above the maximum stops at once")
            << other + "/files/a.png?announce=100000"
            << "image/png" << unknown << qint64(1000) << QJsonObject() << invalid << 1;
        QTest::newRow("Content-Length above the real body")
            << other + "/files/a.png?announce=200"
            << "image/png" << unknown << qint64(1000) << QJsonObject()
            << transportText(QNetworkReply::RemoteHostClosedError) << 1;
        // Compressed bodies: read inflated, the maximum counting the inflated bytes.
        QTest::newRow("gzip-encoded")
            << "/files/a.png"
            << "image/png" << unknown << mib
            << fault("/files/a.png", { { "body", "gzip-bomb" }, { "padding", 0 } }) << "PNG 73" << 1;
        QTest::newRow("deflate-encoded")
            << "/files/a.png"
            << "image/png" << unknown << mib
            << fault("/files/a.png", { { "body", "deflate-bomb" }, { "padding", 0 } }) << "PNG 73" << 1;
        QTest::newRow("inflated to exactly the maximum")
            << "/files/a.png"
            << "image/png" << unknown << qint64(1000)
            << fault("/files/a.png", { { "body", "gzip-bomb" }, { "padding", 1000 - 73 } }) << "PNG 1000"
            << 1;
        QTest::newRow("inflated to one byte more")
            << "/files/a.png"
            << "image/png" << unknown << qint64(1000)
            << fault("/files/a.png", { { "body", "deflate-bomb" }, { "padding", 1000 - 73 + 1 } }) << invalid
            << 1;
        QTest::newRow("compressed stream cut short")
            << "/files/a.png"
            << "image/png" << unknown << mib << fault("/files/a.png", { { "body", "gzip-cut" } }) << invalid
            << 1;
        QTest::newRow("empty body") << "/files/a.png"
                                    << "image/png" << unknown << mib
                                    << fault("/files/a.png", { { "body", "empty" } }) << invalid << 1;

        // What the attachment is and where it points.
        QTest::newRow("not an image") << "/files/a.png"
                                      << "application/pdf" << unknown << mib << QJsonObject() << invalid << 0;
        QTest::newRow("plain http address")
            << QStringLiteral("http://localhost:%1/files/a.png").arg(m_service.port()) << "image/png"
            << unknown << mib << QJsonObject() << invalid << 0;
        QTest::newRow("address with user and password")
            << QStringLiteral("https://ada:secret@127.0.0.2:%1/files/a.png").arg(m_service.port())
            << "image/png" << unknown << mib << QJsonObject() << invalid << 0;
        QTest::newRow("malformed address") << "/files/a b.png"
                                           << "image/png" << unknown << mib << QJsonObject() << invalid << 0;

        // MIME types.
        QTest::newRow("HTML page") << other + "/files/sign-in.html"
                                   << "image/png" << unknown << mib << QJsonObject() << invalid << 1;
        QTest::newRow("image bytes labelled HTML")
            << other + "/files/a.png?type=text/html"
            << "image/png" << unknown << mib << QJsonObject() << invalid << 1;
        QTest::newRow("no Content-Type") << other + "/files/a.png?type="
                                         << "image/png" << unknown << mib << QJsonObject() << invalid << 1;
        QTest::newRow("Content-Type in capitals, with a parameter")
            << other + "/files/a.png?type=IMAGE/PNG;q=1"
            << "image/png" << unknown << mib << QJsonObject() << "PNG 73" << 1;

        // Statuses.
        QTest::newRow("404") << "/files/a.png"
                             << "image/png" << unknown << mib << fault("/files/a.png", { { "status", 404 } })
                             << failureText(KanbanError::http(404)) << 1;
        QTest::newRow("401 is no expired session")
            << "/files/a.png"
            << "image/png" << unknown << mib << fault("/files/a.png", { { "status", 401 } })
            << failureText(KanbanError::http(401)) << 1;
        QTest::newRow("407 is an answer, not a transport failure")
            << "/files/a.png"
            << "image/png" << unknown << mib << fault("/files/a.png", { { "status", 407 } })
            << failureText(KanbanError::http(407)) << 1;
        QTest::newRow("403") << "/files/a.png"
                             << "image/png" << unknown << mib << fault("/files/a.png", { { "status", 403 } })
                             << failureText(KanbanError::http(403)) << 1;
        QTest::newRow("302 without Location")
            << "/files/a.png"
            << "image/png" << unknown << mib << fault("/files/a.png", { { "status", 302 } })
            << failureText(KanbanError::http(302)) << 1;
        QTest::newRow("300 is not followed")
            << "/files/a.png"
            << "image/png" << unknown << mib
            << fault("/files/a.png", { { "status", 300 }, { "redirect", "/files/b.png" } })
            << failureText(KanbanError::http(300)) << 1;
        // Qt's HTTP layer drops a header line with an empty value.
        QTest::newRow("empty Location is no Location")
            << "/files/a.png"
            << "image/png" << unknown << mib << fault("/files/a.png", { { "redirect", "" } })
            << failureText(KanbanError::http(302)) << 1;
        QTest::newRow("redirect to plain http")
            << "/files/a.png"
            << "image/png" << unknown << mib
            << fault("/files/a.png",
                   { { "redirect",
                       QStringLiteral("http://127.0.0.2:%1/files/a.png").arg(m_service.port()) } })
            << invalid << 1;
        QTest::newRow("redirect with user info")
            << "/files/a.png"
            << "image/png" << unknown << mib
            << fault("/files/a.png",
                   { { "redirect",
                       QStringLiteral("https://ada:x@127.0.0.2:%1/files/a.png").arg(m_service.port()) } })
            << invalid << 1;
    }

    void download()
    {
        QFETCH(QString, address);
        QFETCH(QString, contentType);
        QFETCH(QVariant, byteSize);
        QFETCH(qint64, maximum);
        QFETCH(QJsonObject, fault);
        QFETCH(QString, outcome);
        QFETCH(int, requests);

        if (!fault.isEmpty())
            m_service.addFault(fault);
        TicketAttachment image = attachment(7, "a.png", contentType, address);
        if (byteSize.isValid())
            image.byteSize = byteSize.toLongLong();
        QCOMPARE(outcomeOf([&] { return Await::result(client().attachment(image, maximum)); }), outcome);
        QCOMPARE(m_service.log().size(), requests);
    }

    // An image that inflates to gigabytes is dropped at the download bound
    // while it arrives, so the process never holds much more than the bound.
    void downloadBoundHoldsMemory_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QJsonObject>("fault");
        const qint64 twoGiB = qint64(2) << 30;
        const QString address = otherOrigin() + "/files/a.png";
        QTest::newRow("gzip, 2 GiB inflated")
            << address << QJsonObject { { "body", "gzip-bomb" }, { "padding", twoGiB } };
        QTest::newRow("deflate, 2 GiB inflated")
            << address << QJsonObject { { "body", "deflate-bomb" }, { "padding", twoGiB } };
        QTest::newRow("not compressed, without end") << address + "?endless=1" << QJsonObject();
    }

    void downloadBoundHoldsMemory()
    {
        QFETCH(QString, address);
        QFETCH(QJsonObject, fault);
        if (!fault.isEmpty()) {
            fault.insert(QStringLiteral("path"), QStringLiteral("/files/a.png"));
            m_service.addFault(fault);
        }
        // The picture store's own maximum.
        const qint64 maximum = 25 * 1024 * 1024;
        const FetchReport report = runFetchWorker({ QStringLiteral("attachment"),
            m_service.apiURL().toString(), m_service.sessionText(), address, QString::number(maximum) });
        QVERIFY2(report.failure.isEmpty(), qPrintable(report.failure));
        QCOMPARE(report.outcome, failureText(KanbanError::invalidResponse()));
        QVERIFY2(report.peakKiB < maximumFetchPeakKiB,
            qPrintable(QStringLiteral("peak %1 KiB").arg(report.peakKiB)));
        QCOMPARE(m_service.log().size(), 1);
    }

    void expiredCredential_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("hops");

        const QString expired = failureText(KanbanError::expiredSession());
        QTest::newRow("API origin: nothing sent") << "/files/a.png" << expired << QStringList {};
        QTest::newRow("other origin: fetched without a cookie")
            << otherOrigin() + "/files/a.png"
            << "PNG 73" << QStringList { "other- /files/a.png" };
        QTest::newRow("stops where a redirect comes back")
            << otherOrigin() + "/r/1/a.png" << expired << QStringList { "other- /r/1/a.png" };
    }

    void expiredCredential()
    {
        QFETCH(QString, address);
        QFETCH(QString, outcome);
        QFETCH(QStringList, hops);

        const OrvoClient expired(OrvoConfiguration::make(m_service.apiURL(), 53, 10, 20),
            SessionCredential::parse(expiredSessionText));
        const TicketAttachment image = attachment(1, "a.png", "image/png", address);
        QCOMPARE(outcomeOf([&] { return Await::result(expired.attachment(image, 1 << 20)); }), outcome);
        QCOMPARE(this->hops(), hops);
    }

    void cancellingStopsTheDownload()
    {
        m_service.addFault({ { "path", "/files/a.png" }, { "delay", 5 } });
        CancellationSource source;
        QTimer::singleShot(100, [&source] { source.cancel(); });
        const TicketAttachment image = attachment(1, "a.png", "image/png", "/files/a.png");
        QCOMPARE(
            outcomeOf([&] { return Await::result(client().attachment(image, 1 << 20, source.token())); }),
            transportText(QNetworkReply::OperationCanceledError));
    }

    void ticketImagesDownload()
    {
        const QJsonObject original = m_service.fixture();
        const auto restore = qScopeGuard([&] { m_service.setFixture(original); });
        QJsonObject fixture = original;
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject board = boards.value("53").toObject();
        QJsonArray tickets = board.value("tickets").toArray();
        QJsonObject ticket = tickets.at(0).toObject();
        const auto wire
            = [](int id, QJsonValue name, const char *type, const QString &url, QJsonValue deleted = {}) {
                  return QJsonObject { { "id", id }, { "file_name", name }, { "content_type", type },
                      { "url", url }, { "byte_size", QJsonValue() }, { "deleted_at", deleted } };
              };
        ticket.insert("attachments",
            QJsonArray { wire(1, "screen.png", "image/png", "/files/screen.png?w=40&h=30"),
                wire(2, "plan.pdf", "application/pdf", "/files/plan.pdf"),
                wire(3, "photo.jpg", "IMAGE/JPEG", otherOrigin() + "/files/photo.jpg?w=64&h=48"),
                wire(4, "old.png", "image/png", "/files/old.png", "2026-11-30T08:00:00Z"),
                wire(5, QJsonValue(), "image/png", "/r/1/chart.png") });
        tickets.replace(0, ticket);
        board.insert("tickets", tickets);
        boards.insert("53", board);
        fixture.insert("boards", boards);
        m_service.setFixture(fixture);

        const OrvoClient c = client();
        const Ticket loaded = Await::result(c.ticket(ticket.value("id").toInteger()));
        QStringList shown;
        for (const TicketAttachment &image : loaded.imageAttachments()) {
            const QString outcome = outcomeOf([&] { return Await::result(c.attachment(image, 1 << 20)); });
            shown.append(image.title() + u' ' + outcome.section(u' ', 0, 0));
        }
        QCOMPARE(shown, (QStringList { "screen.png PNG", "photo.jpg JPEG", "Image #5 PNG" }));
    }
};

QTEST_GUILESS_MAIN(TestAttachments)
#include "tst_attachments.moc"
