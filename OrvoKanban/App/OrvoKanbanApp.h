#pragma once

#include "Client/Cancellation.h"
#include "Models/BoardStores.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class AppUpdateModel;
class BoardContent;
class BoardHighlight;
class BoardModel;
class BoardSource;
class DesktopNotifier;
class TicketNotifications;
class QQmlApplicationEngine;
class QQuickWindow;

// The application: one board model and one update model for the whole run,
// the board window, and the start-up task that signs in from --session-file
// and loads the board.
class OrvoKanbanApp : public QObject {
    Q_OBJECT

public:
    explicit OrvoKanbanApp(QStringList arguments, QObject *parent = nullptr);
    // The board keeps its sessions, preferences and ticket cache in these
    // stores instead of the user's folders.
    OrvoKanbanApp(QStringList arguments, BoardStores stores, QObject *parent = nullptr);
    ~OrvoKanbanApp() override;

    [[nodiscard]] BoardModel &model() const { return *m_model; }
    // The board model's parts, for what needs one of them only.
    [[nodiscard]] BoardContent &boardContent() const;
    [[nodiscard]] BoardHighlight &boardHighlight() const;
    [[nodiscard]] BoardSource &boardSource() const;
    [[nodiscard]] AppUpdateModel &updates() const { return *m_updates; }

    // What the program does once this object exists: the start-up task under
    // the application's cancellation, the board window, the web engine's
    // warm-up. The window shows once the first board answer is in (or failed,
    // or a saved board is shown), or after showDeadline() when the service is
    // slow, so that its first frame already holds the cards. False when the
    // window could not be made.
    bool start();
    enum class Showing { AtOnce, WithTheFirstBoard };
    // Opens the board window; false when it could not be made.
    bool openWindow(Showing showing = Showing::AtOnce);
    // How long start() waits for the first board once the window is made.
    [[nodiscard]] std::chrono::milliseconds showDeadline() const { return m_showDeadline; }
    void setShowDeadline(std::chrono::milliseconds deadline) { m_showDeadline = deadline; }
    [[nodiscard]] QQuickWindow *boardWindow() const;
    // Starts the web engine once the first board is on screen and the event
    // loop is idle, so that the first card opens as fast as any later one.
    void warmUpPreviewWhenIdle();
    // Reads the session file when the arguments name one, signs in with it,
    // then loads the board. A session file that cannot be read or holds no
    // usable session ends the start-up with its reason shown and on standard
    // error, the board waiting for a connection.
    QCoro::Task<> bootstrap(CancellationToken cancel = {});

    // The path after the first "--session-file", if any follows it.
    [[nodiscard]] static std::optional<QString> sessionFileArgument(const QStringList &arguments);

    // Settings the web engine needs made before the application object
    // exists; the web engine itself is loaded with the first preview.
    static void prepareWebEngine();
    // Settings of the scene graph, read when the first window is made.
    static void prepareRendering();

private:
    void showWithTheFirstBoard(QQuickWindow *window);
    // The views' account and backlog preferences are those of the board's
    // account and backlog.
    void followBoardWithPreferences();
    // Signs in with the session in the file; the reason when it cannot.
    std::optional<QString> signInFromFile(const QString &path);

    QStringList m_arguments;
    BoardModel *m_model = nullptr;
    AppUpdateModel *m_updates = nullptr;
    DesktopNotifier *m_notifier = nullptr;
    TicketNotifications *m_notifications = nullptr;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::chrono::milliseconds m_showDeadline { 300 };
    // Cancels the start-up task when the application quits, so that a slow
    // first load does not hold the process.
    CancellationSource m_startup;
};
