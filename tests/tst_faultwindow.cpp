/*
 * Runs one signed-in application against a fake service. The window is opened once, and each data
 * row plants a fault on the tickets request, presses Refresh, compares the model and the screen
 * with a snapshot taken before, then lifts the fault and presses Retry. Rows share that window, so
 * each relies on the one before having ended with a loaded board and no error.
 */
#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "Errors/DisplayableError.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BoardModel.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::clickButton;
using GuiTest::itemWithText;

// The running board window while the service misbehaves: a failed reload puts
// its message in the banner and leaves the board as it was on screen.
class TestFaultWindow : public QObject, public SignedInWindow {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startSignedIn());
        QVERIFY(showBoard());
        QTRY_VERIFY(itemWithText(m_window, "42 loaded · Load more within each column"));
    }

    void cleanupTestCase() { QVERIFY(stopApp()); }

    // A check that fails returns from the row before its own clearFaults, so the fault would
    // otherwise spill into the next row.
    void init() { m_service.clearFaults(); }

    void failedReloadKeepsTheBoard_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // Empty: the transport's or the JSON reader's own words, whatever they are.
        QTest::addColumn<QString>("message");
        QTest::newRow("500") << QJsonObject { { "status", 500 } }
                             << "Orvo returned HTTP 500. Please try again.";
        // Expecting 302 in the text means the redirect itself must count as the failure; following
        // it would give another result.
        QTest::newRow("redirect") << QJsonObject { { "redirect", "/api/v1/backlogs" } }
                                  << "Orvo returned HTTP 302. Please try again.";
        QTest::newRow("dropped mid-body") << QJsonObject { { "drop", "mid-body" } } << QString();
        QTest::newRow("malformed body") << QJsonObject { { "body", "malformed" } } << QString();
        QTest::newRow("wrong JSON types") << QJsonObject { { "body", "wrong-types" } } << QString();
        QTest::newRow("body without end")
            << QJsonObject { { "body", "endless" } } << "Orvo returned an unexpected response.";
        // 1 << 40 is 1099511627776 bytes: too wide for a 32-bit int, hence qint64, and exact as a
        // double.
        QTest::newRow("announced length past the bound")
            << QJsonObject { { "announce", double(qint64(1) << 40) } }
            << "Orvo returned an unexpected response.";
    }

    void failedReloadKeepsTheBoard()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, message);
        BoardModel &model = m_app->model();
        QTRY_VERIFY(!model.loading());
        const QList<Ticket> shown = model.tickets();
        const QString firstTitle = model.ticketsByStatus().value("todo").first().title;
        QVERIFY(itemWithText(m_window, firstTitle));

        fault.insert("path", "/api/v1/tickets");
        m_service.addFault(fault);
        // Asks for the board directly under the same fault to learn the wording. The fault has no
        // "times" limit, so Refresh meets it again.
        if (message.isEmpty()) {
            const OrvoClient client = *model.client();
            try {
                (void)Await::result(client.board(model.filters()));
                QFAIL("the fault did not make the board request fail");
            } catch (const DisplayableError &error) {
                message = error.message();
            }
        }
        clickButton(m_window, "Refresh");
        // The message is awaited first, because loading may still be false before the reload
        // starts.
        QTRY_COMPARE(model.error(), message);
        QTRY_VERIFY(!model.loading());
        QVERIFY(itemWithText(m_window, message));
        QVERIFY(!model.needsConnection());
        QVERIFY(!itemWithText(m_window, "Orvo Connection"));

        // The columns and their cards stay on screen, unchanged.
        QCOMPARE(model.tickets(), shown);
        QVERIFY(itemWithText(m_window, "To Do"));
        QVERIFY(itemWithText(m_window, firstTitle));
        QVERIFY(itemWithText(m_window, "42 loaded · Load more within each column"));
        // "dropped mid-body" is saved as "board-fault-dropped-mid-body", one name per row.
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-');
        QVERIFY(GuiTest::saveScreenshot(m_window, QStringLiteral("board-fault-") + tag));

        // Retry in the banner, once the service is well again, clears it.
        m_service.clearFaults();
        clickButton(m_window, "Retry");
        QTRY_COMPARE(model.error(), QString());
        QTRY_VERIFY(!itemWithText(m_window, message));
        QVERIFY(itemWithText(m_window, firstTitle));
    }
};

GUITEST_MAIN(TestFaultWindow)

#include "tst_faultwindow.moc"
