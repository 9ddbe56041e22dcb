#include "App/OrvoKanbanApp.h"
#include "App/PreviewWarmUp.h"
#include "Await.h"
#include "Client/KanbanError.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "Models/TicketDetailModel.h"
#include "SavedBoards/SavedBoardStore.h"
#include "Storage/AppFolders.h"
#include "Storage/CredentialStore.h"
#include "Storage/PreferencesStore.h"

#include <QByteArray>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::findItem;
using GuiTest::itemWithText;

namespace {

const char quitWorkerOption[] = "--quit-worker";

// Whether Qt WebEngine's library is loaded into this process.
bool webEngineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

void clickCentre(QQuickWindow *window, QQuickItem *item)
{
    QVERIFY(item);
    QTest::mouseClick(window, Qt::LeftButton, {},
        item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The program as main runs it, with the session file of the home the parent
// made; once the first board request is out, the user closes the board
// window, which quits the program (the offscreen platform knows no key for
// the Quit shortcut). Prints "quitting" just before.
int runQuitWorker(int argc, char *argv[])
{
    OrvoKanbanApp::prepareWebEngine();
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    OrvoKanbanApp application(
        { QStringLiteral("orvo-kanban"), QStringLiteral("--session-file"), QString::fromLocal8Bit(argv[2]) });
    if (!application.start())
        return 2;
    QQuickWindow *window = application.boardWindow();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!window->isActive()) {
            window->requestActivate();
            return;
        }
        if (!application.boardSource().loading())
            return;
        poll.stop();
        QTimer::singleShot(500, &app, [window] {
            std::puts("quitting");
            std::fflush(stdout);
            window->close();
        });
    });
    poll.start();
    return QGuiApplication::exec();
}

// What the process writes to its standard error while this lives, into a file.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(QString path) : m_path(std::move(path))
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int file = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (m_saved >= 0 && file >= 0)
            ::dup2(file, STDERR_FILENO);
        if (file >= 0)
            ::close(file);
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    // Everything written so far; the capture ends.
    [[nodiscard]] QString take()
    {
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_path;
    int m_saved = -1;
};

} // namespace

// The application from its start to its end, each test with an application
// object of its own over one signed-in home: what stored preferences make of
// the board, changes made while the first board loads, and quitting.
class TestStartup : public QObject, public SignedInWindow {
    Q_OBJECT

    QString m_sessionFile;

