#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

// One fetch by fetch_worker (tests/fetch_worker.cpp), a process of its own,
// so that its peak memory is the fetch's and not the whole test run's. Tests
// that use it define FETCH_WORKER as the worker's path.
struct FetchReport {
    QString outcome;
    qint64 peakKiB = -1;
    QString failure; // why there is no report; empty when there is one
};

// The most any one fetch may hold, whatever the answer: far above what a
// bounded answer needs, far below what an inflated bomb takes.
inline constexpr qint64 maximumFetchPeakKiB = 300'000'000 / 1024;

inline FetchReport runFetchWorker(const QStringList &arguments)
{
    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start(QStringLiteral(FETCH_WORKER), arguments);
    FetchReport report;
    // Generous: a sanitizer build inflating a bomb the old way takes a while.
    if (!worker.waitForFinished(120000)) {
        worker.kill();
        worker.waitForFinished();
        report.failure = QStringLiteral("the worker did not finish");
        return report;
    }
    if (worker.exitStatus() != QProcess::NormalExit || worker.exitCode() != 0) {
        report.failure = QStringLiteral("the worker ended with status %1, code %2")
                             .arg(int(worker.exitStatus()))
                             .arg(worker.exitCode());
        return report;
    }
    const QJsonObject line = QJsonDocument::fromJson(worker.readAllStandardOutput()).object();
    report.outcome = line.value(QLatin1StringView("outcome")).toString();
    report.peakKiB = line.value(QLatin1StringView("peak_kib")).toInteger(-1);
    if (report.peakKiB < 0)
        report.failure = QStringLiteral("the worker reported no peak");
    return report;
}
