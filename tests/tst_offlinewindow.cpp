#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "Models/ColumnTicketsModel.h"
#include "Preview/MarkdownPreviewController.h"
#include "SavedBoards/SavedBoardStore.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::itemWithText;

// The application started again without the service, as on a train: the
// board of the last run is on screen, marked as saved, and its cards open
// their saved tickets. Real windows, the real web engine, fake-orvo stopped.
class TestOfflineWindow : public QObject, public SignedInWindow {
    Q_OBJECT

    QString m_savedDescription;

    void screenshot(QQuickWindow *window, const QString &name)
    {
        QVERIFY(GuiTest::saveScreenshot(window, name));
    }

    QQuickItem *savedBoardLabel() const
    {
        return GuiTest::findItem(m_window->contentItem(),
            [](QQuickItem *item) { return item->objectName() == u"savedBoard" && item->isVisible(); });
    }

    // Return on the first card of the "To Do" column; the detail window's status.
    void openFirstToDoCard(const QString &freshness)
    {
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        m_app->boardHighlight().setHighlightedTicketAndColumn(1018);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(GuiTest::otherWindow(m_window));
        QQuickWindow *detail = GuiTest::otherWindow(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(detail));
        QTRY_VERIFY(detail->title().startsWith("MOB-118"));
        QTRY_VERIFY_WITH_TIMEOUT(itemWithText(detail, freshness), 20000);
    }

