#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrl>

// The project's stand-in for the Orvo service, started on a free loopback port
// for one test. Its control endpoints replace the fixture, inject faults and
// hand out the log of every request it received.
class FakeOrvo {
public:
    struct Request {
        QString path;
        QString rawPath;
        QList<std::pair<QString, QString>> query;
        QList<std::pair<QString, QString>> headers;
        QString host;
        QString scheme; // "http" for a request that came in plain text
        bool abandoned = false; // the client closed the connection during a delay fault

        [[nodiscard]] QString header(const QString &name) const;
        [[nodiscard]] QStringList headerNames() const;
    };

    FakeOrvo();
    ~FakeOrvo();
    FakeOrvo(const FakeOrvo &) = delete;
    FakeOrvo &operator=(const FakeOrvo &) = delete;

    // Starts the server and trusts its certificate authority for this process.
    // With "--certificate-kind" among the arguments it serves a certificate that
    // clients must refuse; the control calls of this object still reach it.
    [[nodiscard]] bool start(const QString &fixturePath = {}, const QStringList &arguments = {});

    // Stops the server as a lost connection would take it away: nothing
    // listens on its port afterwards.
    void stop();

    [[nodiscard]] QUrl apiURL() const { return m_apiURL; }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] QString caPath() const { return m_caPath; }
    // The session the fixture accepts, as a user would paste it (JSON object).
    [[nodiscard]] QString sessionText();

    [[nodiscard]] QJsonObject fixture();
    void setFixture(const QJsonObject &fixture);
    int addFault(const QJsonObject &fault);
    void clearFaults();
    [[nodiscard]] QList<Request> log();
    [[nodiscard]] QList<Request> log(const QString &path);
    // How many board requests (the ticket list in board view) it has received.
    [[nodiscard]] qsizetype boardRequests();
    void clearLog();

    // The release feed, on the first origin; it needs no cookie. Until set it answers 404.
    [[nodiscard]] QUrl releaseFeedURL() const;
    // What the feed answers from now on: this status, these bytes (labelled as
    // JSON; UTF-8 text only) and these extra response headers.
    void setReleaseFeed(
        int status, const QByteArray &body, const QList<std::pair<QString, QString>> &headers = {});

private:
    QByteArray control(const QByteArray &verb, const QString &path, const QByteArray &body = {});

    QTemporaryDir m_state;
    QProcess m_process;
    QNetworkAccessManager m_manager;
    QUrl m_apiURL;
    QString m_caPath;
    QSslCertificate m_refusedCertificate; // what the server shows instead of a trusted one
    int m_port = 0;
};
