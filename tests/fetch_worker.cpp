// Fetches one answer with the client in a process of its own, so that the
// test starting it can read what the fetch cost in memory:
//
//   fetch_worker board API_URL SESSION
//   fetch_worker attachment API_URL SESSION ADDRESS MAXIMUM_BYTES
//   fetch_worker feed FEED_URL
//
// The service's certificate authority comes from the environment, as in the
// tests. It prints one line of JSON and exits 0:
//   {"outcome": "tickets N", "bytes N", "release", "no release" or the error,
//    "peak_kib": VmHWM}

#include "Await.h"
#include "Client/KanbanError.h"
#include "Client/OrvoClient.h"
#include "Client/TransportError.h"
#include "Records/TicketAttachment.h"
#include "Release/AppUpdateClient.h"
#include "Release/AppUpdateError.h"
#include "Wire/DecodingError.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <functional>

namespace {

QString outcomeOf(const std::function<QString()> &fetch)
{
    try {
        return fetch();
    } catch (const KanbanError &error) {
        return QStringLiteral("KanbanError: ") + error.errorDescription();
    } catch (const AppUpdateError &error) {
        return QStringLiteral("AppUpdateError: ") + error.errorDescription();
    } catch (const TransportError &error) {
        return QStringLiteral("TransportError: %1").arg(int(error.error()));
    } catch (const DecodingError &error) {
        return QStringLiteral("DecodingError at %1: %2").arg(error.keyPath(), error.problem());
    }
}

// The most this process has held resident since it started, in KiB.
qint64 peakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().chopped(3).trimmed().toLongLong();
    }
    return -1;
}

OrvoClient clientOf(const QStringList &arguments)
{
    return OrvoClient(OrvoConfiguration::make(QUrl(arguments.value(2)), 53, 10, 30),
        SessionCredential::parse(arguments.value(3)));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    QString outcome;
    if (mode == QStringLiteral("board") && arguments.size() == 4) {
        const OrvoClient client = clientOf(arguments);
        outcome = outcomeOf(
            [&] { return QStringLiteral("tickets %1").arg(Await::result(client.board({})).data.size()); });
    } else if (mode == QStringLiteral("attachment") && arguments.size() == 6) {
        const OrvoClient client = clientOf(arguments);
        TicketAttachment image;
        image.id = 1;
        image.fileName = QStringLiteral("a.png");
        image.contentType = QStringLiteral("image/png");
        image.url = arguments.at(4);
        const qint64 maximum = arguments.at(5).toLongLong();
        outcome = outcomeOf([&] {
            return QStringLiteral("bytes %1").arg(Await::result(client.attachment(image, maximum)).size());
        });
    } else if (mode == QStringLiteral("feed") && arguments.size() == 3) {
        const AppUpdateClient client = AppUpdateClient::make(QUrl(arguments.at(2)), 30);
        outcome = outcomeOf([&] {
            return Await::result(client.check(QStringLiteral("0.0.1"))) ? QStringLiteral("release")
                                                                        : QStringLiteral("no release");
        });
    } else {
        std::fprintf(stderr, "usage: fetch_worker board|attachment|feed ...\n");
        return 2;
    }
    const QJsonObject report { { QStringLiteral("outcome"), outcome },
        { QStringLiteral("peak_kib"), peakKiB() } };
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    return 0;
}
