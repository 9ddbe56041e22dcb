#include "App/OrvoKanbanApp.h"
#include "App/PreviewWarmUp.h"
#include "Await.h"
#include "Detail/CommentDocument.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/AttachmentImageStore.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "Models/TicketDetailContext.h"
#include "Models/TicketDetailModel.h"
#include "Models/TicketNavigation.h"
#include "Preview/MarkdownPreviewController.h"
#include "Preview/PreviewImageHandler.h"
#include "SQLiteTicketCache/SQLiteTicketCache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWebEngineProfile>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <csignal>

// A statically linked QML plugin has to be named in the code, or the linker may drop it and its
// QML module would not be found at run time.
Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::itemWithText;

// The detail window as a user meets it: a card opened from the board with the
// keyboard, against fake-orvo, with the real web engine rendering the page.
class TestTicketWindow : public QObject, public SignedInWindow {
    Q_OBJECT

    void screenshot(QQuickWindow *window, const QString &name)
    {
        QVERIFY(GuiTest::saveScreenshot(window, name));
    }

    // Looked up afresh on each call and null when no ticket is open, so QTRY_VERIFY can poll it
    // both for the window appearing and for it going away.
    QQuickWindow *detailWindow() const { return GuiTest::otherWindow(m_window); }

    TicketDetailContext *context() const
    {
        QQuickWindow *window = detailWindow();
        return window ? window->findChild<TicketDetailContext *>() : nullptr;
    }

    // Found by object name. A move to another ticket replaces the page, so call this again after a
    // move instead of keeping the pointer.
    QQuickItem *preview() const
    {
        QQuickWindow *window = detailWindow();
        return window ? window->findChild<QQuickItem *>(QStringLiteral("preview")) : nullptr;
    }

    static QVariant evaluate(QQuickItem *preview, const QString &script)
    {
        return GuiTest::evaluateInPage(preview, script);
    }

