/*
 * Sends client requests to a fake service while the process's proxy settings name a small
 * tunnelling proxy on loopback, and checks which route each request took. The order of setup
 * matters: the service starts first because the proxy needs its port, the environment variables
 * follow, and Qt is told to use the system settings last. Each test runs a request from its row
 * through a client built for a chosen host, then compares two records, the request lines the proxy
 * kept and the hosts the service logged. Both are cleared before every row, so a row judges only
 * its own traffic.
 */
#include "Await.h"
#include "Client/OrvoClient.h"
#include "Client/SessionCredential.h"
#include "FakeOrvo.h"
#include "Records/TicketAttachment.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>

namespace {

// A forward proxy on loopback that speaks only CONNECT, as corporate proxies
// for https do. Every tunnel it opens leads to fake-orvo, whatever host was
// asked for, so the service can carry a name the machine cannot resolve.
class ConnectProxy : public QObject {
    Q_OBJECT
public:
    explicit ConnectProxy(quint16 servicePort) : m_servicePort(servicePort)
    {
        connect(&m_server, &QTcpServer::newConnection, this, &ConnectProxy::accept);
    }

    // No port is given, so the system picks a free one; port() is meaningful only after this has
    // succeeded.
    [[nodiscard]] bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // The request line of every request received: "CONNECT host:port HTTP/1.1".
    QStringList requests;

private:
    void accept()
    {
        // One newConnection signal can stand for several waiting sockets, so the queue is drained
        // until it returns null.
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            client->setParent(this);
            // The context object is this, which is what lets readHead later remove exactly this
            // handler.
            connect(client, &QTcpSocket::readyRead, this, [this, client] { readHead(client); });
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    }

    void readHead(QTcpSocket *client)
    {
        // A head may arrive in pieces, so the bytes gather here per socket until the blank line
        // shows up. The reference dies with the entry removed below; line and early are copied out
        // before that.
        QByteArray &head = m_heads[client];
        head += client->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // The head reader must go before the forwarding handler is attached, or both would compete
        // for the same bytes.
        disconnect(client, &QTcpSocket::readyRead, this, nullptr);
        const QByteArray line = head.left(head.indexOf("\r\n"));
        // Skips the four bytes of the blank line. Whatever the client sent right behind its head
        // belongs to the tunnel and is passed on once the upstream is connected.
        const QByteArray early = head.mid(end + 4);
        m_heads.remove(client);
        requests.append(QString::fromLatin1(line));
        if (!line.startsWith("CONNECT ")) {
            client->write(
                "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        // Being a child of the client socket, the upstream is deleted along with it.
        auto *upstream = new QTcpSocket(client);
        connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!early.isEmpty())
                upstream->write(early);
        });
        connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
        connect(client, &QTcpSocket::readyRead, upstream,
            [client, upstream] { upstream->write(client->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, upstream, [upstream] { upstream->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress::LocalHost, m_servicePort);
    }

    QTcpServer m_server;
    quint16 m_servicePort;
    // Unfinished request heads only; an entry is dropped as soon as its head is complete.
    QHash<QTcpSocket *, QByteArray> m_heads;
};

using Request = std::function<QCoro::Task<QByteArray>(const OrvoClient &)>;

// Replaces a result of any type by a fixed non-empty text, so that requests with different results
// fit one signature. An exception from the awaited task still reaches the caller.
template<typename T> QCoro::Task<QByteArray> done(QCoro::Task<T> task)
{
    co_await std::move(task);
    co_return QByteArray("done");
}

// A name for the service that only the proxy knows how to reach; the
// service's certificate carries it.
constexpr auto proxiedHost = "orvo.test";

} // namespace

// Lets the function type be a test data column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Request)

// The system proxy settings, as a desktop session hands them to every program
// in https_proxy and no_proxy, carry the client's requests; loopback goes
// direct.
class TestProxy : public QObject {
    Q_OBJECT

    FakeOrvo m_service;
    // Empty until initTestCase has run; client() dereferences it without asking.
    std::optional<SessionCredential> m_credential;
    std::unique_ptr<ConnectProxy> m_proxy;

    OrvoClient client(const QString &host)
    {
        QUrl api = m_service.apiURL();
        // Only the host changes. Scheme and port stay those of the running service.
        api.setHost(host);
        return OrvoClient(OrvoConfiguration::make(api, 53, 10, 10), *m_credential);
    }

