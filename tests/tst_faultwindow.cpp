#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "Client/KanbanError.h"
#include "Errors/DisplayableError.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BoardContent.h"
#include "Models/BoardSource.h"
#include "SavedBoards/SavedBoardStore.h"
#include "Storage/AppFolders.h"
#include "Storage/CredentialStore.h"
#include "Storage/PreferencesStore.h"

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::clickButton;
using GuiTest::findItem;
using GuiTest::itemWithText;

// The running board window while the service misbehaves: a failed reload puts
// its message in the banner and leaves the board as it was on screen.
class TestFaultWindow : public QObject, public SignedInWindow {
    Q_OBJECT

    quint64 m_wheelTime = 0;

    // A click with the pointer in the middle of the item.
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // The button showing this text, turned into view with the wheel over the
    // list that holds it, as a user scrolls to it.
    QQuickItem *buttonInView(const QString &text)
    {
        QQuickItem *button = itemWithText(m_window, text);
        while (button && !button->inherits("QQuickAbstractButton"))
            button = button->parentItem();
        QQuickItem *list = button ? button->parentItem() : nullptr;
        while (list && !list->inherits("QQuickListView"))
            list = list->parentItem();
        if (!list)
            return button;
        for (int notch = 0; notch < 50; ++notch) {
            const QRectF shown = button->mapRectToItem(list, QRectF(0, 0, button->width(), button->height()));
            if (QRectF(0, 0, list->width(), list->height()).contains(shown))
                return button;
            const qreal before = list->property("contentY").toReal();
            const QPoint at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
            QWheelEvent wheel(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, {},
                Qt::NoScrollPhase, false);
            // A hand turns the wheel a notch at a time, not all at one instant,
            // and after the clicks before it: a list takes no notch that seems
            // to come no later than the last event it saw.
            m_wheelTime = std::max(m_wheelTime + 200, quint64(QDateTime::currentMSecsSinceEpoch()));
            wheel.setTimestamp(m_wheelTime);
            QGuiApplication::sendEvent(m_window, &wheel);
            // Each notch flicks the list; it comes to rest before the next.
            if (!QTest::qWaitFor([&] { return list->property("contentY").toReal() != before; }, 5000)
                || !QTest::qWaitFor([&] { return !list->property("moving").toBool(); }, 5000))
                return nullptr;
        }
        return nullptr;
    }