    // Started as main starts it: the start-up task, then the window.
    [[nodiscard]] bool launch()
    {
        m_app = std::make_unique<OrvoKanbanApp>(
            QStringList { QStringLiteral("orvo-kanban"), QStringLiteral("--session-file"), m_sessionFile });
        if (!m_app->start())
            return false;
        m_window = m_app->boardWindow();
        return m_window && QTest::qWaitForWindowExposed(m_window);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_service.start());
        m_sessionFile = GuiTest::signInHome(m_home, m_service);
        QVERIFY(!m_sessionFile.isEmpty());
    }

    void init()
    {
        m_service.clearFaults();
        m_service.clearLog();
    }

    void cleanup()
    {
        m_app.reset();
        m_window = nullptr;
        PreferencesStore::standard().remove(QStringLiteral("autoReloadSeconds"));
        PreferencesStore::standard().setBoolean(QStringLiteral("hideDone"), false);
        // Each test starts as a first start: no board of an earlier one shows at once.
        QFile::remove(AppFolders::applicationSupport() + u'/' + SavedBoardStore::fileName);
    }

    void cleanupTestCase() { QVERIFY(GuiTest::flushRendererTextures()); }

    // The stored value goes through the picker's choices before any timer
    // starts, in the board window and in the detail window. Nothing happening
    // can only be seen by waiting: a row that names a choice shows the wait is
    // long enough to see a reload.
    // First of the tests, while no window of this process has loaded the web
    // engine (its libraries stay mapped once loaded): the board's first frame
    // comes without it, and the warm-up after it loads the preview's module
    // from the build tree, as the installed program does from its own folder.
    void theWebEngineLoadsOnlyAfterTheFirstBoard()
    {
        QVERIFY(!webEngineMapped());
        m_app = std::make_unique<OrvoKanbanApp>(
            QStringList { QStringLiteral("orvo-kanban"), QStringLiteral("--session-file"), m_sessionFile });
        QVERIFY(m_app->start());
        m_window = m_app->boardWindow();
        QVERIFY(m_window);
        bool framed = false;
        bool mappedAtTheFirstFrame = true;
        connect(
            m_window, &QQuickWindow::afterAnimating, this,
            [&] {
                if (!std::exchange(framed, true))
                    mappedAtTheFirstFrame = webEngineMapped();
            },
            Qt::DirectConnection);
        QVERIFY(QTest::qWaitForWindowExposed(m_window, 30000));
        QTRY_VERIFY(framed);
        QVERIFY(!mappedAtTheFirstFrame);
        auto *warmUp = m_window->findChild<PreviewWarmUp *>();
        QVERIFY(warmUp);
        QTRY_VERIFY_WITH_TIMEOUT(warmUp->finished(), 60000);
        QVERIFY(warmUp->warmed());
        QVERIFY(webEngineMapped());
    }

    // --session-file names a session that cannot be used: its own reason is
    // shown and printed on standard error, and the board waits for a session
    // in the connection dialog rather than signing in with the one stored by
    // an earlier run.
    void anUnusableSessionFileIsReportedAndNotReplaced_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: there is no file
        QTest::addColumn<QString>("message"); // %1: the file's path
        QJsonObject expired = QJsonDocument::fromJson(m_service.sessionText().toUtf8()).object();
        expired.insert("expiry", "1000000000");
        QTest::newRow("missing") << QByteArray()
                                 << "Could not read the session file “%1”: No such file or directory";
        QTest::newRow("expired") << QJsonDocument(expired).toJson(QJsonDocument::Compact)
                                 << KanbanError::expiredSession().errorDescription();
        QTest::newRow("not a session")
            << QByteArray("hello") << KanbanError::invalidSession().errorDescription();
        QTest::newRow("empty") << QByteArray("") << KanbanError::invalidSession().errorDescription();
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe{}")
                                   << "Could not read the session file “%1”: it is not UTF-8 text.";
    }

    void anUnusableSessionFileIsReportedAndNotReplaced()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString host = m_service.apiURL().host();
        const CredentialStore credentials;
        credentials.save(m_service.sessionText(), host);
        const QString path = m_home.filePath("unusable-session.json");
        QFile::remove(path);
        if (!content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        if (message.contains("%1"))
            message = message.arg(path);

        m_app = std::make_unique<OrvoKanbanApp>(
            QStringList { QStringLiteral("orvo-kanban"), QStringLiteral("--session-file"), path });
        StandardErrorCapture standardError(m_home.filePath("stderr.txt"));
        QVERIFY(m_app->start());
        BoardSource &model = m_app->boardSource();
        QTRY_VERIFY(model.needsConnection());
        const QString printed = standardError.take();
        QVERIFY2(printed.contains("orvo-kanban: " + message + "\n"), qPrintable(printed));

        m_window = m_app->boardWindow();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(model.error(), message);
        QVERIFY(!model.isConnected());
        // The connection dialog, saying why, over the invitation to connect.
        QTRY_VERIFY(itemWithText(m_window, "Orvo Connection"));
        QQuickItem *reason = findItem(
            m_window->contentItem(), [](QQuickItem *item) { return item->objectName() == "reasonText"; });
        QVERIFY(reason);
        QCOMPARE(reason->property("text").toString(), message);
        QVERIFY(itemWithText(m_window, "Connect to your board"));
        QVERIFY(!model.loading());
        // The stored session was neither used nor touched.
        QCOMPARE(m_service.log().size(), 0);
        QCOMPARE(credentials.read(host), m_service.sessionText());
        QVERIFY(GuiTest::saveScreenshot(m_window,
            QStringLiteral("session-file-") + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-')));
    }

    void storedAutoReloadOutsideTheChoicesIsOff_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("picker");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("1 names no choice") << 1 << "Auto reload: Off" << false;
        QTest::newRow("2 names no choice") << 2 << "Auto reload: Off" << false;
        QTest::newRow("5 is a choice") << 5 << "Auto reload: 5s" << true;
    }

    void storedAutoReloadOutsideTheChoicesIsOff()
    {
        QFETCH(int, stored);
        QFETCH(QString, picker);
        QFETCH(bool, reloads);
        PreferencesStore::standard().setInteger(QStringLiteral("autoReloadSeconds"), stored);
        QVERIFY(launch());
        BoardSource &model = m_app->boardSource();
        QTRY_VERIFY(model.content().backlog().has_value());
        QTRY_VERIFY(!model.loading());
        QQuickItem *choice = findItem(m_window->contentItem(), [](QQuickItem *item) {
            return item->property("displayText").toString().startsWith("Auto reload");
        });
        QVERIFY(choice);
        QCOMPARE(choice->property("displayText").toString(), picker);

        const int waitMilliseconds = 2500;
        const int reloadMilliseconds = 8000;
        m_service.clearLog();
        if (reloads)
            QTRY_VERIFY_WITH_TIMEOUT(m_service.boardRequests() >= 1, reloadMilliseconds);
        else
            QTest::qWait(waitMilliseconds);
        QCOMPARE(m_service.boardRequests() > 0, reloads);

        // The detail window gets the same stored value from the board window.
        QTRY_VERIFY(!model.loading());
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        QTest::keyClick(m_window, Qt::Key_Right);
        QVERIFY(model.highlight().highlightedTicketID());
        const QString path
            = QStringLiteral("/api/v1/tickets/%1").arg(*model.highlight().highlightedTicketID());
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(GuiTest::otherWindow(m_window));
        QTRY_VERIFY(!m_service.log(path).isEmpty()); // its own first load
        QTest::qWait(200);
        m_service.clearLog();
        if (reloads)
            QTRY_VERIFY_WITH_TIMEOUT(!m_service.log(path).isEmpty(), reloadMilliseconds);
        else
            QTest::qWait(waitMilliseconds);
        QCOMPARE(!m_service.log(path).isEmpty(), reloads);
        GuiTest::otherWindow(m_window)->close();
        QTRY_VERIFY(!GuiTest::otherWindow(m_window));
    }

    // The first board of a signed-in user is still loading (no backlog is known
    // yet) when the user changes a filter: the change supersedes that load, and
    // the reload that follows brings the board.
    void filterChangedDuringTheFirstLoadStillShowsTheBoard_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("Hide done") << "hide done";
        QTest::newRow("search text") << "search";
    }

    void filterChangedDuringTheFirstLoadStillShowsTheBoard()
    {
        QFETCH(QString, change);
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 1.5 }, { "times", 1 } });
        QVERIFY(launch());
        BoardSource &model = m_app->boardSource();
        QVERIFY(model.loading());
        QVERIFY(itemWithText(m_window, "Loading board…"));
        QVERIFY(!itemWithText(m_window, "Connect to your board"));
        if (change == u"hide done") {
            QQuickItem *hideDone = findItem(m_window->contentItem(), [](QQuickItem *item) {
                return item->inherits("QQuickCheckBox") && item->property("text").toString() == u"Hide done";
            });
            clickCentre(m_window, hideDone);
            QVERIFY(model.content().hideDone());
        } else {
            QQuickItem *search = findItem(m_window->contentItem(), [](QQuickItem *item) {
                return item->property("placeholderText").toString() == u"Ticket ID, key or title…";
            });
            QVERIFY(search);
            search->forceActiveFocus();
            for (const char c : QByteArray("upload"))
                QTest::keyClick(m_window, c);
            QCOMPARE(model.content().search(), "upload");
        }

        // Superseded, the first load gives way to the reload: the board is
        // still on its way, not waiting for a session.
        QVERIFY(!itemWithText(m_window, "Connect to your board"));
        QTRY_VERIFY_WITH_TIMEOUT(model.content().backlog().has_value(), 10000);
        QTRY_VERIFY(!model.loading());
        QCOMPARE(m_service.boardRequests(), 2); // the first load and the one reload
        QCOMPARE(model.error(), QString());
        QVERIFY(!model.needsConnection());
        QCOMPARE(model.content().appliedFilters(), model.content().filters());
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
        QVERIFY(!itemWithText(m_window, "Connect to your board"));
        QVERIFY(GuiTest::saveScreenshot(
            m_window, QStringLiteral("first-load-") + QString(change).replace(u' ', u'-')));
    }

    // A service that answers within the deadline: the window waits for the
    // board and shows with it, so that its first frame holds the cards, not
    // the placeholder of a board still loading.
    void theFirstFrameHoldsTheCards()
    {
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 0.5 }, { "times", 1 } });
        m_app = std::make_unique<OrvoKanbanApp>(
            QStringList { QStringLiteral("orvo-kanban"), QStringLiteral("--session-file"), m_sessionFile });
        m_app->setShowDeadline(std::chrono::seconds(60));
        QVERIFY(m_app->start());
        m_window = m_app->boardWindow();
        QVERIFY(m_window);
        QVERIFY(m_app->boardSource().loading());
        QVERIFY(!m_window->isVisible());
        bool framed = false;
        bool cards = false;
        bool placeholder = false;
        // On the GUI thread, with the frame's items laid out, before it is drawn.
        connect(
            m_window, &QQuickWindow::afterAnimating, this,
            [&] {
                if (std::exchange(framed, true))
                    return;
                cards = findItem(m_window->contentItem(), [](QQuickItem *item) {
                    return item->isVisible()
                        && QByteArray(item->metaObject()->className()).startsWith("TicketCard");
                });
                placeholder = itemWithText(m_window, "Connect to your board");
            },
            Qt::DirectConnection);
        QVERIFY(QTest::qWaitForWindowExposed(m_window, 30000));
        QTRY_VERIFY(framed);
        QVERIFY(!m_app->boardSource().loading());
        QVERIFY(cards);
        QVERIFY(!placeholder);
        QVERIFY(GuiTest::saveScreenshot(m_window, QStringLiteral("first-frame-with-cards")));
    }

    // The start-up task runs under the application's cancellation: when the
    // application goes (as main lets it go once the event loop has quit), the
    // first board's request is given up at once, not left open.
    void quitGivesUpTheFirstLoad()
    {
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 20.0 } });
        QVERIFY(launch());
        QVERIFY(m_app->boardSource().loading());
        QTRY_COMPARE(m_service.boardRequests(), 1);
        QVERIFY(!m_service.log("/api/v1/tickets").constFirst().abandoned);
        m_app.reset();
        QTRY_VERIFY_WITH_TIMEOUT(m_service.log("/api/v1/tickets").constFirst().abandoned, 5000);
    }

    // Quitting while the first board takes 20 s ends the program at once, as
    // the real program ends: in a process of its own.
    void quitDuringASlowFirstLoadEndsAtOnce()
    {
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 20.0 } });
        QProcess worker;
        worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer sinceQuit;
        qint64 quitMilliseconds = -1;
        QByteArray output;
        connect(&worker, &QProcess::readyReadStandardOutput, this, [&] {
            output += worker.readAllStandardOutput();
            if (output.contains("quitting") && !sinceQuit.isValid())
                sinceQuit.start();
        });
        connect(&worker, &QProcess::finished, this,
            [&] { quitMilliseconds = sinceQuit.isValid() ? sinceQuit.elapsed() : -1; });
        worker.start(QCoreApplication::applicationFilePath(), { quitWorkerOption, m_sessionFile });
        QVERIFY(worker.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(sinceQuit.isValid(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(worker.state(), QProcess::NotRunning, 10000);
        QVERIFY(quitMilliseconds >= 0);
        QCOMPARE(worker.exitStatus(), QProcess::NormalExit);
        QCOMPARE(worker.exitCode(), 0);
        // The bound leaves room for a loaded machine; the service holds the
        // board for 20 s.
        QVERIFY2(quitMilliseconds < 3000, qPrintable(QString::number(quitMilliseconds)));
        QCOMPARE(m_service.boardRequests(), 1);

        // Nothing half-written: no temporary left, and what the start wrote reads back.
        for (const QString &folder : { m_home.filePath("config"), m_home.filePath("data") }) {
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                QVERIFY2(!file.endsWith(".tmp"), qPrintable(file));
            }
        }
        QFile preferences(m_home.filePath("config/Orvo Kanban/preferences.json"));
        QVERIFY(preferences.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(preferences.readAll()).isObject());
        QCOMPARE(CredentialStore().read(m_service.apiURL().host()), m_service.sessionText());
    }

    // Stores the application is given, not the user's folders, hold what the
    // board reads and writes: the settings and filters it starts with, the
    // session it is given, the tickets it opens.
    void theBoardKeepsItsFilesInTheStoresItIsGiven()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString host = m_service.apiURL().host();
        const QString standardSession = CredentialStore().read(host);
        PreferencesStore preferences(folder.filePath("preferences.json"));
        // The service's settings, as the home's preferences have them.
        ConnectionSettings settings = ConnectionSettings::load(PreferencesStore::standard());
        settings.pageSize = 7;
        settings.save(preferences);
        preferences.setBoolean(QStringLiteral("hideDone"), true);
        BoardStores stores { CredentialStore(folder.filePath("sessions")), &preferences,
            folder.filePath("tickets.sqlite3") };

        m_app = std::make_unique<OrvoKanbanApp>(
            QStringList { QStringLiteral("orvo-kanban"), QStringLiteral("--session-file"), m_sessionFile },
            std::move(stores));
        BoardSource &model = m_app->boardSource();
        QCOMPARE(model.settings().pageSize, 7);
        QVERIFY(model.content().hideDone());
        Await::result(m_app->bootstrap());
        QCOMPARE(model.error(), QString());
        QVERIFY(model.content().backlog().has_value());
        QCOMPARE(CredentialStore(folder.filePath("sessions")).read(host), m_service.sessionText());
        QCOMPARE(CredentialStore().read(host), standardSession);

        const Ticket first = model.content().tickets().constFirst();
        std::unique_ptr<TicketDetailModel> detail = model.makeDetailModel(first);
        Await::result(detail->load());
        QVERIFY(detail->hasTicket());
        QVERIFY(QFile::exists(folder.filePath("tickets.sqlite3")));
        QCOMPARE(PreferencesStore::standard().integer(QStringLiteral("pageSize")), 10);
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], quitWorkerOption) == 0)
        return runQuitWorker(argc, argv);
    GuiTest::Application app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
