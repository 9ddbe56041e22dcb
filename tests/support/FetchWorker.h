#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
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
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's shadow memory counts in the peak too, several times what
// the fetch holds; an unbounded bomb still takes gigabytes past this.
inline constexpr qint64 maximumFetchPeakKiB = 4 * (300'000'000 / 1024);
#else
inline constexpr qint64 maximumFetchPeakKiB = 300'000'000 / 1024;
#endif

inline FetchReport runFetchWorker(const QStringList &arguments)
{
    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // AddressSanitizer holds on to freed memory (256 MB of it by default) to
    // catch late uses; resident, it would be the sanitizer's peak, not the
    // fetch's. Without a sanitizer the variable means nothing.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        (sanitizer.isEmpty() ? QString() : sanitizer + u':')
            + QStringLiteral("quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
    worker.setProcessEnvironment(environment);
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