    // Chooses an entry of the auto-reload picker with two clicks.
    void chooseAutoReload(const QString &choice)
    {
        QQuickItem *picker = findItem(m_window->contentItem(), [](QQuickItem *item) {
            return item->inherits("QQuickComboBox")
                && item->property("displayText").toString().startsWith("Auto reload");
        });
        QVERIFY(picker);
        if (picker->property("displayText").toString() == choice)
            return;
        click(picker);
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = findItem(m_window->contentItem(), [&](QQuickItem *item) {
            return item != picker && item->isVisible() && item->inherits("QQuickAbstractButton")
                && item->property("text").toString() == choice;
        })));
        // Laid out once the list in the popup has its size.
        QTRY_VERIFY(entry->width() > 0 && entry->height() > 0);
        click(entry);
        QTRY_COMPARE(picker->property("displayText").toString(), choice);
    }

    [[nodiscard]] bool bannerShows(const QString &message)
    {
        QQuickItem *banner = findItem(
            m_window->contentItem(), [](QQuickItem *item) { return item->objectName() == "errorBanner"; });
        return banner && banner->isVisible() && itemWithText(m_window, message);
    }

    [[nodiscard]] bool bannerShown()
    {
        QQuickItem *banner = findItem(
            m_window->contentItem(), [](QQuickItem *item) { return item->objectName() == "errorBanner"; });
        return banner && banner->isVisible();
    }

    // The next start is a first one: no board saved by an earlier run shows
    // while the service is asked.
    [[nodiscard]] bool restartWithoutSavedBoards()
    {
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(AppFolders::applicationSupport() + u'/' + SavedBoardStore::fileName);
        return restartApp();
    }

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
        BoardSource &model = m_app->boardSource();
        QTRY_VERIFY(!model.loading());
        const QList<Ticket> shown = model.content().tickets();
        const QString firstTitle = model.content().ticketsByStatus().value("todo").first().title;
        QVERIFY(itemWithText(m_window, firstTitle));

        fault.insert("path", "/api/v1/tickets");
        m_service.addFault(fault);
        if (message.isEmpty()) {
            const OrvoClient client = *model.client();
            try {
                (void)Await::result(client.board(model.content().filters()));
                QFAIL("the fault did not make the board request fail");
            } catch (const DisplayableError &error) {
                message = error.errorDescription();
            }
        }
        clickButton(m_window, "Refresh");
        QTRY_COMPARE(model.error(), message);
        QTRY_VERIFY(!model.loading());
        QVERIFY(itemWithText(m_window, message));
        QVERIFY(!model.needsConnection());
        QVERIFY(!itemWithText(m_window, "Orvo Connection"));

        // The columns and their cards stay on screen, unchanged.
        QCOMPARE(model.content().tickets(), shown);
        QVERIFY(itemWithText(m_window, "To Do"));
        QVERIFY(itemWithText(m_window, firstTitle));
        QVERIFY(itemWithText(m_window, "42 loaded · Load more within each column"));
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-');
        QVERIFY(GuiTest::saveScreenshot(m_window, QStringLiteral("board-fault-") + tag));

        // Retry in the banner, once the service is well again, clears it.
        m_service.clearFaults();
        clickButton(m_window, "Retry");
        QTRY_COMPARE(model.error(), QString());
        QTRY_VERIFY(!itemWithText(m_window, message));
        QVERIFY(itemWithText(m_window, firstTitle));
    }

    // A page that fails puts its message up; the next page that comes in
    // takes it down, also after a refused session.
    void aPageThatComesInEndsThePagesFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("401") << 401;
    }

    void aPageThatComesInEndsThePagesFailure()
    {
        QFETCH(int, status);
        BoardSource &model = m_app->boardSource();
        QVERIFY(activateWindow());
        // Every column at its first page again.
        click(itemWithText(m_window, "Refresh"));
        QTRY_VERIFY(!model.loading());
        QTRY_VERIFY(itemWithText(m_window, "Load more · 10/12"));

        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", status }, { "times", 1 } });
        click(buttonInView("Load more · 10/12"));
        const QString message = status == 401 ? KanbanError::expiredSession().errorDescription()
                                              : KanbanError::http(status).errorDescription();
        QTRY_VERIFY(bannerShows(message));
        QTRY_VERIFY(model.content().loadingColumns().isEmpty());
        QVERIFY(itemWithText(m_window, "Load more · 10/12"));

        click(buttonInView("Load more · 10/12"));
        QTRY_VERIFY(!itemWithText(m_window, "Load more · 10/12"));
        QCOMPARE(model.content().ticketsByStatus().value("backlog").size(), 12);
        QTRY_VERIFY(!bannerShown());
        QCOMPARE(model.error(), QString());
        QVERIFY(!model.needsConnection());
    }

    // The service refused the session once and takes it again: the reload
    // the user starts brings the board back, and the auto reload chosen before
    // goes on from there.
    void aSessionRefusedOnceReloadsOnItsOwnAgain_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Retry") << false;
        QTest::newRow("Ctrl+R") << true;
    }

    void aSessionRefusedOnceReloadsOnItsOwnAgain()
    {
        QFETCH(bool, byKey);
        BoardSource &model = m_app->boardSource();
        QTRY_VERIFY(!model.loading());
        QVERIFY(activateWindow());
        chooseAutoReload("Auto reload: 5s");

        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", 401 }, { "times", 1 } });
        QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(model.needsConnection());
        const QString expired = KanbanError::expiredSession().errorDescription();
        QTRY_VERIFY(bannerShows(expired));
        // The board asks for a connection; the user closes the dialog instead.
        QTRY_VERIFY(itemWithText(m_window, "Orvo Connection"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!itemWithText(m_window, "Orvo Connection"));

        if (byKey)
            QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
        else
            click(itemWithText(m_window, "Retry"));
        QTRY_VERIFY(!bannerShown());
        QTRY_VERIFY(!model.loading());
        QVERIFY(!model.needsConnection());

        // Changed on the service, it shows with the next tick, nothing pressed.
        const qint64 id = model.content().ticketsByStatus().value("todo").first().id;
        const QString title = model.content().ticketsByStatus().value("todo").first().title;
        const QString changed
            = QStringLiteral("Changed while the board waited (%1)").arg(byKey ? "key" : "click");
        m_service.changeTicket(id, { { "title", changed } });
        QTRY_VERIFY_WITH_TIMEOUT(itemWithText(m_window, changed), 15000);
        QVERIFY(!bannerShown());

        chooseAutoReload("Auto reload: Off");
        m_service.changeTicket(id, { { "title", title } });
        Await::result(model.refresh(false));
        QVERIFY(itemWithText(m_window, title));
    }

    // The first board of a start does not come: the body says that it failed,
    // not that a session is missing, and the auto reload brings it when the
    // service is back.
    void aFirstBoardThatFailedShowsTheFailureAndIsRetried()
    {
        QVERIFY(restartWithoutSavedBoards());
        QVERIFY(activateWindow());
        chooseAutoReload("Auto reload: 5s");
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", 503 }, { "times", 1 } });
        Await::result(m_app->bootstrap());
        BoardSource &model = m_app->boardSource();
        QVERIFY(!model.content().backlog());
        const QString message = KanbanError::http(503).errorDescription();
        QTRY_VERIFY(bannerShows(message));
        QTRY_VERIFY(itemWithText(m_window, "The board could not be loaded"));
        QVERIFY(!itemWithText(m_window, "Connect to your board"));
        QVERIFY(!itemWithText(m_window, "Use Connection to add your Orvo session."));
        QVERIFY(!itemWithText(m_window, "Orvo Connection"));
        QVERIFY(GuiTest::saveScreenshot(m_window, QStringLiteral("first-board-failed")));

        QTRY_VERIFY_WITH_TIMEOUT(itemWithText(m_window, "To Do"), 15000);
        QTRY_VERIFY(!bannerShown());
        QVERIFY(!itemWithText(m_window, "The board could not be loaded"));
        chooseAutoReload("Auto reload: Off");
    }

    // Signing in on a first start while the service is slow: between "Connect"
    // and the board, the body shows the board loading.
    void theFirstBoardAfterConnectShowsItLoading()
    {
        CredentialStore().remove(m_service.apiURL().host());
        QVERIFY(restartWithoutSavedBoards());
        QVERIFY(activateWindow());
        Await::result(m_app->bootstrap());
        BoardSource &model = m_app->boardSource();
        QVERIFY(model.needsConnection());
        QTRY_VERIFY(itemWithText(m_window, "Orvo Connection"));
        QVERIFY(itemWithText(m_window, "Connect to your board"));

        QQuickItem *session = findItem(
            m_window->contentItem(), [](QQuickItem *item) { return item->objectName() == "sessionField"; });
        QVERIFY(session);
        QTRY_VERIFY(session->isVisible() && session->width() > 0);
        click(session);
        QTRY_VERIFY(session->hasActiveFocus());
        QGuiApplication::clipboard()->setText(m_service.sessionText());
        QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(session->property("text").toString(), m_service.sessionText());

        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 2.0 }, { "times", 1 } });
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!itemWithText(m_window, "Orvo Connection"));
        QVERIFY(model.loading());
        QTRY_VERIFY(itemWithText(m_window, "Loading board…"));
        QVERIFY(!itemWithText(m_window, "Connect to your board"));
        QVERIFY(!itemWithText(m_window, "The board could not be loaded"));
        QVERIFY(GuiTest::saveScreenshot(m_window, QStringLiteral("first-board-loading")));

        QTRY_VERIFY_WITH_TIMEOUT(itemWithText(m_window, "To Do"), 15000);
        QVERIFY(!itemWithText(m_window, "Loading board…"));
    }
};

GUITEST_MAIN(TestFaultWindow)

#include "tst_faultwindow.moc"