    // The web engine's renderer processes of this test: forked by its zygote
    // (they keep the zygote's command line), so found by their ancestry.
    static QList<qint64> rendererProcesses()
    {
        // The second field of /proc/<pid>/stat is the program name in brackets, and it may itself
        // hold spaces or brackets, so the split starts after the last ")". For "42 (a b) S 7 7"
        // the rest is "S 7 7", and field 1 is the parent, 7. A process that has already gone gives
        // 0, which also ends the walk upwards below.
        const auto parentOf = [](qint64 pid) -> qint64 {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly))
                return 0;
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
        };
        // The arguments in cmdline are separated by NUL bytes, which QByteArray can hold, so a
        // plain search through the whole content works.
        const auto isZygote = [](qint64 pid) {
            QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
            return command.open(QIODevice::ReadOnly) && command.readAll().contains("--type=zygote");
        };
        QList<qint64> found;
        const qint64 self = QCoreApplication::applicationPid();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            // A renderer has the zygote's command line and a zygote as its parent. Asking for both
            // leaves out a zygote that the app started directly.
            if (!numeric || !isZygote(pid) || !isZygote(parentOf(pid)))
                continue;
            // Climbs from parent to parent until it meets this test's own process. A renderer of
            // another program on the same machine ends at pid 1 or 0 instead and is not listed,
            // which matters because the caller kills what is returned.
            for (qint64 up = parentOf(pid); up > 1; up = parentOf(up)) {
                if (up == self) {
                    found.append(pid);
                    break;
                }
            }
        }
        return found;
    }

    // The highest resident size any renderer of this test has reached, in KiB.
    static qint64 rendererPeakKiB()
    {
        qint64 peak = 0;
        for (const qint64 pid : rendererProcesses()) {
            QFile status(QStringLiteral("/proc/%1/status").arg(pid));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    peak = std::max(peak, line.mid(6).trimmed().split(' ').value(0).toLongLong());
            }
        }
        return peak;
    }

    // The fixture's board record of a ticket.
    QJsonObject boardTicket(qint64 id)
    {
        const QJsonArray tickets = m_service.fixture()
                                       .value("boards")
                                       .toObject()
                                       .value("53")
                                       .toObject()
                                       .value("tickets")
                                       .toArray();
        for (const QJsonValue &ticket : tickets) {
            if (ticket.toObject().value("id").toInteger() == id)
                return ticket.toObject();
        }
        return {};
    }

    // The fixture with one ticket's description replaced.
    void setDescription(qint64 id, const QString &description)
    {
        QJsonObject fixture = m_service.fixture();
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject board = boards.value("53").toObject();
        QJsonArray tickets = board.value("tickets").toArray();
        for (qsizetype i = 0; i < tickets.size(); ++i) {
            QJsonObject ticket = tickets.at(i).toObject();
            if (ticket.value("id").toInteger() != id)
                continue;
            ticket.insert("description", description);
            tickets.replace(i, ticket);
        }
        board.insert("tickets", tickets);
        boards.insert("53", board);
        fixture.insert("boards", boards);
        m_service.setFixture(fixture);
    }

    // Expects a highlighted card on the board, since Return opens that one. Returns once the
    // window is exposed and its context exists, so callers can use context() straight away.
    void openHighlightedCard()
    {
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(detailWindow());
        QVERIFY(QTest::qWaitForWindowExposed(detailWindow()));
        QTRY_VERIFY(context());
    }

    void closeDetail()
    {
        QQuickWindow *window = detailWindow();
        QVERIFY(window);
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        QTest::keyClick(window, Qt::Key_Escape);
        // Waits until the window is really gone. Otherwise the next detailWindow() could still
        // find this one and a test would check the wrong ticket.
        QTRY_VERIFY(!detailWindow());
    }

    // The page has rendered the ticket whose key it is given.
    void waitForRenderedPage()
    {
        QTRY_VERIFY(preview());
        auto *controller = preview()->property("controller").value<MarkdownPreviewController *>();
        QVERIFY(controller);
        // The page has to be ready before a script can ask it anything, hence this order. The long
        // timeouts allow for the web engine's start, which can outlast the five seconds
        // QTRY_VERIFY waits by default.
        QTRY_VERIFY_WITH_TIMEOUT(controller->ready(), 20000);
        // The mark says that a ticket is rendered, not which one. After a move, wait for
        // context()->ticketID() first; for particular content, poll the page's text as well.
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(preview(), "document.getElementById('content').getAttribute('data-rendered')").toString()
                == "ticket",
            20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startSignedIn());
        QVERIFY(showBoard());
    }

    void cleanupTestCase() { QVERIFY(stopApp()); }

    // The web engine starts only once a load of the board has ended and the
    // window has been quiet, renders its page in no window of its own, and
    // leaves nothing behind: the cards opened afterwards render as before.
    void theWebEngineWarmsUpOnlyAfterTheBoardIsShown()
    {
        const qsizetype windows = QGuiApplication::topLevelWindows().size();
        m_app->warmUpPreviewWhenIdle();
        auto *warmUp = m_window->findChild<PreviewWarmUp *>();
        QVERIFY(warmUp);
        QCoreApplication::processEvents();
        QVERIFY(!warmUp->started());
        Await::result(m_app->boardSource().refresh(false));
        QVERIFY(!warmUp->started());
        QSignalSpy done(warmUp, &PreviewWarmUp::done);
        QVERIFY(done.wait(30000));
        QVERIFY(warmUp->warmed());
        QTRY_VERIFY(!warmUp->findChild<MarkdownPreviewController *>());
        QCOMPARE(QGuiApplication::topLevelWindows().size(), windows);
    }

    void opensTheCardWithItsRenderedDescription()
    {
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        QTest::keyClick(m_window, Qt::Key_Right); // the first card of the first column
        QCOMPARE(m_app->boardHighlight().highlightedTicketID(), 1001);
        m_service.clearLog();
        openHighlightedCard();

        QQuickWindow *window = detailWindow();
        // The board's record at once, before any fetch answers.
        QVERIFY(itemWithText(window, "MOB-101"));
        QVERIFY(itemWithText(window, "Offline mode for ticket drafts"));
        QVERIFY(itemWithText(window, "Open in Orvo"));
        // 90 % of the screen, more than the board window has.
        const QRect area = m_window->screen()->availableGeometry();
        QCOMPARE(window->width(), qRound(area.width() * 0.9));
        QCOMPARE(window->height(), qRound(area.height() * 0.9));

        waitForRenderedPage();
        QTRY_VERIFY(itemWithText(window, "Up to date"));
        const QString text = evaluate(preview(), "document.getElementById('content').innerText").toString();
        QVERIFY2(text.contains("Let people write and edit tickets without a connection"), qPrintable(text));

        // One fetch of the ticket, with no query at all.
        const QList<FakeOrvo::Request> fetches = m_service.log("/api/v1/tickets/1001");
        QCOMPARE(fetches.size(), 1);
        QVERIFY(fetches.first().query.isEmpty());
        QVERIFY(fetches.first().rawPath == "/api/v1/tickets/1001");

        // Both attachments and the image in the description arrive through the
        // store, with the session cookie on the service's own origin.
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(preview(),
                "(function () { var images = document.querySelectorAll('#content img[src]');"
                " return images.length >= 3 && Array.prototype.every.call(images,"
                " function (i) { return i.complete && i.naturalWidth > 0; }); })()")
                .toBool(),
            20000);
        const QList<FakeOrvo::Request> images = m_service.log("/files/offline-badge.png");
        QCOMPARE(images.size(), 1); // the attachment and the inline copy share one download
        QVERIFY(images.first().header("Cookie").contains("auth_cookie="));
        QCOMPARE(m_service.log("/files/sync-flow.jpg").size(), 1);
        screenshot(window, "ticket-detail");

        // Activating an image in the page opens the viewer at it; Esc closes
        // the viewer and leaves the ticket open.
        evaluate(preview(),
            "document.querySelector('#content .description-body img[data-kanban-source]').click(); true");
        QObject *viewer = window->findChild<QObject *>(QStringLiteral("attachmentViewer"));
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->property("opened").toBool());
        QTRY_COMPARE(viewer->property("status").toString(), "picture");
        QVERIFY(itemWithText(window, "Pending badge on a draft"));
        screenshot(window, "ticket-detail-image");
        window->requestActivate();
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!viewer->property("opened").toBool());
        QVERIFY(detailWindow());

        // The website's page of the ticket opens in the browser.
        QQuickItem *open = window->findChild<QQuickItem *>(QStringLiteral("openInOrvo"));
        QVERIFY(open);
        QMetaObject::invokeMethod(open, "clicked");
        QCOMPARE(m_browser.opened.value(0),
            m_app->boardSource()
                .ticketURL(m_app->boardContent().ticketsByStatus().value("backlog").at(0))
                .value());
        m_browser.opened.clear();

        // Saved for offline reading under field-name keys.
        QVERIFY(QFile::exists(m_home.filePath("data/Orvo Kanban/tickets.sqlite3")));
    }

    void stepsThroughTheColumnWithJAndK()
    {
        QQuickWindow *window = detailWindow();
        QVERIFY(window);
        auto *navigation = window->findChild<TicketNavigation *>();
        QVERIFY(navigation);
        const QList<Ticket> column = m_app->boardContent().ticketsByStatus().value("backlog");
        QCOMPARE(navigation->ticketID(), column.at(0).id);

        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        window->contentItem()->forceActiveFocus(); // outside the page: the window's keys
        QTest::keyClick(window, Qt::Key_J);
        QTRY_COMPARE(navigation->ticketID(), column.at(1).id);
        QCOMPARE(m_app->boardHighlight().highlightedTicketID(), column.at(1).id);
        QTRY_VERIFY(itemWithText(window, column.at(1).issueKey));
        QTRY_COMPARE(context()->ticketID(), column.at(1).id);

        // From inside the rendered page, as its J and K do.
        waitForRenderedPage();
        // Posted after the answer: the move replaces this very page.
        evaluate(preview(),
            "setTimeout(function () { window.orvoBridge.post('navigateTicket', 'up'); }, 0); true");
        QTRY_COMPARE(navigation->ticketID(), column.at(0).id);
        QTRY_COMPARE(context()->ticketID(), column.at(0).id);
        QCOMPARE(m_app->boardHighlight().highlightedTicketID(), column.at(0).id);

        // At the top of the column the window stays where it is.
        window->contentItem()->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_K);
        QVERIFY(!navigation->moving());
        QCOMPARE(navigation->ticketID(), column.at(0).id);
        closeDetail();
    }

    // The title is selectable text: clicked or selected, it must not keep J, K
    // or Esc from the window; from inside the page, Esc still closes it.
    void escAndJKWhateverHasTheFocus_data()
    {
        // Qt Test finds this function by its _data suffix and runs the test once for each row. The
        // string picks the branch in aim() and also ends the screenshot's name.
        QTest::addColumn<QString>("focus");
        QTest::newRow("title clicked") << "click";
        QTest::newRow("title selected") << "select";
        QTest::newRow("rendered page") << "page";
    }

    void escAndJKWhateverHasTheFocus()
    {
        QFETCH(QString, focus);
        const QList<Ticket> column = m_app->boardContent().ticketsByStatus().value("backlog");
        m_app->boardHighlight().setHighlightedTicketAndColumn(column.at(0).id);
        openHighlightedCard();
        QQuickWindow *window = detailWindow();
        auto *navigation = window->findChild<TicketNavigation *>();
        QVERIFY(navigation);
        window->requestActivate();
        QTRY_VERIFY(window->isActive());

        const auto aim = [&] {
            QQuickItem *title = nullptr;
            QTRY_VERIFY((title = window->findChild<QQuickItem *>(QStringLiteral("ticketTitle"))));
            QTRY_VERIFY(title->width() > 100);
            const QPoint start = title->mapToScene(QPointF(2, title->height() / 2)).toPoint();
            if (focus == "click") {
                QTest::mouseClick(window, Qt::LeftButton, {}, start);
                QTRY_VERIFY(title->hasActiveFocus());
            } else if (focus == "select") {
                QTest::mouseDClick(window, Qt::LeftButton, {}, start + QPoint(6, 0));
                QTRY_VERIFY(!title->property("selectedText").toString().isEmpty());
                QVERIFY(title->hasActiveFocus());
            } else {
                waitForRenderedPage();
                // In the page's margin: the middle may hold an image, and a click
                // there opens the image viewer, which takes the next Esc.
                QTest::mouseClick(window, Qt::LeftButton, {}, preview()->mapToScene(QPointF(6, 6)).toPoint());
                QTRY_VERIFY(window->activeFocusItem() && preview()->isAncestorOf(window->activeFocusItem()));
            }
        };
        aim();
        if (focus != "page") {
            QTest::keyClick(window, Qt::Key_J);
            QTRY_COMPARE(navigation->ticketID(), column.at(1).id);
            QTRY_COMPARE(context()->ticketID(), column.at(1).id);
            aim();
            QTest::keyClick(window, Qt::Key_K);
            QTRY_COMPARE(navigation->ticketID(), column.at(0).id);
            QTRY_COMPARE(context()->ticketID(), column.at(0).id);
            aim();
        }
        screenshot(window, "ticket-detail-focus-" + focus);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!detailWindow());
    }

    // Ctrl+R, which the help lists as refreshing the board, does so from the
    // ticket window too, wherever its focus is; the window stays open.
    void ctrlRRefreshesTheBoardFromTheTicketWindow_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::newRow("nothing clicked") << "none";
        QTest::newRow("title clicked") << "title";
        QTest::newRow("page clicked") << "page";
    }

    void ctrlRRefreshesTheBoardFromTheTicketWindow()
    {
        QFETCH(QString, focus);
        QTRY_VERIFY(!m_app->boardSource().loading());
        m_app->boardHighlight().setHighlightedTicketAndColumn(
            m_app->boardContent().ticketsByStatus().value("backlog").at(0).id);
        openHighlightedCard();
        QQuickWindow *window = detailWindow();
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        if (focus == "title") {
            QQuickItem *title = nullptr;
            QTRY_VERIFY((title = window->findChild<QQuickItem *>(QStringLiteral("ticketTitle"))));
            QTRY_VERIFY(title->width() > 100);
            QTest::mouseClick(
                window, Qt::LeftButton, {}, title->mapToScene(QPointF(2, title->height() / 2)).toPoint());
            QTRY_VERIFY(title->hasActiveFocus());
        } else if (focus == "page") {
            waitForRenderedPage();
            // In the page's margin, clear of any image, which would open the viewer.
            QTest::mouseClick(window, Qt::LeftButton, {}, preview()->mapToScene(QPointF(6, 6)).toPoint());
            QTRY_VERIFY(window->activeFocusItem() && preview()->isAncestorOf(window->activeFocusItem()));
        }
        QTRY_VERIFY(!m_app->boardSource().loading());
        const qsizetype before = m_service.boardRequests();
        QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(m_service.boardRequests(), before + 1);
        QTRY_VERIFY(!m_app->boardSource().loading());
        QCOMPARE(detailWindow(), window);
        QCOMPARE(m_app->boardSource().error(), QString());
        closeDetail();
    }

    // A ticket never opened before whose load fails: the body stays empty, the
    // status area holds the error and Retry and claims nothing about a copy
    // (there is none), and its layout settles at once.
    void aFailedFirstLoadShowsTheErrorAndRetryAlone_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("connection closed") << QJsonObject { { "drop", "before-headers" } };
        QTest::newRow("503") << QJsonObject { { "status", 503 } };
    }

    void aFailedFirstLoadShowsTheErrorAndRetryAlone()
    {
        QFETCH(QJsonObject, fault);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Pp]olish loop")));
        QString tag = QString::fromUtf8(QTest::currentDataTag());
        // A card of the To Do column no other test opens.
        const QList<Ticket> column = m_app->boardContent().ticketsByStatus().value("todo");
        QVERIFY(column.size() > 3);
        const Ticket ticket = column.at(tag == "503" ? column.size() - 2 : column.size() - 1);
        fault.insert("path", QStringLiteral("/api/v1/tickets/%1*").arg(ticket.id));
        m_service.addFault(fault);
        m_app->boardHighlight().setHighlightedTicketAndColumn(ticket.id);
        openHighlightedCard();
        QQuickWindow *window = detailWindow();
        TicketDetailModel *content = context()->content();
        QTRY_VERIFY(!content->error().isEmpty());
        QTRY_VERIFY(!content->checking());
        QVERIFY(!content->showingCached());
        QVERIFY(!content->hasTicket());
        QQuickItem *error = nullptr;
        QTRY_VERIFY((error = itemWithText(window, content->error())));
        QQuickItem *retry = window->findChild<QQuickItem *>(QStringLiteral("retryButton"));
        QVERIFY(retry && retry->isVisible());
        QVERIFY2(!itemWithText(window, "Up to date"), "a copy that does not exist is called up to date");
        QVERIFY(!itemWithText(window, "Saved copy · offline"));
        QVERIFY(!itemWithText(window, "Loading ticket…"));
        // The message and its Retry side by side, inside the window, the
        // message on one line: there is room enough.
        const auto sceneRect = [](QQuickItem *item, qreal width) {
            return item->mapRectToScene(QRectF(0, 0, width, item->height()));
        };
        const auto message = [&] { return sceneRect(error, error->property("contentWidth").toReal()); };
        const auto button = [&] { return sceneRect(retry, retry->width()); };
        QTRY_VERIFY(message().width() > 0 && message().right() <= button().left()
            && error->property("lineCount").toInt() == 1);
        QVERIFY(button().right() <= window->width());
        screenshot(window, "ticket-detail-first-load-failed-" + tag.replace(' ', '-'));

        // Back online, Retry shows the ticket, now up to date.
        m_service.clearFaults();
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        QTest::mouseClick(window, Qt::LeftButton, {}, button().center().toPoint());
        QTRY_VERIFY(content->hasTicket());
        QTRY_VERIFY(itemWithText(window, "Up to date"));
        QVERIFY(content->error().isEmpty());
        QVERIFY(!retry->isVisible());
        closeDetail();
    }

    // An image of the page that failed, then loaded by the image viewer's
    // Retry, shows in the page as well: the page's image follows the store.
    void anImageTheViewerRetriedShowsInThePage()
    {
        const QList<Ticket> column = m_app->boardContent().ticketsByStatus().value("todo");
        QVERIFY(column.size() > 3);
        const Ticket ticket = column.at(column.size() - 3); // opened by no other test
        const QString path = QStringLiteral("/files/retried-diagram.png");
        m_service.changeTicket(ticket.id,
            QJsonObject {
                { "description", QString("Before\n\n![Diagram](" + path + "?w=400&h=300)\n\nAfter") },
                { "description_format", "markdown" } });
        m_service.addFault({ { "path", path }, { "status", 503 } });
        m_app->boardHighlight().setHighlightedTicketAndColumn(ticket.id);
        openHighlightedCard();
        QQuickWindow *window = detailWindow();
        waitForRenderedPage();
        const QString image = QStringLiteral("document.querySelector('#content img[data-kanban-source]')");
        const auto width = [&] {
            return evaluate(preview(),
                QStringLiteral("(function (i) { return !i ? -2 : !i.complete ? -1 : i.naturalWidth; })(%1)")
                    .arg(image))
                .toInt();
        };
        QTRY_COMPARE_WITH_TIMEOUT(width(), 0, 20000); // broken
        QVERIFY(!m_service.log(path).isEmpty());

        // Clicked in the page, it opens the viewer, which fails too and offers Retry.
        const QVariantList box = evaluate(preview(),
            QStringLiteral("(function (r) { return [r.left + r.width / 2, r.top + r.height / 2]; })"
                           "(%1.getBoundingClientRect())")
                .arg(image))
                                     .toList();
        QCOMPARE(box.size(), 2);
        window->requestActivate();
        QTRY_VERIFY(window->isActive());
        QTest::mouseClick(window, Qt::LeftButton, {},
            preview()->mapToScene(QPointF(box.at(0).toReal(), box.at(1).toReal())).toPoint());
        QObject *viewer = window->findChild<QObject *>(QStringLiteral("attachmentViewer"));
        QVERIFY(viewer);
        QTRY_VERIFY(viewer->property("opened").toBool());
        QTRY_COMPARE(viewer->property("status").toString(), "failed");
        auto *shown = qvariant_cast<QQuickItem *>(viewer->property("contentItem"));
        QQuickItem *retry = nullptr;
        QTRY_VERIFY((retry = GuiTest::findItem(shown, [](QQuickItem *item) {
            return item->isVisible() && item->objectName() == QLatin1String("retryButton");
        })));

        // The service is well again: Retry shows the picture in the viewer...
        m_service.clearFaults();
        QTest::mouseClick(window, Qt::LeftButton, {},
            retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
        QTRY_COMPARE(viewer->property("status").toString(), "picture");
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!viewer->property("opened").toBool());
        // ...and in the page, without another download.
        const qsizetype downloads = m_service.log(path).size();
        QTRY_COMPARE_WITH_TIMEOUT(width(), 400, 10000);
        QCOMPARE(m_service.log(path).size(), downloads);
        screenshot(window, "ticket-detail-image-retried");
        closeDetail();
    }

    void showsTheSavedCopyWhenTheServiceFails()
    {
        m_service.addFault(QJsonObject { { "path", "/api/v1/tickets/1001" }, { "status", 503 } });
        m_app->boardHighlight().setHighlightedTicketAndColumn(1001);
        openHighlightedCard();
        QQuickWindow *window = detailWindow();
        QTRY_VERIFY(itemWithText(window, "Saved copy · offline"));
        QVERIFY(context()->content()->showingCached());
        QVERIFY(!context()->content()->error().isEmpty());
        QVERIFY(itemWithText(window, context()->content()->error()));
        QVERIFY(itemWithText(window, "Retry"));
        waitForRenderedPage();
        const QString text = evaluate(preview(), "document.getElementById('content').innerText").toString();
        QVERIFY(text.contains("Let people write and edit tickets without a connection"));
        screenshot(window, "ticket-detail-offline");

        // Back online, Retry brings the window up to date.
        m_service.clearFaults();
        QQuickItem *retry = window->findChild<QQuickItem *>(QStringLiteral("retryButton"));
        QVERIFY(retry);
        QMetaObject::invokeMethod(retry, "clicked");
        QTRY_VERIFY(itemWithText(window, "Up to date"));
        QVERIFY(!context()->content()->showingCached());
        closeDetail();
    }

    void nothingInAHostileCommentRuns()
    {
        const QString other = QStringLiteral("https://127.0.0.2:%1").arg(m_service.port());
        QJsonObject fixture = m_service.fixture();
        QJsonObject comments = fixture.value("comments").toObject();
        comments.insert("1001",
            QJsonArray { QJsonObject { { "id", 990001 }, { "author_id", 1 }, { "body_format", "richtext" },
                { "body", "" },
                { "body_html",
                    QStringLiteral("<p>Look</p><script>window.pwned = 1</script>"
                                   "<img src=\"%1/files/beacon.png\" onerror=\"window.pwned = 2\">"
                                   "<img src=\"x\" onerror=\"window.pwned = 3\">"
                                   "<a href=\"javascript:window.pwned = 4\">link</a>"
                                   "<iframe src=\"%1/files/frame.html\"></iframe>"
                                   "<svg><script>window.pwned = 5</script></svg>")
                        .arg(other) },
                { "created_at", "2026-12-19T10:00:00Z" } } });
        fixture.insert("comments", comments);
        m_service.setFixture(fixture);
        m_service.clearLog();

        m_app->boardHighlight().setHighlightedTicketAndColumn(1001);
        openHighlightedCard();
        waitForRenderedPage();
        QTRY_VERIFY(
            evaluate(preview(), "document.getElementById('content').innerText").toString().contains("Look"));
        // Clicking its link does nothing either.
        evaluate(preview(), "var a = document.querySelector('.comment-body a'); if (a) a.click(); true");
        QCOMPARE(evaluate(preview(), "typeof window.pwned").toString(), "undefined");
        QCOMPARE(
            evaluate(preview(), "document.querySelectorAll('iframe, script:not([src])').length").toInt(), 0);
        // The remote image went through the store, without the session's cookie;
        // the frame's page was never asked for.
        QTRY_COMPARE(m_service.log("/files/beacon.png").size(), 1);
        QVERIFY(m_service.log("/files/beacon.png").first().header("Cookie").isEmpty());
        QVERIFY(m_service.log("/files/frame.html").isEmpty());
        QVERIFY(m_browser.opened.isEmpty());
        closeDetail();
    }

    // Everything a ticket's window made goes with it: opened and closed one
    // after another, no window, detail, image store, preview or web view of
    // an earlier ticket stays alive, and the windows are as many as before.
    void closingTicketsLeavesNothingOfThem()
    {
        const qsizetype windows = QGuiApplication::topLevelWindows().size();
        const QList<Ticket> column = m_app->boardContent().ticketsByStatus().value("backlog");
        QVERIFY(column.size() >= 3);
        QPointer<QQuickWebEngineProfile> shared;
        for (int i = 0; i < 3; ++i) {
            m_app->boardHighlight().setHighlightedTicketAndColumn(column.at(i).id);
            openHighlightedCard();
            waitForRenderedPage();
            QCOMPARE(context()->ticketID(), column.at(i).id);
            auto *controller = preview()->property("controller").value<MarkdownPreviewController *>();
            QList<QPointer<QObject>> made;
            for (QObject *object : std::initializer_list<QObject *> { detailWindow(),
                     detailWindow()->findChild<TicketNavigation *>(), context(), context()->content(),
                     context()->imageStore(), preview(), controller,
                     preview()->property("webView").value<QObject *>() }) {
                QVERIFY(object);
                made.append(object);
            }
            // One browser context for all of them; of each ticket it keeps
            // nothing but while the ticket is open.
            if (i == 0)
                shared = controller->profile();
            QCOMPARE(controller->profile(), shared.data());
            const QPointer<PreviewImageHandler> handler = controller->imageHandler();
            const qsizetype namespaces = handler->namespaceCount();
            const QString name = controller->imageNamespace();
            QVERIFY(handler->namespaceCount() >= 1);
            closeDetail();
            for (const QPointer<QObject> &object : made)
                QTRY_VERIFY2(!object, qPrintable(QStringLiteral("ticket %1").arg(i + 1)));
            QCOMPARE(QGuiApplication::topLevelWindows().size(), windows);
            QVERIFY(handler);
            QCOMPARE(handler->namespaceCount(), namespaces - 1);
            QVERIFY(!handler->store(name));
        }
    }

    // Ticket after ticket in the one shared profile: a page reaches its own
    // ticket's images through its own namespace; the namespace of the ticket
    // before is gone with its window, never named to the next page, and no
    // other name answers.
    void ticketsOpenedInTurnCannotReachEachOthersImages()
    {
        const QString loadedImages = "(function () { var images = document.querySelectorAll("
                                     "'#content .description-body img[src]');"
                                     " return images.length >= 1 && Array.prototype.every.call(images,"
                                     " function (i) { return i.complete && i.naturalWidth > 0; }); })()";
        const auto tryImage = [](QQuickItem *page, const QString &url) {
            // Inline handlers are refused by the page's policy: assigned from a script instead.
            evaluate(page,
                QStringLiteral("(function () { var img = new Image(); window.probeState = 'waiting';"
                               " img.onload = function () { window.probeState = 'loaded'; };"
                               " img.onerror = function () { window.probeState = 'failed'; };"
                               " img.src = %1; return true; })()")
                    .arg(QString::fromUtf8(QJsonDocument(QJsonArray { url }).toJson(QJsonDocument::Compact))
                             .mid(1)
                             .chopped(1)));
            QString state;
            [&] {
                QTRY_VERIFY_WITH_TIMEOUT(
                    (state = evaluate(page, "window.probeState").toString()) != "waiting", 20000);
            }();
            return state;
        };

        // The first ticket with its pictures.
        m_app->boardHighlight().setHighlightedTicketAndColumn(1001);
        openHighlightedCard();
        waitForRenderedPage();
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(preview(), loadedImages).toBool(), 20000);
        auto *first = preview()->property("controller").value<MarkdownPreviewController *>();
        const QString firstName = first->imageNamespace();
        const QPointer<QQuickWebEngineProfile> profile = first->profile();
        const QString firstImage
            = evaluate(preview(), "document.querySelector('#content .description-body img[src]').src")
                  .toString();
        QVERIFY2(firstImage.startsWith("kanban-image://" + firstName + "/"), qPrintable(firstImage));
        // While it is open its own image answers, as the page loaded it.
        QCOMPARE(tryImage(preview(), firstImage), "loaded");
        closeDetail();

        // The next ticket, in the same profile.
        const QList<Ticket> column = m_app->boardContent().ticketsByStatus().value("backlog");
        QVERIFY(column.size() >= 2);
        m_app->boardHighlight().setHighlightedTicketAndColumn(
            column.at(1).id == 1001 ? column.at(0).id : column.at(1).id);
        openHighlightedCard();
        waitForRenderedPage();
        auto *second = preview()->property("controller").value<MarkdownPreviewController *>();
        QCOMPARE(second->profile(), profile.data());
        const QString secondName = second->imageNamespace();
        QVERIFY(secondName != firstName);
        QVERIFY(!second->imageHandler()->store(firstName));
        // Nothing in the page names the first ticket's namespace.
        const QString everything = evaluate(
            preview(), "document.documentElement.outerHTML + ' ' + location.href + ' ' + document.referrer")
                                       .toString();
        QVERIFY(!everything.contains(firstName));
        QVERIFY(everything.contains(secondName));
        // The first ticket's image by its own address fails. So does a picture
        // that needs no download, by the old fixed name, a made-up name or no
        // name; only the page's own namespace serves it.
        QCOMPARE(tryImage(preview(), firstImage), "failed");
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
        for (const QString &name : { firstName, QStringLiteral("preview"), QString(32, u'0'), QString() })
            QVERIFY2(tryImage(preview(), "kanban-image://" + name + "/image?source=" + encoded) == "failed",
                qPrintable(name));
        QCOMPARE(tryImage(preview(), "kanban-image:image?source=" + encoded), "failed");
        QCOMPARE(tryImage(preview(), "kanban-image://" + secondName + "/image?source=" + encoded), "loaded");
        closeDetail();
    }

    // The renderer process dies (the out-of-memory killer, a crash): the page
    // says so in place of a blank ticket, and Retry renders it again.
    void aRendererThatDiesCanBeRetried()
    {
        m_app->boardHighlight().setHighlightedTicketAndColumn(1001);
        openHighlightedCard();
        QQuickWindow *window = detailWindow();
        waitForRenderedPage();
        const QList<qint64> renderers = rendererProcesses();
        QVERIFY(!renderers.isEmpty());
        for (const qint64 pid : renderers)
            ::kill(pid_t(pid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(itemWithText(window, "The page stopped unexpectedly."), 20000);
        screenshot(window, "ticket-detail-renderer-stopped");

        QQuickItem *retry = window->findChild<QQuickItem *>(QStringLiteral("pageRetryButton"));
        QVERIFY(retry && retry->isVisible());
        window->requestActivate();
        QTest::mouseClick(window, Qt::LeftButton, {},
            retry->mapToScene(QPointF(retry->width() / 2, retry->height() / 2)).toPoint());
        waitForRenderedPage();
        QVERIFY(!itemWithText(window, "The page stopped unexpectedly."));
        const QString text = evaluate(preview(), "document.getElementById('content').innerText").toString();
        QVERIFY2(text.contains("Let people write and edit tickets without a connection"), qPrintable(text));
        closeDetail();
    }

    // A description of tens of megabytes would take the renderer to gigabytes:
    // the page gets its first 2 MB, a line saying so and a link to the ticket.
    void aHugeDescriptionIsCutWithALinkToOrvo()
    {
        const QJsonObject original = m_service.fixture();
        QJsonObject fixture = original;
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject board = boards.value("53").toObject();
        QJsonArray tickets = board.value("tickets").toArray();
        for (qsizetype i = 0; i < tickets.size(); ++i) {
            QJsonObject ticket = tickets.at(i).toObject();
            if (ticket.value("id").toInteger() != 1001)
                continue;
            ticket.insert("description",
                QString(QStringLiteral("The beginning stays. ") + QString(3 * 1024 * 1024, u'x')
                    + QStringLiteral(" TAIL-OF-TEXT")));
            tickets.replace(i, ticket);
        }
        board.insert("tickets", tickets);
        boards.insert("53", board);
        fixture.insert("boards", boards);
        m_service.setFixture(fixture);

        m_app->boardHighlight().setHighlightedTicketAndColumn(1001);
        openHighlightedCard();
        QQuickWindow *window = detailWindow();
        // The window holds, and saves, only what the page shows and the character after it.
        QTRY_VERIFY_WITH_TIMEOUT(context()->content()->ticket()
                && context()->content()->ticket()->description.value_or(QString()).size()
                    == CommentDocument::maximumSourceLength + 1,
            20000);
        QVERIFY(context()->content()->ticket()->description->startsWith("The beginning stays."));
        waitForRenderedPage();
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(preview(), "document.getElementById('content').innerText.indexOf('was cut here') >= 0")
                .toBool(),
            20000);
        const QString text = evaluate(preview(),
            "(function () { var t = document.getElementById('content').innerText;"
            " return t.slice(0, 40) + '|' + t.slice(-300); })()")
                                 .toString();
        QVERIFY2(text.startsWith("The beginning stays."), qPrintable(text.left(60)));
        QVERIFY2(!text.contains("TAIL-OF-TEXT"), qPrintable(text));
        const QUrl expected = m_app->boardSource().ticketURL(*context()->content()->ticket()).value();
        QCOMPARE(
            evaluate(preview(),
                "(function () { var a = Array.prototype.filter.call(document.querySelectorAll('#content a'),"
                " function (a) { return a.textContent === 'Open the ticket in Orvo'; });"
                " return a.length ? a[0].href : ''; })()")
                .toString(),
            expected.toString());
        screenshot(window, "ticket-detail-cut");
        closeDetail();
        m_service.setFixture(original);
    }

    // Thirty comments of 2 MB in one answer, 60 MB inside the answer bound,
    // took the renderer past 1.6 GB: the page gets about 8 MB of the ticket's
    // texts, newest first, the comment that goes past that is cut, the older
    // ones are left out with a line that says how many, and the saved copy
    // holds no more than the page shows.
    void aTicketsTextsAreBoundedTogether()
    {
        QJsonObject ticket = boardTicket(1001);
        QVERIFY(!ticket.isEmpty());
        const QString body(CommentDocument::maximumSourceLength, u'x');
        QJsonArray comments;
        for (int i = 1; i <= 30; ++i) {
            comments.append(QJsonObject { { "id", 880000 + i }, { "author_id", 1 },
                { "body_format", "markdown" },
                { "body", QString(QStringLiteral("Comment %1 ").arg(i) + body) },
                { "created_at", QStringLiteral("2026-11-%1T10:00:00Z").arg(i, 2, 10, QLatin1Char('0')) } });
        }
        ticket.insert("comments", comments);
        ticket.insert("comments_pagination",
            QJsonObject { { "per_page", 30 }, { "total_count", 30 }, { "next_cursor", QJsonValue::Null } });
        const QByteArray answer
            = QJsonDocument(QJsonObject { { "data", ticket } }).toJson(QJsonDocument::Compact);
        QVERIFY(answer.size() > 60 * 1000 * 1000 && answer.size() < OrvoClient::maximumAnswerBytes);
        m_service.addFault(
            QJsonObject { { "path", "/api/v1/tickets/1001" }, { "body", QString::fromLatin1(answer) } });

        m_app->boardHighlight().setHighlightedTicketAndColumn(1001);
        openHighlightedCard();
        QQuickWindow *window = detailWindow();
        waitForRenderedPage();
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(preview(),
                                     "document.getElementById('content').textContent"
                                     ".indexOf('26 older comments are not shown.') >= 0")
                                     .toBool(),
            60000);
        const qint64 peak = rendererPeakKiB();
        QVERIFY2(
            peak > 0 && peak < 1024 * 1024, qPrintable(QStringLiteral("renderer peak %1 KiB").arg(peak)));

        // The four newest, the last of them cut, then the line and the link.
        const QStringList shown = evaluate(preview(),
            "Array.prototype.map.call(document.querySelectorAll('#content .comment-body'),"
            " function (b) { return b.textContent.slice(0, 12) + '|' + b.textContent.length; }).join(';')")
                                      .toString()
                                      .split(u';');
        QCOMPARE(shown.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(
                shown.at(i).startsWith(QStringLiteral("Comment %1 x").arg(30 - i)), qPrintable(shown.at(i)));
        QVERIFY(evaluate(preview(),
            "var last = document.querySelectorAll('#content .comment-body')[3].textContent;"
            " last.indexOf('longer than 8 MB in all and were cut here') >= 0")
                    .toBool());
        QCOMPARE(
            evaluate(preview(), "document.querySelector('#content .comment-count').textContent").toString(),
            "4 of 30");
        const QUrl expected = m_app->boardSource().ticketURL(*context()->content()->ticket()).value();
        QCOMPARE(
            evaluate(preview(),
                "var a = Array.prototype.filter.call(document.querySelectorAll('#content .comment-body a'),"
                " function (a) { return a.textContent === 'Open the ticket in Orvo'; });"
                " a.length ? a[a.length - 1].href : ''")
                .toString(),
            expected.toString());
        screenshot(window, "ticket-detail-texts-bounded");

        // What the window holds and saved: the texts shown, not 60 MB.
        const auto textOf = [](const Ticket &t) {
            qsizetype length = t.description.value_or(QString()).size();
            for (const TicketComment &c : t.comments.value_or(QList<TicketComment>()))
                length += c.body.value_or(QString()).size() + c.bodyHtml.value_or(QString()).size();
            return length;
        };
        QVERIFY(textOf(*context()->content()->ticket()) <= CommentDocument::maximumTotalLength);
        QCOMPARE(context()->content()->ticket()->comments->size(), 30);
        SQLiteTicketCache cache(
            QUrl::fromLocalFile(m_home.filePath("data/Orvo Kanban/tickets.sqlite3")), 3000);
        std::optional<Ticket> saved;
        QTRY_VERIFY_WITH_TIMEOUT((saved = Await::result(cache.read(context()->content()->key())))
                && saved->comments && saved->comments->size() == 30,
            20000);
        QVERIFY2(textOf(*saved) <= CommentDocument::maximumTotalLength,
            qPrintable(QString::number(textOf(*saved))));
        closeDetail();
        m_service.clearFaults();
    }

    // A table of 10,000 rows of 50 cells took the renderer to 2.7 GB: the page
    // shows its first 1,000 rows and says how many it left out.
    void aLongTableShowsItsFirstThousandRows()
    {
        const QJsonObject original = m_service.fixture();
        const QString row = QString(u'|' + QStringLiteral("x|").repeated(50) + u'\n');
        setDescription(1001,
            QString(QStringLiteral("Before the table.\n\n|") + QStringLiteral(" h |").repeated(50)
                + QStringLiteral("\n|") + QStringLiteral("---|").repeated(50) + u'\n' + row.repeated(10000)
                + QStringLiteral("\nAfter the table.")));

        m_app->boardHighlight().setHighlightedTicketAndColumn(1001);
        openHighlightedCard();
        waitForRenderedPage();
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(preview(),
                                     "document.getElementById('content').textContent"
                                     ".indexOf('9,000 more rows of this table are not shown.') >= 0")
                                     .toBool(),
            60000);
        const qint64 peak = rendererPeakKiB();
        QVERIFY2(
            peak > 0 && peak < 1024 * 1024, qPrintable(QStringLiteral("renderer peak %1 KiB").arg(peak)));
        QCOMPARE(
            evaluate(preview(), "document.querySelectorAll('#content .description-body tr').length").toInt(),
            1001);
        QCOMPARE(
            evaluate(preview(), "document.querySelectorAll('#content .description-body td').length").toInt(),
            50000);
        // What follows the table is still there.
        QVERIFY(evaluate(preview(),
            "document.querySelector('#content .description-body').textContent.indexOf('After the table.') >= "
            "0")
                    .toBool());
        screenshot(detailWindow(), "ticket-detail-long-table");
        closeDetail();
        m_service.setFixture(original);
    }

    // Emoji in a card's title and in a comment show in colour, not as empty
    // boxes: strongly coloured pixels where the text is, which the board's
    // and the page's text colours alone never give.
    void emojiShowInColour()
    {
        QJsonObject fixture = m_service.fixture();
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject board = boards.value("53").toObject();
        QJsonArray tickets = board.value("tickets").toArray();
        for (qsizetype i = 0; i < tickets.size(); ++i) {
            QJsonObject ticket = tickets.at(i).toObject();
            if (ticket.value("id").toInteger() == 1002) {
                ticket.insert("title", QStringLiteral("Party mode \U0001F389\U0001F680"));
                tickets.replace(i, ticket);
            }
        }
        board.insert("tickets", tickets);
        boards.insert("53", board);
        fixture.insert("boards", boards);
        QJsonObject comments = fixture.value("comments").toObject();
        comments.insert("1002",
            QJsonArray { QJsonObject { { "id", 990101 }, { "author_id", 1 }, { "body_format", "markdown" },
                { "body", QStringLiteral("Ship it \U0001F680\U0001F525\u2705") },
                { "body_html", QStringLiteral("<p>Ship it \U0001F680\U0001F525\u2705</p>") },
                { "created_at", "2026-12-19T10:00:00Z" } } });
        fixture.insert("comments", comments);
        m_service.setFixture(fixture);
        Await::result(m_app->boardSource().refresh(false));
        QQuickItem *title = nullptr;
        QTRY_VERIFY((title = itemWithText(m_window, QStringLiteral("Party mode \U0001F389\U0001F680"))));
        const QImage shown = m_window->grabWindow();
        screenshot(m_window, "emoji-card");
        const qreal ratio = shown.width() / qreal(m_window->width());
        const QRectF box = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
        QVERIFY2(
            colouredPixels(shown, QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect()) > 20,
            "the card's emoji have no colour");

        m_app->boardHighlight().setHighlightedTicketAndColumn(1002);
        openHighlightedCard();
        waitForRenderedPage();
        QTRY_VERIFY_WITH_TIMEOUT(evaluate(preview(), "document.getElementById('content').innerText")
                                     .toString()
                                     .contains("Ship it"),
            20000);
        const QStringList parts = evaluate(preview(),
            "(function () { var r = Array.prototype.filter.call(document.querySelectorAll('#content p'),"
            " function (p) { return p.textContent.indexOf('Ship it') === 0; })[0].getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height].join(','); })()")
                                      .toString()
                                      .split(',');
        QCOMPARE(parts.size(), 4);
        QQuickWindow *window = detailWindow();
        const QPointF origin = preview()->mapToScene(QPointF(0, 0));
        const QRectF seen(origin.x() + parts[0].toDouble(), origin.y() + parts[1].toDouble(),
            parts[2].toDouble(), parts[3].toDouble());
        QImage page;
        // The page draws after it reports its layout.
        QTRY_VERIFY_WITH_TIMEOUT(
            colouredPixels(page = window->grabWindow(),
                QRectF(seen.topLeft() * window->devicePixelRatio(), seen.size() * window->devicePixelRatio())
                    .toAlignedRect())
                > 20,
            10000);
        screenshot(window, "emoji-comment");
        closeDetail();
    }

private:
    // Looks at the pixels one by one, so callers pass the box of the text and not the whole
    // window.
    static int colouredPixels(const QImage &image, const QRect &box)
    {
        int count = 0;
        // Clipped to the image, because a box scaled and rounded outwards can reach past its edge,
        // where pixelColor has no valid pixel to give.
        const QRect inside = box & image.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                // Hue is in degrees. An orange of hue 30 with high saturation counts, as does a
                // green of 120; a link blue near 220 does not. Greys have hardly any saturation
                // and fail the first condition.
                const QColor c = image.pixelColor(x, y);
                // Warm, saturated colours: neither the dark ink nor the blues of links and highlights.
                if (c.hsvSaturationF() > 0.5 && c.valueF() > 0.4
                    && (c.hsvHue() < 70 || (c.hsvHue() > 90 && c.hsvHue() < 160)))
                    ++count;
            }
        }
        return count;
    }
};

GUITEST_MAIN(TestTicketWindow)

#include "tst_ticketwindow.moc"