    void closeDetail()
    {
        QQuickWindow *detail = GuiTest::otherWindow(m_window);
        QVERIFY(detail);
        detail->requestActivate();
        QTRY_VERIFY(detail->isActive());
        QTest::keyClick(detail, Qt::Key_Escape);
        QTRY_VERIFY(!GuiTest::otherWindow(m_window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startSignedIn());
        QVERIFY(showBoard());
        QVERIFY(!savedBoardLabel());
        // Opened once, so its ticket is saved too.
        openFirstToDoCard("Up to date");
        const QJsonArray tickets = m_service.fixture()
                                       .value("boards")
                                       .toObject()
                                       .value("53")
                                       .toObject()
                                       .value("tickets")
                                       .toArray();
        for (const QJsonValue &t : tickets) {
            if (t.toObject().value("id").toInteger() == 1018)
                m_savedDescription = t.toObject()
                                         .value("description")
                                         .toString()
                                         .section(u'\n', 0, 0)
                                         .remove(u'#')
                                         .trimmed();
        }
        QVERIFY(!m_savedDescription.isEmpty());
        closeDetail();
    }

    void cleanupTestCase()
    {
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(GuiTest::flushRendererTextures());
    }

    // A slow service: the saved board is there at once and usable, with no
    // overlay over it, until the live board takes its place.
    void theSavedBoardIsUsableWhileTheRefreshRuns()
    {
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 3.0 }, { "times", 1 } });
        QVERIFY(restartApp());
        QCoro::Task<> startup = m_app->bootstrap();
        QTRY_VERIFY(savedBoardLabel());
        QVERIFY(savedBoardLabel()->property("text").toString().startsWith("Saved board · "));
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
        QVERIFY(itemWithText(m_window, "42 loaded · Load more within each column"));
        QVERIFY(m_app->boardSource().loading());
        QVERIFY(!itemWithText(m_window, "Loading board…"));
        QVERIFY(!itemWithText(m_window, "Connect to your board"));
        screenshot(m_window, "board-saved-loading");
        Await::result(std::move(startup));
        QTRY_VERIFY(!savedBoardLabel());
        QCOMPARE(m_app->boardSource().error(), QString());
    }

    void aRestartWithTheServiceStoppedShowsTheSavedBoard()
    {
        m_service.stop();
        QVERIFY(restartApp());
        Await::result(m_app->bootstrap());
        QVERIFY(!m_app->boardSource().error().isEmpty());
        QTRY_VERIFY(savedBoardLabel());
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
        QVERIFY(itemWithText(m_window, m_app->boardSource().error()));
        QVERIFY(itemWithText(m_window, "Retry"));
        QVERIFY(!itemWithText(m_window, "Connect to your board"));
        QVERIFY(!itemWithText(m_window, "Orvo Connection"));
        screenshot(m_window, "board-saved-offline");

        openFirstToDoCard("Saved copy · offline");
        // The saved ticket's description, rendered by the page.
        QQuickWindow *detail = GuiTest::otherWindow(m_window);
        QTRY_VERIFY(detail->findChild<QQuickItem *>(QStringLiteral("preview")));
        QQuickItem *preview = detail->findChild<QQuickItem *>(QStringLiteral("preview"));
        auto *controller = preview->property("controller").value<MarkdownPreviewController *>();
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller->ready(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            GuiTest::evaluateInPage(preview, "document.getElementById('content').innerText")
                .toString()
                .contains(m_savedDescription),
            20000);
        screenshot(detail, "detail-saved-offline");
        closeDetail();
    }

    // Typing into the search field, and "My tickets", still narrow the board.
    void searchingOfflineFiltersTheSavedBoard()
    {
        auto *search = GuiTest::findItem(m_window->contentItem(), [](QQuickItem *item) {
            return item->property("placeholderText").toString() == u"Ticket ID, key or title…";
        });
        QVERIFY(search);
        search->forceActiveFocus();
        for (const char c : QByteArray("pinch"))
            QTest::keyClick(m_window, c);
        QTRY_VERIFY(m_app->boardSource().filteredOffline());
        QTRY_VERIFY(!m_app->boardSource().loading());
        QVERIFY(savedBoardLabel()->property("text").toString().endsWith(" · filtered offline"));
        // Filtered here, every column is one whole page: nothing more to load.
        QTRY_VERIFY(itemWithText(m_window, "1 loaded"));
        QTRY_VERIFY(itemWithText(m_window, "Image attachments: pinch to zoom"));
        QCOMPARE(m_app->boardContent().columnTickets("backlog")->rowCount(), 0);
        screenshot(m_window, "board-searched-offline");

        for (int i = 0; i < 5; ++i)
            QTest::keyClick(m_window, Qt::Key_Backspace);
        QTRY_VERIFY(!m_app->boardSource().filteredOffline());
        QTRY_VERIFY(itemWithText(m_window, "42 loaded · Load more within each column"));
        GuiTest::focusBoard(m_window);
        QTest::keyClick(m_window, Qt::Key_Q);
        QCOMPARE(m_app->boardContent().assignee(), 7);
        QTRY_VERIFY(m_app->boardSource().filteredOffline());
        QTRY_VERIFY(!m_app->boardSource().loading());
        for (const Ticket &t : m_app->boardContent().tickets())
            QCOMPARE(t.assigneeId, 7);
    }

    // "Forget Session" in the Connection dialog takes the account's saved
    // boards with the session: the next start has nothing to show.
    void forgetSessionForgetsTheSavedBoards()
    {
        const QString store
            = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Orvo Kanban/boards.sqlite3";
        const SavedBoardKey key(QUrl(m_app->boardSource().settings().apiURL), "ada@orvo.example", 53, {});
        QVERIFY(Await::result(SavedBoardStore(QUrl::fromLocalFile(store)).read(key)));

        GuiTest::clickButton(m_window, "Connection");
        QTRY_VERIFY(itemWithText(m_window, "Orvo Connection"));
        GuiTest::clickButton(m_window, "Forget Session");
        QTRY_VERIFY(itemWithText(m_window, "Connect to your board"));
        screenshot(m_window, "board-forgotten");
        // The model's own store runs the removal before a read on another
        // object can be sure of it: read until it is gone.
        QTRY_VERIFY(!Await::result(SavedBoardStore(QUrl::fromLocalFile(store)).read(key)));

        QVERIFY(restartApp());
        Await::result(m_app->bootstrap());
        QVERIFY(!savedBoardLabel());
        QVERIFY(itemWithText(m_window, "Connect to your board"));
    }
};

GUITEST_MAIN(TestOfflineWindow)

#include "tst_offlinewindow.moc"