    [[nodiscard]] QStringList serviceHosts()
    {
        QStringList hosts;
        for (const FakeOrvo::Request &r : m_service.log()) {
            // Counts only API and file requests, so anything else the service logs cannot satisfy
            // a test.
            if (r.path.startsWith("/api/") || r.path.startsWith("/files/"))
                hosts.append(r.host);
        }
        return hosts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_credential = SessionCredential::parse(m_service.sessionText());
        m_proxy = std::make_unique<ConnectProxy>(quint16(m_service.port()));
        QVERIFY(m_proxy->listen());
        const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(m_proxy->port());
        qputenv("https_proxy", proxy);
        qputenv("http_proxy", proxy);
        // An exemption inherited from the developer's shell could send requests past the proxy, so
        // both spellings are cleared.
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        // As the application's start does.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }

    void init()
    {
        m_service.clearLog();
        m_proxy->requests.clear();
    }

    void requests_data()
    {
        QTest::addColumn<Request>("request");
        QTest::newRow("backlogs") << Request([](const OrvoClient &c) { return done(c.backlogs(1, {})); });
        QTest::newRow("board") << Request([](const OrvoClient &c) { return done(c.board({})); });
        QTest::newRow("ticket") << Request([](const OrvoClient &c) { return done(c.ticket(1001)); });
        // This request already yields bytes, so it needs no done(). Its address starts with
        // /files/, which serviceHosts() counts.
        QTest::newRow("attachment") << Request([](const OrvoClient &c) {
            TicketAttachment image;
            image.id = 1;
            image.fileName = "shot.png";
            image.contentType = "image/png";
            image.url = "/files/shot.png";
            return c.attachment(image, 1 << 20);
        });
    }

    // QtTest finds a test's rows by its name plus _data, hence this forwarder to the shared table.
    void serviceRequestsGoThroughTheProxy_data() { requests_data(); }

    void serviceRequestsGoThroughTheProxy()
    {
        QFETCH(Request, request);
        // Without the proxy the name would go to the resolver, past loopback.
        QUrl api = m_service.apiURL();
        api.setHost(proxiedHost);
        // Asks Qt for its choice first, so a wrong setup fails here and not as an unexplained
        // network error.
        const QList<QNetworkProxy> chosen = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(api));
        QVERIFY(!chosen.isEmpty());
        QCOMPARE(chosen.first().type(), QNetworkProxy::HttpProxy);
        QCOMPARE(chosen.first().port(), m_proxy->port());
        const QByteArray answer = Await::result(request(client(proxiedHost)));
        QVERIFY(!answer.isEmpty());
        const QString tunnel
            = QStringLiteral("CONNECT %1:%2 HTTP/1.1").arg(proxiedHost).arg(m_service.port());
        QVERIFY2(m_proxy->requests.contains(tunnel), qPrintable(m_proxy->requests.join('\n')));
        // Only tunnels: nothing is ever asked of the proxy in the clear.
        for (const QString &line : std::as_const(m_proxy->requests))
            QVERIFY2(line.startsWith("CONNECT "), qPrintable(line));
        // The service saw the request under its own name, through the tunnel.
        const QStringList hosts = serviceHosts();
        // Without this an empty list would let the loop below pass with nothing checked.
        QVERIFY(!hosts.isEmpty());
        for (const QString &host : hosts)
            QCOMPARE(host, QStringLiteral("%1:%2").arg(proxiedHost).arg(m_service.port()));
    }

    void loopbackBypassesTheProxy_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("host");
        const Request backlogs = [](const OrvoClient &c) { return done(c.backlogs(1, {})); };
        const Request board = [](const OrvoClient &c) { return done(c.board({})); };
        QTest::newRow("localhost, backlogs") << backlogs << "localhost";
        QTest::newRow("localhost, board") << board << "localhost";
        QTest::newRow("127.0.0.1, board") << board << "127.0.0.1";
    }

    void loopbackBypassesTheProxy()
    {
        QFETCH(Request, request);
        QFETCH(QString, host);
        QVERIFY(!Await::result(request(client(host))).isEmpty());
        // An empty record proves the proxy was never asked; the next check proves the service was
        // still reached.
        QCOMPARE(m_proxy->requests, QStringList());
        QVERIFY(!serviceHosts().isEmpty());
    }
};

int main(int argc, char *argv[])
{
    // Declared before the test object, so it outlives the sockets that object owns.
    QCoreApplication app(argc, argv);
    TestProxy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_proxy.moc"
