#include "AccessibilityBridge.h"
#include "App/NotificationText.h"
#include "App/OrvoKanbanApp.h"
#include "App/TicketNotifications.h"
#include "Await.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "NotificationService.h"
#include "Storage/Preferences.h"
#include "Storage/PreferencesStore.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string_view>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::findItem;
using GuiTest::itemWithText;

// What a refresh found changed, as the user meets it: marks on the cards with
// their descriptions for assistive technology, and desktop notifications
// about the user's own tickets while the window is in the background. The
// service changes its board between refreshes; Ada (member 7) is signed in.
class TestBoardChanges : public QObject, public SignedInWindow, public AccessibilityBridge {
    Q_OBJECT

    NotificationService m_notifications;
    // Takes the activation from the board, as another application would;
    // made after the board window, which the start-up finds first.
    std::unique_ptr<QRasterWindow> m_elsewhere;

    BoardSource &model() { return m_app->boardSource(); }

    // The ticket's window, whichever other window is shown.
    QQuickWindow *detailWindow() const
    {
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            if (w != m_window && w->isVisible() && qobject_cast<QQuickWindow *>(w))
                return qobject_cast<QQuickWindow *>(w);
        }
        return nullptr;
    }

    // The card of the ticket in the column that holds it. A column keeps the
    // cards it let go for reuse, still with their ticket and still "visible"
    // though never drawn: a ticket that moved leaves one behind in its old
    // column until that column needs it again.
    QQuickItem *card(qint64 id) const
    {
        return findItem(m_window->contentItem(), [id](QQuickItem *item) {
            if (!item->isVisible() || !item->inherits("QQuickAbstractButton")
                || item->property("ticketID").toLongLong() != id)
                return false;
            QQuickItem *list = item->parentItem();
            while (list && !list->inherits("QQuickListView"))
                list = list->parentItem();
            QObject *cards = list ? list->property("model").value<QObject *>() : nullptr;
            int row = -1;
            return cards
                && QMetaObject::invokeMethod(cards, "rowOf", Q_RETURN_ARG(int, row), Q_ARG(qint64, id))
                && row >= 0;
        });
    }

    // The mark a card shows, read as assistive technology reads it: "" when none.
    QString markOf(qint64 id) const
    {
        QQuickItem *shown = card(id);
        if (!shown)
            return QStringLiteral("(no card)");
        QQuickItem *mark
            = findItem(shown, [](QQuickItem *item) { return item->objectName() == u"changeMark"; });
        if (!mark || !mark->isVisible())
            return {};
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(mark);
        return a ? a->text(QAccessible::Name) : QStringLiteral("(not accessible)");
    }

    QString descriptionOf(qint64 id) const
    {
        QAccessibleInterface *a = card(id) ? QAccessible::queryAccessibleInterface(card(id)) : nullptr;
        return a ? a->text(QAccessible::Description) : QStringLiteral("(no card)");
    }

    void activateBoard()
    {
        m_elsewhere->hide();
        GuiTest::focusBoard(m_window);
    }

    void leaveBoard()
    {
        m_elsewhere->show();
        m_elsewhere->requestActivate();
        QTRY_VERIFY(m_elsewhere->isActive());
        QTRY_VERIFY(!m_window->isActive());
    }

    // Ctrl+R on the board, as the user refreshes.
    void refreshByKey()
    {
        activateBoard();
        QSignalSpy loading(&model(), &BoardSource::loadingChanged);
        QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(loading.size() >= 2 && !model().loading(), 20000);
    }

    // The automatic reload's refresh, which runs with the window in the background.
    void refreshInTheBackground() { Await::result(model().refresh(true)); }

    // A notification would have been asked for before the refresh ended, on
    // the application's connection: a call on that same connection, answered
    // by the service, comes after it.
    void syncWithService()
    {
        const QDBusMessage answer = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(NotificationBus::interface, NotificationBus::path,
                NotificationBus::interface, QStringLiteral("GetServerInformation")),
            QDBus::BlockWithGui);
        QCOMPARE(answer.type(), QDBusMessage::ReplyMessage);
    }

    QJsonObject preferences()
    {
        QFile file(m_home.filePath("config/Orvo Kanban/preferences.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QTRY_VERIFY(QAccessible::isActive());
        QVERIFY(m_notifications.start());
        QVERIFY(startSignedIn());
        // The fixture's tickets have gone unchanged for months: the words of
        // the quiet cards would follow those of the marks.
        QVERIFY(Preferences::setValue<"staleAfterDays">(PreferencesStore::standard(), 0));
        m_elsewhere = std::make_unique<QRasterWindow>();
        m_elsewhere->resize(200, 100);
        Await::result(m_app->bootstrap());
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
        activateBoard();
    }

    void cleanupTestCase()
    {
        m_elsewhere.reset();
        m_app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(GuiTest::flushRendererTextures());
    }

    void aRefreshMarksNewMovedAndChangedCards()
    {
        QTRY_COMPARE(markOf(1018), QString());
        m_service.changeTicket(1018, { { "status", "in_progress" } });
        m_service.changeTicket(1033, { { "title", "Board column virtualisation, second try" } });
        m_service.changeTicket(1035, { { "priority", "urgent" } });
        m_service.changeTicket(1026, { { "assignee_id", 12 }, { "assignee_name", "Grace Hopper" } });
        m_service.addTicket({ { "id", 1046 }, { "backlog_id", 53 }, { "title", "Offline banner wording" },
            { "status", "in_review" }, { "issue_key", "MOB-146" }, { "priority", "low" },
            { "position", 0 } });
        refreshByKey();

        QTRY_COMPARE(markOf(1018), QString("Moved"));
        QTRY_COMPARE(markOf(1033), QString("Changed"));
        QTRY_COMPARE(markOf(1035), QString("Changed"));
        QTRY_COMPARE(markOf(1026), QString("Changed"));
        QTRY_COMPARE(markOf(1046), QString("New"));
        QTRY_COMPARE(descriptionOf(1018), QString("Moved from another column since the last refresh"));
        QTRY_COMPARE(
            descriptionOf(1033), QString("Title, priority or assignee changed since the last refresh"));
        QTRY_COMPARE(descriptionOf(1046), QString("New on the board since the last refresh"));
        // Unchanged cards carry nothing; nor does MOB-123, moved up into the
        // first page of "To Do" by MOB-118 leaving it: it was only on a page
        // not loaded before.
        QTRY_COMPARE(markOf(1027), QString());
        QTRY_COMPARE(descriptionOf(1027), QString());
        QVERIFY(model().content().ticketByID(1023));
        QVERIFY(!model().highlight().marks().contains(1023));
        QCOMPARE(model().highlight().marks().size(), 5);
        QVERIFY(GuiTest::saveScreenshot(m_window, "board-marked-cards"));
    }

    void aFailedRefreshMarksNothing()
    {
        m_service.changeTicket(1024, { { "title", "Login with SSO (SAML and OIDC)" } });
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", 500 }, { "times", 1 } });
        refreshByKey();
        QVERIFY(!model().error().isEmpty());
        QTRY_COMPARE(markOf(1024), QString());
        // What the last good refresh marked is still there.
        QTRY_COMPARE(markOf(1018), QString("Moved"));

        // The window was in front since: the next refresh takes those marks
        // away and brings its own.
        refreshByKey();
        QCOMPARE(model().error(), QString());
        QTRY_COMPARE(markOf(1024), QString("Changed"));
        QTRY_COMPARE(markOf(1018), QString());
        QTRY_COMPARE(markOf(1046), QString());
        QCOMPARE(model().highlight().marks().size(), 1);
    }

    void aMarkGoesWhenItsCardIsHighlightedOrOpened()
    {
        m_service.changeTicket(1027, { { "priority", "critical" } });
        refreshByKey();
        QTRY_COMPARE(markOf(1027), QString("Changed"));
        QTRY_COMPARE(markOf(1024), QString());

        // Highlighted for a moment.
        model().highlight().setHighlightedTicketAndColumn(1027);
        QTRY_COMPARE(markOf(1027), QString("Changed"));
        QTRY_COMPARE(markOf(1027), QString());

        // Opened with a click.
        m_service.changeTicket(1034, { { "title", "Due date reminders, snoozable" } });
        refreshByKey();
        QTRY_COMPARE(markOf(1034), QString("Changed"));
        QQuickItem *shown = card(1034);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, shown->mapToScene({ 40, 10 }).toPoint());
        QTRY_VERIFY(detailWindow());
        QCOMPARE(markOf(1034), QString());
        detailWindow()->close();
        QTRY_VERIFY(!detailWindow());
    }

    // "My tickets" narrows the board and widens it again: the cards that
    // come back are not news.
    void switchingFiltersMarksNothing()
    {
        refreshByKey();
        QTRY_VERIFY(model().highlight().marks().isEmpty());
        activateBoard();
        QTest::keyClick(m_window, Qt::Key_Q);
        QTRY_VERIFY(!model().loading() && model().content().appliedFilters().assignee == 7);
        QTest::keyClick(m_window, Qt::Key_Q);
        QTRY_VERIFY(!model().loading() && !model().content().appliedFilters().assignee);
        QTRY_VERIFY(card(1018));
        QTRY_COMPARE(markOf(1018), QString());
        QVERIFY(model().highlight().marks().isEmpty());

        // Nor does another backlog and back: the board of 53 is compared with
        // its saved copy, which is the board last shown.
        Await::result(model().selectBacklog(61));
        QCOMPARE(model().content().backlog()->name, QString("Web Dashboard"));
        QVERIFY(model().highlight().marks().isEmpty());
        Await::result(model().selectBacklog(53));
        QTRY_VERIFY(card(1018));
        QVERIFY(model().highlight().marks().isEmpty());
    }

    // Changes seen on the saved board of the last run are marked at the
    // first load of the next one.
    void marksSurviveARestart()
    {
        m_service.changeTicket(1029, { { "status", "in_review" } });
        QVERIFY(restartApp());
        Await::result(m_app->bootstrap());
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
        QTRY_COMPARE(markOf(1029), QString("Moved"));
        QCOMPARE(model().highlight().marks().size(), 1);
        activateBoard();
    }

    // Refreshes in the background add up their marks until the user is back.
    void marksAddUpWhileTheWindowIsAway()
    {
        leaveBoard();
        m_service.changeTicket(1031, { { "title", "Emoji reactions on comments" } });
        refreshInTheBackground();
        m_service.changeTicket(1024, { { "priority", "low" } });
        refreshInTheBackground();
        QTRY_COMPARE(markOf(1024), QString("Changed"));
        // Further down their columns, maybe not drawn: the model's marks.
        QCOMPARE(
            model().highlight().marks().value(1031, BoardChanges::Kind::New), BoardChanges::Kind::Changed);
        // Seen before the first of them: gone.
        QVERIFY(!model().highlight().marks().contains(1029));
    }

    void notificationsTellOfMyTicketsWhileTheWindowIsAway()
    {
        m_notifications.shown.clear();
        leaveBoard();
        // Assigned to Ada, one of hers moved, and one of someone else's moved.
        m_service.changeTicket(1017, { { "assignee_id", 7 }, { "assignee_name", "Ada Lovelace" } });
        m_service.changeTicket(1032, { { "status", "done" } });
        m_service.changeTicket(1030, { { "status", "in_review" } });
        refreshInTheBackground();
        QTRY_COMPARE(m_notifications.shown.size(), 2);
        const NotificationService::Shown assigned = m_notifications.shown.at(0);
        QCOMPARE(assigned.summary, QString("MOB-117 assigned to you"));
        QCOMPARE(assigned.body, QString("Localise date pickers (de, fr, ja)"));
        QCOMPARE(assigned.appName, QString("Orvo Kanban"));
        QCOMPARE(assigned.appIcon, QString("io.github.orvokanban.OrvoKanban"));
        QVERIFY(assigned.actions.contains("default"));
        QCOMPARE(
            assigned.hints.value("desktop-entry").toString(), QString("io.github.orvokanban.OrvoKanban"));
        QCOMPARE(m_notifications.shown.at(1).summary, QString("MOB-132 moved to Done"));

        // The click raises the board and opens the ticket.
        m_notifications.click(m_notifications.shown.at(1).id);
        QTRY_VERIFY(detailWindow());
        QQuickWindow *detail = detailWindow();
        QTRY_VERIFY(detail->title().startsWith("MOB-132"));
        QCOMPARE(model().highlight().highlightedTicketID(), 1032);
        QVERIFY(!m_elsewhere->isActive());
        detail->close();
        QTRY_VERIFY(!detailWindow());
    }

    void manyChangesMakeOneSummary()
    {
        m_notifications.shown.clear();
        leaveBoard();
        for (const qint64 id : { 1013, 1019, 1022, 1025 })
            m_service.changeTicket(id, { { "status", "in_review" } });
        refreshInTheBackground();
        QTRY_COMPARE(m_notifications.shown.size(), 1);
        QCOMPARE(m_notifications.shown.at(0).summary, QString("4 of your tickets changed"));
        for (const char *key : { "MOB-113", "MOB-119", "MOB-122", "MOB-125" })
            QVERIFY(m_notifications.shown.at(0).body.contains(key));
        m_notifications.click(m_notifications.shown.at(0).id);
        QTRY_VERIFY(m_window->isActive());
        QVERIFY(!detailWindow());
    }

    // A storm of refreshes keeps one summary on screen: each takes the place of
    // the last while it is shown.
    void aLaterSummaryTakesThePlaceOfTheLast()
    {
        // Tickets of the columns' first pages, given to Ada four at a time.
        const auto assignToAda = [this](const QList<qint64> &ids) {
            for (const qint64 id : ids)
                m_service.changeTicket(id, { { "assignee_id", 7 }, { "assignee_name", "Ada Lovelace" } });
            refreshInTheBackground();
        };
        m_notifications.shown.clear();
        leaveBoard();
        assignToAda({ 1001, 1002, 1003, 1004 });
        QTRY_COMPARE(m_notifications.shown.size(), 1);
        const NotificationService::Shown first = m_notifications.shown.at(0);
        QCOMPARE(first.replacesID, 0u);
        assignToAda({ 1005, 1007, 1008, 1009 });
        QTRY_COMPARE(m_notifications.shown.size(), 2);
        QCOMPARE(m_notifications.shown.at(1).replacesID, first.id);
        QCOMPARE(m_notifications.shown.at(1).summary, QString("4 of your tickets changed"));
        // Clicked and so closed, it is not replaced: the next one is new.
        m_notifications.click(first.id);
        QTRY_VERIFY(m_window->isActive());
        leaveBoard();
        assignToAda({ 1024, 1026, 1027, 1028 });
        QTRY_COMPARE(m_notifications.shown.size(), 3);
        QCOMPARE(m_notifications.shown.at(2).replacesID, 0u);
    }

    // What the service sends reaches the notification as one line of plain
    // text of a length the desktop shows whole.
    void notificationsShowServiceTextAsPlainLines_data()
    {
        QTest::addColumn<qint64>("ticket");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("summaryHas");
        QTest::addColumn<QString>("bodyHas");
        const QString huge(100000, u'W');
        // Literals with a NUL inside, kept whole.
        const auto raw
            = [](std::string_view bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); };
        using namespace std::string_view_literals;
        QTest::newRow("controls in the title")
            << qint64(1010) << "title" << raw("Fix\0the\x1b[31mcrash\x07 now\u0085!"sv)
            << "MOB-110 assigned to you"
            << "Fix the [31mcrash  now !";
        QTest::newRow("controls in the key")
            << qint64(1031) << "issue_key" << raw("MOB\0-\n131"sv) << "MOB - 131 assigned to you"
            << "";
        QTest::newRow("a huge title")
            << qint64(1033) << "title" << huge << "MOB-133 assigned to you" << QString(399, u'W') + u'…';
        QTest::newRow("a huge key") << qint64(1034) << "issue_key" << huge
                                    << QString(39, u'W') + u'…' + " assigned to you"
                                    << "";
        QTest::newRow("markup") << qint64(1035) << "title"
                                << "<b>bold</b> &amp; <img src=\"x.png\">"
                                << "MOB-135"
                                << "<b>bold</b> &amp; <img src=\"x.png\">";
    }

    void notificationsShowServiceTextAsPlainLines()
    {
        QFETCH(qint64, ticket);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, summaryHas);
        QFETCH(QString, bodyHas);
        m_notifications.shown.clear();
        leaveBoard();
        m_service.changeTicket(
            ticket, { { "assignee_id", 7 }, { "assignee_name", "Ada Lovelace" }, { field, value } });
        refreshInTheBackground();
        QTRY_COMPARE(m_notifications.shown.size(), 1);
        const NotificationService::Shown shown = m_notifications.shown.at(0);
        for (const QString &text : { shown.summary, shown.body }) {
            for (const QChar c : text)
                QVERIFY2(c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() <= 0x9F),
                    qPrintable(QString::number(c.unicode(), 16)));
        }
        QVERIFY2(shown.summary.size() <= 100, qPrintable(QString::number(shown.summary.size())));
        QVERIFY2(shown.body.size() <= 400, qPrintable(QString::number(shown.body.size())));
        QVERIFY2(shown.summary.contains(summaryHas), qPrintable(shown.summary));
        QVERIFY2(shown.body.contains(bodyHas), qPrintable(shown.body.left(200)));
    }

    // Whatever the corpus of naughty strings holds, a notification gets one
    // bounded line of whole characters.
    void everyNaughtyStringMakesAPlainLine()
    {
        QFile corpus(QStringLiteral(NAUGHTY_STRINGS));
        QVERIFY(corpus.open(QIODevice::ReadOnly));
        const QJsonArray strings = QJsonDocument::fromJson(corpus.readAll()).array();
        QVERIFY(strings.size() > 400);
        for (const QJsonValue &value : strings) {
            // Each string, and a run of it long enough to be cut anywhere.
            for (const QString &text : { value.toString(), value.toString().repeated(60) }) {
                const QString shown = NotificationText::plain(text, NotificationText::summaryLength);
                QVERIFY(shown.size() <= NotificationText::summaryLength);
                for (qsizetype i = 0; i < shown.size(); ++i) {
                    const char16_t c = shown.at(i).unicode();
                    QVERIFY2(c >= 0x20 && !(c >= 0x7F && c <= 0x9F), qPrintable(text.left(40)));
                    if (shown.at(i).isHighSurrogate())
                        QVERIFY(i + 1 < shown.size() && shown.at(i + 1).isLowSurrogate());
                }
            }
        }
    }

    void noNotificationWhileTheWindowIsActive()
    {
        m_notifications.shown.clear();
        activateBoard();
        m_service.changeTicket(1006, { { "status", "todo" } });
        refreshInTheBackground();
        QTRY_COMPARE(markOf(1006), QString("Moved"));
        syncWithService();
        QCOMPARE(m_notifications.shown.size(), 0);
    }

    void theViewMenuTurnsNotificationsOff()
    {
        activateBoard();
        QTest::keyClick(m_window, Qt::Key_V, Qt::AltModifier);
        QObject *menu = nullptr;
        for (QObject *o : m_window->findChildren<QObject *>()) {
            if (o->inherits("QQuickMenu") && o->property("title").toString() == u"&View")
                menu = o;
        }
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Down);
        QVERIFY(GuiTest::saveScreenshot(m_window, "menu-view-open"));
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(preferences().value(QLatin1StringView("notifyAboutMyTickets")), QJsonValue(false));

        m_notifications.shown.clear();
        leaveBoard();
        m_service.changeTicket(1037, { { "status", "in_progress" } });
        refreshInTheBackground();
        QCOMPARE(
            model().highlight().marks().value(1037, BoardChanges::Kind::Changed), BoardChanges::Kind::Moved);
        syncWithService();
        QCOMPARE(m_notifications.shown.size(), 0);

        activateBoard();
        QTest::keyClick(m_window, Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(!menu->property("visible").toBool());
        QCOMPARE(preferences().value(QLatin1StringView("notifyAboutMyTickets")), QJsonValue(true));
    }
};

GUITEST_MAIN(TestBoardChanges)

#include "tst_boardchanges.moc"
