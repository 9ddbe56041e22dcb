#include "App/OrvoKanbanApp.h"
#include "GuiTest.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "Models/TicketDetailContext.h"
#include "Preview/MarkdownPreviewController.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::itemWithText;

// The board and a ticket on Wayland, on a weston of the test's own whose
// output is a window on the X server (tests/support/with-weston x11). The keys
// are pressed on that X server: weston's seat takes them as its keyboard's
// and sends them to the window it has given the keyboard, as a compositor
// does with a user's key presses.
class TestWaylandWindow : public QObject, public SignedInWindow {
    Q_OBJECT

    QQuickWindow *detailWindow() const { return GuiTest::otherWindow(m_window); }

    // A key of the seat's keyboard, by its X key name.
    static void pressOnTheSeat(const QString &key)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), { QStringLiteral("key"), key });
        QVERIFY2(xdotool.waitForFinished(30000), "xdotool did not finish");
        QVERIFY2(xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0,
            xdotool.readAllStandardError().constData());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        QVERIFY(startSignedIn());
        QVERIFY(showBoard());
    }

    void cleanupTestCase() { QVERIFY(stopApp()); }

    void theBoardShowsItsCards()
    {
        QVERIFY(itemWithText(m_window, QStringLiteral("To Do")));
        QTRY_VERIFY(itemWithText(m_window, QStringLiteral("MOB-101")));
        QVERIFY(!m_app->boardSource().needsConnection());
        QVERIFY(m_app->boardSource().error().isEmpty());
        QVERIFY(GuiTest::saveScreenshot(m_window, QStringLiteral("wayland-board")));
    }

    // The compositor gives the new window its keyboard; the arrow keys and J
    // then move the highlight.
    void keysOfTheSeatMoveTheHighlight()
    {
        QTRY_VERIFY(m_window->isActive());
        const QList<Ticket> column = m_app->boardContent().ticketsByStatus().value("backlog");
        QVERIFY(column.size() > 1);
        pressOnTheSeat(QStringLiteral("Right"));
        QTRY_COMPARE(m_app->boardHighlight().highlightedTicketID(), column.at(0).id);
        pressOnTheSeat(QStringLiteral("j"));
        QTRY_COMPARE(m_app->boardHighlight().highlightedTicketID(), column.at(1).id);
        pressOnTheSeat(QStringLiteral("k"));
        QTRY_COMPARE(m_app->boardHighlight().highlightedTicketID(), column.at(0).id);
    }

    // Return opens the highlighted card in a window of its own, which takes
    // the keyboard and renders the ticket's page; Esc closes it and the board
    // has the keyboard again.
    void returnOpensTheTicketPageAndEscClosesIt()
    {
        QTRY_VERIFY(m_window->isActive());
        pressOnTheSeat(QStringLiteral("Return"));
        QTRY_VERIFY(detailWindow());
        QQuickWindow *window = detailWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(window->findChild<TicketDetailContext *>());
        QVERIFY(itemWithText(window, QStringLiteral("MOB-101")));

        QQuickItem *preview = nullptr;
        QTRY_VERIFY((preview = window->findChild<QQuickItem *>(QStringLiteral("preview"))));
        auto *controller = preview->property("controller").value<MarkdownPreviewController *>();
        QVERIFY(controller);
        QTRY_VERIFY_WITH_TIMEOUT(controller->ready(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(GuiTest::evaluateInPage(preview,
                                     "document.getElementById('content').getAttribute('data-rendered')")
                                     .toString()
                == QStringLiteral("ticket"),
            20000);
        const QString text
            = GuiTest::evaluateInPage(preview, "document.getElementById('content').innerText").toString();
        QVERIFY2(text.contains(QStringLiteral("Let people write and edit tickets without a connection")),
            qPrintable(text));
        QVERIFY(GuiTest::saveScreenshot(window, QStringLiteral("wayland-ticket")));

        QTRY_VERIFY(window->isActive());
        window->contentItem()->forceActiveFocus(); // outside the page: the window's keys
        pressOnTheSeat(QStringLiteral("Escape"));
        QTRY_VERIFY(!detailWindow());
        QTRY_VERIFY(m_window->isActive());
    }
};

GUITEST_MAIN(TestWaylandWindow)

#include "tst_waylandwindow.moc"
