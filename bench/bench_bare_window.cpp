// A bare Qt Quick window, built like the application, for bench/e2e: with
// ORVO_KANBAN_REPORT_FIRST_FRAME set it prints the wall-clock time of its first
// swapped frame, as the application does; "stop" then stops the process
// (SIGSTOP) so that its memory can be read at that moment.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/BenchBareWindow/BareWindow.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    const QByteArray mode = qgetenv("ORVO_KANBAN_REPORT_FIRST_FRAME");
    if (window && !mode.isEmpty()) {
        static std::atomic<bool> reported = false;
        // The list fills its delegates while the first frame is prepared, so
        // the first swapped frame already shows them.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [mode] {
                if (reported.exchange(true))
                    return;
                timespec now {};
                ::clock_gettime(CLOCK_REALTIME, &now);
                std::printf("orvo-probe first-frame epoch_ms=%.3f\n",
                    double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6);
                std::fflush(stdout);
                if (mode == "stop")
                    ::raise(SIGSTOP);
                else if (mode == "quit")
                    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }
    return QGuiApplication::exec();
}
