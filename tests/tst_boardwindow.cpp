#include "App/OrvoKanbanApp.h"
#include "App/Theme.h"
#include "Await.h"
#include "BoardTest.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/AppPreferences.h"
#include "Models/BoardClock.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "Models/MemberListModel.h"
#include "Storage/CredentialStore.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimeZone>
#include <QtEndian>
#include <tuple>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::clickButton;
using GuiTest::findItem;
using GuiTest::itemWithText;

// The board window as a user meets it: started with --session-file against
// fake-orvo, driven with the keyboard, looked at in screenshots.
class TestBoardWindow : public QObject, public SignedInWindow {
    Q_OBJECT

    void screenshot(const QString &name) { QVERIFY(GuiTest::saveScreenshot(m_window, name)); }

    // The card of the ticket as its column shows it.
    QQuickItem *card(qint64 id) const
    {
        return findItem(m_window->contentItem(), [id](QQuickItem *item) {
            return item->isVisible() && item->inherits("QQuickAbstractButton")
                && item->property("ticketID").toLongLong() == id;
        });
    }

    // A manual reload the service answers after the given seconds, sent once
    // the board is idle; the caller looks for its cover.
    QCoro::Task<> slowManualReload(double seconds)
    {
        BoardSource &model = m_app->boardSource();
        // Should the board never go idle, the caller misses the cover and fails there.
        std::ignore = QTest::qWaitFor([&model] { return !model.loading(); }, 10000);
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", seconds }, { "times", 1 } });
        return model.refresh(false);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(startSignedIn()); }

    void cleanupTestCase() { QVERIFY(stopApp()); }

    void startsSignedInFromTheSessionFile()
    {
        QCOMPARE(m_window->title(), "Orvo Kanban");
        QVERIFY(itemWithText(m_window, "Connect to your board"));
        Await::result(m_app->bootstrap());
        QCOMPARE(m_app->boardSource().error(), QString());
        QVERIFY(QFile::exists(CredentialStore().file(m_service.apiURL().host())));
        QTRY_VERIFY(itemWithText(m_window, "Mobile App"));
        screenshot("board");
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
        QVERIFY(itemWithText(m_window, "42 loaded · Load more within each column"));
        QVERIFY(itemWithText(m_window, "Load more · 10/12"));
        QVERIFY(!itemWithText(m_window, "Connect to your board"));
        screenshot("board");
    }

    // The views' account and backlog preferences are those the board shows.
    void preferencesFollowTheBoard()
    {
        BoardSource &model = m_app->boardSource();
        QTRY_VERIFY(model.content().signedInEmail().has_value());
        QQmlEngine *engine = qmlEngine(m_window);
        QVERIFY(engine);
        auto *preferences
            = engine->singletonInstance<AppPreferences *>(qmlTypeId("OrvoKanban", 1, 0, "AppPreferences"));
        QVERIFY(preferences);
        const ConnectionSettings shown = model.settings();
        QCOMPARE(preferences->scope(),
            (PreferenceScope { m_service.apiURL().host(), *model.content().signedInEmail(), 53 }));
        ConnectionSettings other = shown;
        other.backlogID = 61;
        model.setSettings(other);
        QCOMPARE(preferences->scope().backlogID, 61);
        model.setSettings(shown);
        QCOMPARE(preferences->scope().backlogID, 53);
    }

