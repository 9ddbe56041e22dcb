/*
 * Runs the server script as a child process and steers it with HTTP requests sent from the test's
 * own process. start() has to succeed before the other calls mean anything, since it fills in the
 * port, the API address and the certificate they rely on. The fixture, fault, log and feed methods
 * turn Qt values into JSON and pass through control(), which blocks in a nested event loop until
 * the answer comes. A failed control call prints a warning and does not end the test.
 */
#include "FakeOrvo.h"

#include "Client/TlsTrust.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

// Header names match whatever their case, as HTTP has them. The first of several equal names wins,
// and an absent header gives a null string.
QString FakeOrvo::Request::header(const QString &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Keeps the logged order and spelling, and a repeated header appears as often as it was sent.
QStringList FakeOrvo::Request::headerNames() const
{
    QStringList names;
    for (const auto &header : headers)
        names.append(header.first);
    return names;
}

FakeOrvo::FakeOrvo() = default;

FakeOrvo::~FakeOrvo()
{
    stop();
}

// Does nothing when no process runs, so the destructor may follow an explicit stop().
void FakeOrvo::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // After kill() this waits for the process to be gone; after an orderly exit it returns at
        // once.
        m_process.waitForFinished(5000);
    }
}

bool FakeOrvo::start(const QString &fixturePath, const QStringList &extraArguments)
{
    // Port 0 leaves the choice of a free port to the other side, so tests can run side by side;
    // the real number comes back in ready.json.
    QStringList arguments { QStringLiteral(FAKE_ORVO_SCRIPT), QStringLiteral("--state"), m_state.path(),
        QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--exit-with-stdin") };
    if (!fixturePath.isEmpty())
        arguments << QStringLiteral("--fixture") << fixturePath;
    arguments << extraArguments;
    // The server's errors show up in the test's own output, while standard output stays readable
    // here for the ready line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(FAKE_ORVO_PYTHON), arguments);
    if (!m_process.waitForStarted(10000))
        return false;

    // The server prints one line when it accepts connections.
    QDeadlineTimer deadline(60000);
    QByteArray output;
    // The line may arrive in pieces, so they are gathered up to a newline. Each wait gets only the
    // time that is left, which keeps the whole loop within 60 seconds; a server that exits early
    // ends it sooner.
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += m_process.readAllStandardOutput();
    }
    QFile ready(m_state.filePath(QStringLiteral("ready.json")));
    if (!output.contains("fake-orvo ready") || !ready.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject info = QJsonDocument::fromJson(ready.readAll()).object();
    m_port = info.value(QLatin1StringView("port")).toInt();
    m_apiURL = QUrl(info.value(QLatin1StringView("api_url")).toString());
    m_caPath = info.value(QLatin1StringView("ca")).toString();
    // Holds for the whole process and outlasts this object; a server started later replaces it.
    qputenv("ORVO_KANBAN_EXTRA_CA_CERTS", QFile::encodeName(m_caPath));
    // Without the option kind is -1 and refused is entry 0 or empty, which the check of kind below
    // discards. With the option first in the list, kind is 0 and refused is entry 1.
    const qsizetype kind = extraArguments.indexOf(QStringLiteral("--certificate-kind"));
    const QString refused = extraArguments.value(kind + 1);
    if (kind >= 0 && refused != QStringLiteral("valid")) {
        // FixedString takes the path literally, so characters in the folder name cannot act as a
        // pattern. Exactly one certificate must be there, because control() compares against a
        // single one.
        const QList<QSslCertificate> served
            = QSslCertificate::fromPath(m_state.filePath(QStringLiteral("server-%1.pem").arg(refused)),
                QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (served.size() != 1)
            return false;
        m_refusedCertificate = served.first();
    }
    // A missing or unreadable port reads as 0 and so counts as a failed start.
    return m_port > 0 && m_apiURL.isValid();
}

// Timers and signals of the test keep running while this waits, so slots of the code under test
// may be called before it returns.
QByteArray FakeOrvo::control(const QByteArray &verb, const QString &path, const QByteArray &body)
{
    QUrl url = m_apiURL;
    // Replaces the API's path instead of extending it: "log" becomes /_control/log on the same
    // origin.
    url.setPath(QStringLiteral("/_control/") + path);
    QNetworkRequest request(url);
    request.setSslConfiguration(TlsTrust::configuration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = m_manager.sendCustomRequest(request, verb, body);
    // The test's own channel to the server may accept the one certificate the
    // server was told to show; the client under test never sees this manager.
    if (!m_refusedCertificate.isNull()) {
        // ignoreSslErrors() waives every error of this reply, so the comparison has to come first;
        // with another certificate the call fails.
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this, reply] {
            if (reply->sslConfiguration().peerCertificate() == m_refusedCertificate)
                reply->ignoreSslErrors();
        });
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context, so a timer still pending when the call returns goes with
    // it.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!reply->isFinished() || reply->error() != QNetworkReply::NoError)
        qWarning("fake-orvo control %s %s failed: %s", verb.constData(), qPrintable(path),
            qPrintable(reply->errorString()));
    const QByteArray answer = reply->readAll();
    reply->deleteLater();
    return answer;
}

// Read from the current fixture, so a session changed through setFixture() shows here.
QString FakeOrvo::sessionText()
{
    const QJsonObject session = fixture().value(QLatin1StringView("session")).toObject();
    return QString::fromUtf8(QJsonDocument(session).toJson(QJsonDocument::Compact));
}

QJsonObject FakeOrvo::fixture()
{
    return QJsonDocument::fromJson(control("GET", QStringLiteral("fixture"))).object();
}

// Sends the whole object: to change one part, edit a copy of fixture() and pass all of it back.
void FakeOrvo::setFixture(const QJsonObject &fixture)
{
    control("PUT", QStringLiteral("fixture"), QJsonDocument(fixture).toJson(QJsonDocument::Compact));
}

// The id is the server's own; an answer without one gives 0.
int FakeOrvo::addFault(const QJsonObject &fault)
{
    const QByteArray answer = control("POST", QStringLiteral("faults"), QJsonDocument(fault).toJson());
    return QJsonDocument::fromJson(answer).object().value(QLatin1StringView("id")).toInt();
}

void FakeOrvo::clearFaults()
{
    control("DELETE", QStringLiteral("faults"));
}

// Fields missing from an entry become empty strings or false, and a failed call gives an empty
// list.
QList<FakeOrvo::Request> FakeOrvo::log()
{
    QList<Request> requests;
    const QJsonArray entries = QJsonDocument::fromJson(control("GET", QStringLiteral("log"))).array();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        Request request;
        request.path = entry.value(QLatin1StringView("path")).toString();
        request.rawPath = entry.value(QLatin1StringView("raw_path")).toString();
        request.host = entry.value(QLatin1StringView("host")).toString();
        request.scheme = entry.value(QLatin1StringView("scheme")).toString();
        request.abandoned = entry.value(QLatin1StringView("abandoned")).toBool();
        // Query items and headers come as [name, value] arrays, which keeps their order and
        // repeated names.
        for (const QJsonValue &item : entry.value(QLatin1StringView("query")).toArray())
            request.query.append({ item.toArray().at(0).toString(), item.toArray().at(1).toString() });
        for (const QJsonValue &item : entry.value(QLatin1StringView("headers")).toArray())
            request.headers.append({ item.toArray().at(0).toString(), item.toArray().at(1).toString() });
        requests.append(request);
    }
    return requests;
}

// The path must match in full, without a query. Each call fetches the entire log again.
QList<FakeOrvo::Request> FakeOrvo::log(const QString &path)
{
    QList<Request> matching;
    for (const Request &request : log()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

// A ticket request counts when its query has a view_mode key, whatever the value; one without it
// adds nothing.
qsizetype FakeOrvo::boardRequests()
{
    qsizetype count = 0;
    for (const Request &request : log(QStringLiteral("/api/v1/tickets"))) {
        for (const auto &[key, value] : request.query) {
            if (key == u"view_mode")
                ++count;
        }
    }
    return count;
}

void FakeOrvo::clearLog()
{
    control("DELETE", QStringLiteral("log"));
}

QUrl FakeOrvo::releaseFeedURL() const
{
    QUrl url = m_apiURL;
    url.setPath(QStringLiteral("/feed/release.json"));
    return url;
}

void FakeOrvo::setReleaseFeed(
    int status, const QByteArray &body, const QList<std::pair<QString, QString>> &headers)
{
    QJsonArray extra;
    // Pairs in an array, unlike keys of an object, let a test send the same header twice.
    for (const auto &[name, value] : headers)
        extra.append(QJsonArray { name, value });
    const QJsonObject setting { { QStringLiteral("status"), status },
        { QStringLiteral("body"), QString::fromUtf8(body) }, { QStringLiteral("headers"), extra } };
    control("PUT", QStringLiteral("feed"), QJsonDocument(setting).toJson(QJsonDocument::Compact));
}
