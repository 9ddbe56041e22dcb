#include "App/MemoryReturn.h"
#include "App/OrvoKanbanApp.h"
#include "App/PageColourScheme.h"
#include "App/StartupNoise.h"
#include "App/WaylandSeat.h"
#include "Storage/AppFolders.h"

#include <QGuiApplication>
#include <QIcon>
#include <QNetworkProxyFactory>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

namespace {

const char usage[] = "Usage: orvo-kanban [--session-file PATH]\n"
                     "\n"
                     "A read-only Kanban board for the Orvo project-management service.\n"
                     "\n"
                     "Options:\n"
                     "  --session-file PATH  sign in with the auth_cookie value (or its JSON object)\n"
                     "                       stored in PATH, then show the board\n"
                     "  --help               show this help and exit\n"
                     "  --version            show the version and exit\n"
                     "\n"
                     "Environment:\n"
                     "  ORVO_KANBAN_EXTRA_CA_CERTS  PEM file of certificate authorities to trust\n"
                     "                              in addition to the system's\n";

// How long quitting waits for the caches' workers to finish what they do.
constexpr int quitGraceMilliseconds = 1000;

} // namespace

int main(int argc, char *argv[])
{
    // Answered before any GUI object exists, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("orvo-kanban %s\n", ORVO_KANBAN_VERSION);
            return 0;
        }
    }
    // Before any thread has made a heap of its own.
    (void)MemoryReturn::configure();
    StartupNoise::quieten();
    OrvoKanbanApp::prepareRendering();
    OrvoKanbanApp::prepareWebEngine();
    // Before Qt's Wayland platform connects: it would crash on a compositor without a seat.
    (void)WaylandSeat::avoidSeatlessCrash(argc, argv);

    QGuiApplication app(argc, argv);
    MemoryReturn::returnFreedWhenWindowsGo();
    QGuiApplication::setApplicationName(QStringLiteral("Orvo Kanban"));
    QGuiApplication::setDesktopFileName(QStringLiteral(ORVO_KANBAN_APP_ID));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral(ORVO_KANBAN_APP_ID), QIcon(QStringLiteral(":/OrvoKanban/app-icon.svg"))));
    QGuiApplication::setApplicationVersion(QStringLiteral(ORVO_KANBAN_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    PageColourScheme::followPalette();
    // https_proxy, no_proxy and friends, as every other program on the desktop.
    QNetworkProxyFactory::setUseSystemConfiguration(true);

    // A broken install stops here, with the message, before any window shows.
    (void)AppFolders::bundlePath();

    int status = 1;
    {
        OrvoKanbanApp application(QGuiApplication::arguments());
        if (application.start())
            status = QGuiApplication::exec();
    }
    // The application object waits for every worker of the thread pool, with
    // no end, when it goes. Nothing they do has to finish: past a moment the
    // process ends without them, as after a crash, which every store survives
    // (an open transaction rolls back, a temporary is swept by the next write).
    if (!QThreadPool::globalInstance()->waitForDone(quitGraceMilliseconds)) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