    void arrowsAndReturnOpenACard()
    {
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        QTest::keyClick(m_window, Qt::Key_Right);
        const qint64 first = m_app->boardContent().ticketsByStatus().value("backlog").first().id;
        QCOMPARE(m_app->boardHighlight().highlightedTicketID(), first);
        QTest::keyClick(m_window, Qt::Key_Right);
        QCOMPARE(m_app->boardHighlight().highlightedColumnKey(), "todo");
        QTest::keyClick(m_window, Qt::Key_J);
        QCOMPARE(m_app->boardHighlight().highlightedTicketID(),
            m_app->boardContent().ticketsByStatus().value("todo").at(1).id);
        screenshot("board-highlight");

        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_COMPARE(QGuiApplication::topLevelWindows().size(), 2);
        QWindow *detail = nullptr;
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            if (w != m_window)
                detail = w;
        }
        QVERIFY(detail);
        QTRY_VERIFY(detail->isVisible());
        QVERIFY(
            detail->title().startsWith(m_app->boardContent().ticketsByStatus().value("todo").at(1).issueKey));
        detail->close();
        QTRY_COMPARE(QGuiApplication::topLevelWindows().size(), 1);
    }

    void keyboardCommands()
    {
        m_window->contentItem()->forceActiveFocus();
        m_window->requestActivate();
        QTRY_VERIFY(m_window->isActive());
        BoardSource &model = m_app->boardSource();
        QVERIFY(model.content().currentMember());
        QTRY_VERIFY(!model.loading());
        m_service.clearLog();

        m_service.clearLog();
        QTest::keyClick(m_window, Qt::Key_Q);
        QCOMPARE(model.content().assignee(), model.content().currentMember()->userId);
        QTest::keyClick(m_window, Qt::Key_Q, Qt::ShiftModifier);
        QVERIFY(!model.content().assignee());
        QTest::keyClick(m_window, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(!model.content().assignee());
        // The filter changed and changed back: one debounced reload follows,
        // which must be over before Ctrl+R's own request is counted.
        QTRY_COMPARE(m_service.boardRequests(), 1);

        QTest::keyClick(m_window, Qt::Key_Question, Qt::ShiftModifier);
        QTRY_VERIFY(itemWithText(m_window, "Keyboard shortcuts"));
        screenshot("shortcuts");
        // With the dialog open the board ignores its keys.
        const std::optional<qint64> highlighted = model.highlight().highlightedTicketID();
        QTest::keyClick(m_window, Qt::Key_Down);
        QCOMPARE(model.highlight().highlightedTicketID(), highlighted);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!itemWithText(m_window, "Keyboard shortcuts"));

        // The filter changes of Q reload the board once, 350 ms later: that
        // reload is over before Ctrl+R is counted.
        QTRY_VERIFY(m_service.boardRequests() >= 1);
        QTRY_VERIFY(!model.loading());
        m_service.clearLog();
        QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
        QTRY_COMPARE(m_service.boardRequests(), 1);
        QTRY_VERIFY(!model.loading());
    }

    // Column titles, initials and comment authors are bold: in Chinese,
    // Japanese and Korean too, drawn with the bold face of a font that has one
    // rather than a regular face thickened or left as it is.
    void boldTextStaysBoldInChineseJapaneseAndKorean_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Chinese") << QStringLiteral("看板列");
        QTest::newRow("Japanese") << QStringLiteral("カンバンの列");
        QTest::newRow("Korean") << QStringLiteral("칸반 열");
    }

    void boldTextStaysBoldInChineseJapaneseAndKorean()
    {
        QFETCH(QString, text);
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
        const QFont title = itemWithText(m_window, "To Do")->property("font").value<QFont>();
        QVERIFY(title.weight() >= QFont::DemiBold);
        // The weight the font file itself declares (OS/2 usWeightClass), not the one asked for.
        const auto declaredWeight = [](const QRawFont &font) {
            const QByteArray os2 = font.fontTable("OS/2");
            return os2.size() >= 6 ? qFromBigEndian<quint16>(os2.constData() + 4) : 0;
        };
        for (const bool bold : { true, false }) {
            QFont font = title;
            font.setWeight(bold ? title.weight() : QFont::Normal);
            QTextLayout layout(text, font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            QVERIFY(!runs.isEmpty());
            for (const QGlyphRun &run : runs) {
                const QRawFont face = run.rawFont();
                const int weight = declaredWeight(face);
                // Fontconfig ranks the installed CJK fonts; one without a bold face
                // (fonts-wqy-microhei, which tools/setup no longer installs) must not come first.
                const QString found = QStringLiteral("drawn with %1 %2, weight %3")
                                          .arg(face.familyName(), face.styleName())
                                          .arg(weight);
                QVERIFY2(bold ? weight >= 600 : weight < 600, qPrintable(found));
            }
        }
    }

    void overlayOnlyForManualReloads()
    {
        BoardSource &model = m_app->boardSource();
        QCoro::Task<> manual = slowManualReload(1.0);
        QTRY_VERIFY(itemWithText(m_window, "Loading board…"));
        screenshot("board-loading");
        Await::result(std::move(manual));
        QTRY_VERIFY(!itemWithText(m_window, "Loading board…"));

        m_service.addFault({ { "path", "/api/v1/tickets" }, { "delay", 1.0 }, { "times", 1 } });
        QCoro::Task<> automatic = model.refresh(true);
        QVERIFY(model.loading());
        QVERIFY(!itemWithText(m_window, "Loading board…"));
        Await::result(std::move(automatic));
    }

    // A reload that is over leaves the window still: the spinner of the cover,
    // stopped, faded out under the hidden cover and redrew the whole window
    // every frame for a quarter of a second after each manual reload.
    void theWindowGoesStillAfterAReload()
    {
        QCoro::Task<> manual = slowManualReload(0.5);
        QTRY_VERIFY(itemWithText(m_window, "Loading board…"));
        Await::result(std::move(manual));
        QTRY_VERIFY(!itemWithText(m_window, "Loading board…"));
        QSignalSpy frames(m_window, &QQuickWindow::frameSwapped);
        QTest::qWait(1000);
        // The fade drew some fifteen frames; the reload's own changes (rows,
        // the status line, a column's "Load more" made once it has more) settle
        // in a few, more of them on a loaded machine.
        QCOMPARE_LE(frames.count(), 6);
    }

    void headerStacksBelowItsWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("compact");
        QTest::newRow("1000 stacks") << 1000 << true;
        QTest::newRow("1400 is one row") << 1400 << false;
    }

    void headerStacksBelowItsWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, compact);
        m_window->resize(width, 900);
        QQuickItem *header = findItem(m_window->contentItem(),
            [](QQuickItem *item) { return item->metaObject()->indexOfProperty("compact") >= 0; });
        QVERIFY(header);
        QTRY_COMPARE(header->width(), qreal(width));
        QCOMPARE(header->property("compact").toBool(), compact);
        // A short name is never elided, in either layout: layouts hand out
        // whole pixels, and a name a fraction wider than its box elides.
        auto *name = m_window->findChild<QQuickItem *>("backlogName");
        QVERIFY(name);
        QCOMPARE(name->property("text").toString(), u"Mobile App");
        QTRY_VERIFY2(!name->property("truncated").toBool(),
            qPrintable(QStringLiteral("%1 wide for %2").arg(name->width()).arg(name->implicitWidth())));
        screenshot(compact ? "header-compact" : "header-one-row");
        m_window->resize(1400, 900);
    }

    void typingInTheSearchFieldReloadsOnce()
    {
        auto *search = findItem(m_window->contentItem(), [](QQuickItem *item) {
            return item->property("placeholderText").toString() == u"Ticket ID, key or title…";
        });
        QVERIFY(search);
        search->forceActiveFocus();
        m_service.clearLog();
        const std::optional<qint64> assigneeBefore = m_app->boardContent().assignee();
        for (const char c : QByteArray("quick"))
            QTest::keyClick(m_window, c);
        QCOMPARE(m_app->boardContent().search(), "quick");
        QCOMPARE(m_app->boardContent().assignee(), assigneeBefore); // the Q went into the field
        QTRY_COMPARE(m_service.boardRequests(), 1);
        QTRY_VERIFY(!m_app->boardSource().loading());
        QCOMPARE(m_service.boardRequests(), 1);
        // Every column holds all it has: the status line offers no "Load more".
        auto *count = m_window->findChild<QQuickItem *>(QStringLiteral("loadedCount"));
        QVERIFY(count);
        QVERIFY(m_app->boardContent().tickets().size() < 10);
        QTRY_VERIFY2(!count->property("text").toString().contains("Load more"),
            qPrintable(count->property("text").toString()));
        screenshot("board-searched");
        // Clearing the search brings the whole board back, again with one reload.
        m_service.clearLog();
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(m_window, Qt::Key_Backspace);
        QTRY_COMPARE(m_service.boardRequests(), 1);
        QTRY_COMPARE(m_app->boardContent().tickets().size(), 42);
        QTRY_VERIFY(count->property("text").toString().endsWith(" · Load more within each column"));
        m_window->contentItem()->forceActiveFocus();
    }

    // The header counts in the singular for one ticket, through Qt's plural forms.
    void headerCountsTheTickets_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("count");
        // What a screen reader hears of the column holding the match, if there is one.
        QTest::addColumn<QString>("column");
        QTest::newRow("one") << "zoom"
                             << "1 ticket"
                             << "To Do, 1 ticket";
        QTest::newRow("none") << "zzzz"
                              << "0 tickets" << QString();
        QTest::newRow("two") << "onboarding"
                             << "2 tickets" << QString();
    }

    void headerCountsTheTickets()
    {
        QFETCH(QString, search);
        QFETCH(QString, count);
        QFETCH(QString, column);
        auto *field = findItem(m_window->contentItem(), [](QQuickItem *item) {
            return item->property("placeholderText").toString() == u"Ticket ID, key or title…";
        });
        QVERIFY(field);
        field->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : search)
            QTest::keyClick(m_window, c.toLatin1());
        QCOMPARE(m_app->boardContent().search(), search);
        QTRY_VERIFY(itemWithText(m_window, count));
        QTRY_VERIFY(!m_app->boardSource().loading());
        QCOMPARE(m_app->boardContent().total(), count.section(u' ', 0, 0).toLongLong());
        if (!column.isEmpty()) {
            QTRY_VERIFY(findItem(m_window->contentItem(), [&](QQuickItem *item) {
                // The attached Accessible object is a child of its item.
                for (QObject *child : item->children()) {
                    if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0
                        && child->property("name").toString() == column)
                        return true;
                }
                return false;
            }));
        }

        // The whole board again for the tests that follow.
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QTRY_COMPARE(m_app->boardContent().search(), QString());
        QTRY_COMPARE(m_app->boardContent().tickets().size(), 42);
        QTRY_VERIFY(!m_app->boardSource().loading());
        m_window->contentItem()->forceActiveFocus();
    }

    // The avatar names the assignee in a tool tip while the pointer rests
    // on it; a card holds no tool tip otherwise.
    void theAvatarNamesItsAssignee()
    {
        QTRY_VERIFY(itemWithText(m_window, "To Do"));
        // A card on screen: the lists also keep cards made beyond their ends.
        const QRectF screen(QPointF(0, 0), QSizeF(m_window->size()));
        QQuickItem *card = findItem(m_window->contentItem(), [screen](QQuickItem *item) {
            return item->isVisible() && QByteArray(item->metaObject()->className()).startsWith("TicketCard")
                && !item->property("assigneeName").toString().isEmpty()
                && screen.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
        });
        QVERIFY(card);
        const QString name = card->property("assigneeName").toString();
        const auto tipsOf = [](QQuickItem *item) {
            QList<QObject *> tips;
            for (QObject *child : item->findChildren<QObject *>())
                if (child->inherits("QQuickToolTip"))
                    tips.append(child);
            return tips;
        };
        QVERIFY(tipsOf(card).isEmpty());
        QQuickItem *avatar = findItem(card, [name](QQuickItem *item) {
            return item->inherits("QQuickRectangle") && qFuzzyCompare(item->width(), 26.0)
                && qFuzzyCompare(item->height(), 26.0);
        });
        QVERIFY(avatar);
        QTest::mouseMove(m_window, avatar->mapToScene(QPointF(13, 13)).toPoint());
        const auto shownTip = [&]() -> QObject * {
            const QList<QObject *> tips = tipsOf(card);
            return !tips.isEmpty() && tips.constFirst()->property("visible").toBool() ? tips.constFirst()
                                                                                      : nullptr;
        };
        QTRY_VERIFY(shownTip());
        QCOMPARE(shownTip()->property("text").toString(), name);
        QTest::mouseMove(m_window, QPoint(m_window->width() / 2, m_window->height() - 5));
        QTRY_VERIFY(tipsOf(card).isEmpty());
    }

    void loadMoreButtonAppendsAPage()
    {
        clickButton(m_window, "Load more · 10/12");
        QTRY_VERIFY(!itemWithText(m_window, "Load more · 10/12"));
        QCOMPARE(m_app->boardContent().ticketsByStatus().value("backlog").size(), 12);
    }

    // Against a fixed clock an hour east of UTC: an overdue card reads as
    // overdue on the board, in its warning colour, and one long unchanged
    // says so; at the next midnight the words move on without a reload.
    void overdueAndUnchangedCardsAgainstAFixedClock()
    {
        BoardSource &model = m_app->boardSource();
        const QTimeZone zone(3600);
        auto now = std::make_shared<QDateTime>(QDate(2027, 3, 10), QTime(12, 0), zone);
        m_app->boardContent().clock().setNow([now] { return *now; });
        const QList<Ticket> todo = m_app->boardContent().ticketsByStatus().value("todo");
        QVERIFY(todo.size() >= 2);
        const qint64 late = todo.at(0).id;
        const qint64 soon = todo.at(1).id;
        m_service.changeTicket(
            late, { { "due_date", "2027-03-09" }, { "updated_at", "2027-02-15T08:00:00Z" } });
        // 00:30 on the 12th where the user is.
        m_service.changeTicket(
            soon, { { "due_date", "2027-03-11T23:30:00Z" }, { "updated_at", "2027-03-10" } });
        GuiTest::focusBoard(m_window);
        QTest::keyClick(m_window, Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(itemWithText(m_window, "overdue · 2027-03-09"));
        QTRY_VERIFY(!model.loading());

        QQuickItem *overdue = itemWithText(m_window, "overdue · 2027-03-09");
        QCOMPARE(overdue->property("color").value<QColor>(), Theme::overdueInk());
        QQuickItem *lateCard = card(late);
        QVERIFY(lateCard);
        QVERIFY(lateCard->isAncestorOf(overdue));
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(lateCard);
        QVERIFY(spoken);
        QVERIFY2(spoken->text(QAccessible::Description).contains("No change for 23 days"),
            qPrintable(spoken->text(QAccessible::Description)));
        QVERIFY(card(soon)->isAncestorOf(itemWithText(m_window, "due in 2 days")));
        QVERIFY(!QAccessible::queryAccessibleInterface(card(soon))
                     ->text(QAccessible::Description)
                     .contains("No change"));
        // The pointer over the quiet card shows for how long.
        QTest::mouseMove(m_window, lateCard->mapToScene(QPointF(10, lateCard->height() / 2)).toPoint());
        QTRY_VERIFY(itemWithText(m_window, "No change for 23 days"));
        screenshot("board-overdue");

        const qsizetype requests = m_service.boardRequests();
        *now = QDateTime(QDate(2027, 3, 11), QTime(0, 0, 2), zone);
        m_app->boardContent().clock().look();
        QTRY_VERIFY(card(soon)->isAncestorOf(itemWithText(m_window, "due tomorrow")));
        QVERIFY(itemWithText(m_window, "overdue · 2027-03-09"));
        QVERIFY(QAccessible::queryAccessibleInterface(card(late))
                    ->text(QAccessible::Description)
                    .contains("No change for 24 days"));
        QCOMPARE(m_service.boardRequests(), requests);

        QTest::mouseMove(m_window, QPoint(2, m_window->height() - 2));
        m_app->boardContent().clock().setNow([] { return QDateTime::currentDateTime(); });
    }

    // An organisation of 10,000 members: the board takes the answer without
    // freezing, and the assignee filter offers them and applies a choice.
    void largeOrganisationInTheAssigneeFilter()
    {
        BoardSource &model = m_app->boardSource();
        const QJsonObject demo = m_service.fixture();
        QJsonArray members = BoardTest::manyMembers(10000);
        const QJsonObject backlog
            = demo.value("boards").toObject().value("53").toObject().value("backlog").toObject();
        for (const QJsonValue &member : backlog.value("members").toArray())
            members.append(member);
        const QJsonObject fixture = BoardTest::withMembers(demo, members);
        m_service.setFixture(fixture);

        QQuickItem *assignee = findItem(m_window->contentItem(), [&model](QQuickItem *item) {
            return item->property("model").value<QObject *>() == model.content().members();
        });
        QVERIFY(assignee);
        QTRY_VERIFY(!model.loading());
        clickButton(m_window, "Refresh");
        // Reading the list whole for every member took minutes here; a wait
        // that outlives its deadline while the window is frozen fails.
        QDeadlineTimer deadline(10000);
        while (!(assignee->property("count").toInt() == 10007 && !model.loading()) && !deadline.hasExpired())
            QTest::qWait(20);
        QVERIFY2(!deadline.hasExpired(), "the members were not offered within 10 s");
        QCOMPARE(assignee->property("displayText").toString(), "Everyone");

        QTest::mouseClick(m_window, Qt::LeftButton, {},
            assignee->mapToScene(QPointF(assignee->width() / 2, assignee->height() / 2)).toPoint());
        QTRY_VERIFY(itemWithText(m_window, "Member 1"));
        screenshot("assignee-large-organisation");
        QQuickItem *choice = itemWithText(m_window, "Member 1");
        QTest::mouseClick(
            m_window, Qt::LeftButton, {}, choice->mapToScene(QPointF(10, choice->height() / 2)).toPoint());
        QTRY_COMPARE(model.content().assignee(), std::optional<qint64>(100001));
        QCOMPARE(assignee->property("displayText").toString(), "Member 1");
        QTRY_VERIFY(!model.loading());

        m_service.setFixture(demo);
        model.content().setAssignee(std::nullopt);
        QTRY_COMPARE(assignee->property("displayText").toString(), "Everyone");
        clickButton(m_window, "Refresh");
        QTRY_COMPARE(assignee->property("count").toInt(), 7);
        QTRY_VERIFY(!model.loading());
        m_window->contentItem()->forceActiveFocus();
    }

    void expiredSessionOpensTheConnectionDialog()
    {
        m_service.addFault({ { "path", "/api/v1/tickets" }, { "status", 401 }, { "times", 1 } });
        clickButton(m_window, "Refresh");
        QTRY_VERIFY(m_app->boardSource().needsConnection());
        QTRY_VERIFY(itemWithText(m_window, "Orvo Connection"));
        QVERIFY(itemWithText(
            m_window, "Your Orvo session has expired. Open Connection and paste a new auth_cookie."));
        // The dialog itself says why it opened, at its top.
        QObject *dialog = GuiTest::dialogTitled(m_window, "Orvo Connection");
        QVERIFY(dialog);
        auto *reason = dialog->findChild<QQuickItem *>(QStringLiteral("reasonText"));
        QVERIFY(reason);
        QTRY_VERIFY(reason->isVisible());
        QCOMPARE(reason->property("text").toString(), m_app->boardSource().error());
        // The board stays under the banner.
        QVERIFY(itemWithText(m_window, "To Do"));
        screenshot("board-expired");
        // Opened by hand it starts without the reason.
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        clickButton(m_window, "Connection");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(!reason->isVisible());
        QMetaObject::invokeMethod(dialog, "close");
    }
};

GUITEST_MAIN(TestBoardWindow)

#include "tst_boardwindow.moc"
