// A bare Qt Quick window, built like the application, for bench/e2e: with
// ORVO_KANBAN_REPORT_FIRST_FRAME set it prints the wall-clock time of its first
// swapped frame, as the application does; "stop" then stops the process
// (SIGSTOP) so that its memory can be read at that moment. With
// ORVO_KANBAN_PROBE_WHEEL=N it then turns the wheel N notches over the list,
// one every 16 ms, and prints the times between the frames swapped meanwhile,
// as the application's probe does; ORVO_KANBAN_BARE_DELEGATES sets the
// length of the list (200). Built a second time with Qt WebEngine linked and
// initialised as the application does, to tell what that alone costs.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#ifdef BARE_WINDOW_WITH_WEB_ENGINE
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#endif

namespace {

qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double quantile(QList<double> values, double q)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, qsizetype(q * double(values.size()))));
}

// Turns the wheel over the middle of the window and prints the frame times, then quits.
void turnWheel(QQuickWindow *window, int notches)
{
    struct Run {
        std::mutex lock;
        QList<qint64> swaps;
        int sent = 0;
        qint64 first = 0;
        qint64 last = 0;
        QTimer timer;
    };
    auto run = std::make_shared<Run>();
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [run] {
            const std::lock_guard<std::mutex> hold(run->lock);
            run->swaps.append(steadyNow());
        },
        Qt::DirectConnection);
    run->timer.setInterval(16);
    run->first = steadyNow();
    QObject::connect(&run->timer, &QTimer::timeout, window, [window, notches, run] {
        if (run->sent == notches) {
            run->timer.stop();
            run->last = steadyNow();
            QTimer::singleShot(100, window, [run, notches] {
                QList<double> intervals;
                const std::lock_guard<std::mutex> hold(run->lock);
                for (qsizetype i = 1; i < run->swaps.size(); ++i) {
                    if (run->swaps[i - 1] >= run->first && run->swaps[i] <= run->last)
                        intervals.append(double(run->swaps[i] - run->swaps[i - 1]) / 1e6);
                }
                std::printf("orvo-probe wheel-frames n=%d frames=%d p50_ms=%.2f p90_ms=%.2f\n", notches,
                    int(intervals.size()), quantile(intervals, 0.5), quantile(intervals, 0.9));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
            return;
        }
        ++run->sent;
        const QPointF at(window->width() / 2.0, window->height() / 2.0);
        QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        // Flickable reckons the wheel's speed from the events' times, as a real device stamps them.
        wheel.setTimestamp(quint64(steadyNow() / 1000000));
        QCoreApplication::sendEvent(window, &wheel);
    });
    run->timer.start();
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef BARE_WINDOW_WITH_WEB_ENGINE
    QtWebEngineQuick::initialize();
    const QUrl page(QStringLiteral("qrc:/web/BenchBareWindowWeb/BareWindow.qml"));
#else
    const QUrl page(QStringLiteral("qrc:/BenchBareWindow/BareWindow.qml"));
#endif
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    bool ok = false;
    const int delegates = qEnvironmentVariableIntValue("ORVO_KANBAN_BARE_DELEGATES", &ok);
    engine.setInitialProperties({ { QStringLiteral("delegates"), ok ? delegates : 200 } });
    engine.load(page);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const QByteArray mode = qgetenv("ORVO_KANBAN_REPORT_FIRST_FRAME");
    const int notches = qEnvironmentVariableIntValue("ORVO_KANBAN_PROBE_WHEEL");
    const int pause = qEnvironmentVariableIntValue("ORVO_KANBAN_PROBE_PAUSE_MS", &ok);
    if (window && !mode.isEmpty()) {
        static std::atomic<bool> reported = false;
        // The list fills its delegates while the first frame is prepared, so
        // the first swapped frame already shows them.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [window, mode, notches, pause = ok ? pause : 1500] {
                if (reported.exchange(true))
                    return;
                timespec now {};
                ::clock_gettime(CLOCK_REALTIME, &now);
                std::printf("orvo-probe first-frame epoch_ms=%.3f\n",
                    double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6);
                std::fflush(stdout);
                if (mode == "stop")
                    ::raise(SIGSTOP);
                if (notches > 0)
                    QMetaObject::invokeMethod(
                        window,
                        [window, notches, pause] {
                            QTimer::singleShot(
                                pause, window, [window, notches] { turnWheel(window, notches); });
                        },
                        Qt::QueuedConnection);
                else if (mode == "quit")
                    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    return QGuiApplication::exec();
}
