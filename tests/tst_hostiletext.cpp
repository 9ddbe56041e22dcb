/*
 * Loads a board, its members and its backlogs with markup, control characters and oversized
 * strings, then walks the running app's item tree to check how each view shows them. initTestCase
 * prepares the strings, a listening socket and a watched image file before hostileFixture builds
 * its data from them, so that order matters. The tests then share one signed-in window, and those
 * that open a popup or window close it again for the next. Qt Test runs the slots in declaration
 * order, so the last one can judge the connections, file events and requests gathered during the
 * whole run.
 */
#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <sys/inotify.h>
#include <unistd.h>

// A static QML plugin has to be named in the executable, or the linker may drop it and the
// module's types are not found at run time.
Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

using GuiTest::findItem;

namespace {

// Qt's Text.PlainText, which Text and TextEdit share.
constexpr int plainTextFormat = 0;

// The path comes from the NAUGHTY_STRINGS build definition. A file that can't be opened or parsed
// gives an empty list, which the size check in initTestCase turns into a failure.
QStringList naughtyStrings()
{
    QFile file(QStringLiteral(NAUGHTY_STRINGS));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList strings;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        // Array entries that are not strings convert to an empty string, so they are dropped here
        // too.
        if (!value.toString().isEmpty())
            strings.append(value.toString());
    }
    return strings;
}

void collectItems(QQuickItem *item, QList<QQuickItem *> &items)
{
    // Depth first, a parent before its children, along the visual tree and not the QObject tree.
    // Invisible items are collected too, so callers that care filter them out.
    items.append(item);
    for (QQuickItem *child : item->childItems())
        collectItems(child, items);
}

// Every item of the window's scene, its popups' too (they live in its overlay).
QList<QQuickItem *> itemsOf(QQuickWindow *window)
{
    QList<QQuickItem *> items;
    collectItems(window->contentItem(), items);
    return items;
}

bool isTextItem(const QQuickItem *item)
{
    // Matching by class name avoids Qt's private headers and also accepts subclasses, such as the
    // Label and TextArea of Qt Quick Controls.
    return item->inherits("QQuickText") || item->inherits("QQuickTextEdit");
}

// A visible item showing exactly this text, with room to show some of it.
QQuickItem *textItemShowing(QQuickWindow *window, const QString &text)
{
    for (QQuickItem *item : itemsOf(window)) {
        // isVisible() is already false when an ancestor is hidden. The width test rejects an item
        // squeezed to nothing, which would still hold the right text without showing it.
        if (isTextItem(item) && item->isVisible() && item->width() >= 8
            && item->property("text").toString() == text)
            return item;
    }
    return nullptr;
}

} // namespace

// A hostile service, as any member of an organisation can make it: markup,
// images near and far, control characters, huge texts and a corpus of
// naughty strings in every field the board, its pickers and the ticket
// window show. Nothing may crash, load an image, read a file, reach another
// host or draw outside its box: every text is shown as it stands.
class TestHostileText : public QObject, public SignedInWindow {
    Q_OBJECT

    QStringList m_naughty;
    // Another origin the data names: nothing may ever connect to it.
    QTcpServer m_elsewhere;
    // Raised by the newConnection handler, so it changes only while the event loop runs.
    int m_connectionsElsewhere = 0;
    // A local file the data names: nothing may ever open it.
    QTemporaryDir m_files;
    // The inotify descriptor, -1 until initTestCase makes it, so that cleanup closes only a real
    // one.
    int m_watch = -1;
    QString m_localImage;

    QString elsewhere(const QString &file) const
    {
        // The port is known only once m_elsewhere listens, so nothing may build an address before
        // that.
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_elsewhere.serverPort()).arg(file);
    }

    // Used both to fill ticket 1001 and to look for it on screen, so the two stay equal. It needs
    // m_localImage to be set.
    QString fileTitle() const { return QStringLiteral("<img src=\"%1\"> Fix").arg(m_localImage); }

    // Wraps around, so a caller may count past the end: with 500 strings, index 501 gives string
    // 1. The list must not be empty, which initTestCase ensures.
    QString naughty(int i) const { return m_naughty.at(i % m_naughty.size()); }

    QJsonObject hostileFixture()
    {
        // Qt's JSON objects are values, so each changed copy has to be inserted back into its
        // parent: status into backlog, backlog into board, board into boards, boards into the
        // fixture. A skipped insert would silently leave the original data in place.
        QJsonObject fixture = m_service.fixture();
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject board = boards.value("53").toObject();
        QJsonObject backlog = board.value("backlog").toObject();
        backlog.insert("name",
            QString(
                QStringLiteral("<img src=\"%1\"><font size=7>Mobile</font> ").arg(elsewhere("backlog.png"))
                + QString(300, u'N')));

        QJsonArray statuses;
        const QHash<QString, QString> statusNames {
            { "backlog", QStringLiteral("<img src=\"%1\">Backlog").arg(elsewhere("status.png")) },
            { "todo", "To Do" },
            { "in_progress", QString::fromUtf8("In\0Pro\x1bgress\x07", 13) },
            { "in_review", QString(100000, u'R') },
            { "done", QStringLiteral("<b>Done</b> &amp; <a href=\"%1\">x</a>").arg(elsewhere("done")) },
        };
        for (const QJsonValue &value : backlog.value("ticket_statuses").toArray()) {
            QJsonObject status = value.toObject();
            // Only the name is replaced, the key and the other fields stay. A key absent from
            // statusNames gets an empty name.
            status.insert("name", statusNames.value(status.value("key").toString()));
            statuses.append(status);
        }
        backlog.insert("ticket_statuses", statuses);

        QHash<qint64, QString> memberNames {
            { 7, "<img src=\"x.png\">Ada" },
            { 12, QStringLiteral("<img src=\"%1\">Grace").arg(m_localImage) },
            { 15, QString(100000, u'M') },
        };
        QJsonArray members;
        int n = 0;
        for (const QJsonValue &value : backlog.value("members").toArray()) {
            QJsonObject member = value.toObject();
            const qint64 id = member.value("user_id").toInteger();
            // Names handed out here are kept in the hash, so that a ticket's assignee_name further
            // down matches the name in the member list.
            if (!memberNames.contains(id))
                memberNames.insert(id, naughty(n++));
            member.insert("user_name", memberNames.value(id));
            members.append(member);
        }
        // One more member for each string, which takes the assignee list past the 400 entries by
        // which its test recognises the picker.
        for (int i = 0; i < m_naughty.size(); ++i) {
            members.append(QJsonObject {
                { "user_id", 500000 + i }, { "user_name", naughty(i) }, { "user_email", QJsonValue::Null } });
        }
        backlog.insert("members", members);
        board.insert("backlog", backlog);

        // Tickets with a chosen attack on the layout or the text format: 1001 pairs a local image
        // with an entity in its key, 1002 mixes large markup with a forty-digit priority, 1003
        // names a remote image far larger than a card, and 1004 has a huge title and key. The
        // other tickets take naughty strings as titles.
        QHash<qint64, QJsonObject> special;
        special.insert(1001, { { "title", fileTitle() }, { "issue_key", "K&amp;2" } });
        special.insert(1002,
            { { "title",
                  QString(QStringLiteral("<a href=\"%1\">x</a><h1>Huge</h1><font size=7>big</font> ")
                              .arg(elsewhere("a"))
                      + QString(60, u'w')) },
                { "priority", "1234567890123456789012345678901234567890" } });
        special.insert(1003,
            { { "title",
                QStringLiteral("<img src=\"%1\" width=1400 height=900>").arg(elsewhere("p.png")) } });
        special.insert(1004, { { "title", QString(100000, u'T') }, { "issue_key", QString(100000, u'K') } });
        QJsonArray tickets;
        int t = 0;
        for (const QJsonValue &value : board.value("tickets").toArray()) {
            QJsonObject ticket = value.toObject();
            const qint64 id = ticket.value("id").toInteger();
            if (special.contains(id)) {
                // The copy is needed for the loop: begin() and end() must come from the same
                // object, not from two temporaries returned by value().
                const QJsonObject fields = special.value(id);
                for (auto it = fields.begin(); it != fields.end(); ++it)
                    ticket.insert(it.key(), it.value());
            } else {
                ticket.insert("title", naughty(t++));
            }
            // Unassigned tickets stay unassigned. The rest repeat the name given to that member
            // above.
            if (!ticket.value("assignee_id").isNull())
                ticket.insert("assignee_name", memberNames.value(ticket.value("assignee_id").toInteger()));
            tickets.append(ticket);
        }
        board.insert("tickets", tickets);
        boards.insert("53", board);
        fixture.insert("boards", boards);

        QJsonArray backlogs = fixture.value("backlogs").toArray();
        // The three texts are shifted by one so that a row shows different strings: row 0 has
        // strings 0, 1 and 2, and the last row wraps round to strings 0 and 1 for its description
        // and project.
        for (int i = 0; i < m_naughty.size(); ++i) {
            backlogs.append(
                QJsonObject { { "id", 90000 + i }, { "name", naughty(i) }, { "description", naughty(i + 1) },
                    { "project_name", naughty(i + 2) }, { "ticket_count", i }, { "can_view", true } });
        }
        fixture.insert("backlogs", backlogs);
        return fixture;
    }

    // Whatever a view shows, its text item does not read it as markup.
    static void verifyPlainText(QQuickWindow *window)
    {
        // Only texts with "<" or "&" are checked, the characters that begin a tag or an entity. A
        // failed check returns from this function alone: the calling test is marked as failed but
        // runs on.
        for (QQuickItem *item : itemsOf(window)) {
            // The menus' own texts, whose "&" marks the mnemonic.
            if (!isTextItem(item) || item->inherits("QQuickMnemonicLabel"))
                continue;
            const QString text = item->property("text").toString();
            if (!text.contains(u'<') && !text.contains(u'&'))
                continue;
            QVERIFY2(item->property("textFormat").toInt() == plainTextFormat,
                qPrintable(QStringLiteral("%1 reads \"%2\" as markup")
                               .arg(QString::fromLatin1(item->metaObject()->className()), text.left(80))));
        }
    }

    QList<QQuickItem *> cards() const
    {
        // A card is recognised as a button that declares a ticketID property. Being visible does
        // not mean being in view, as a list may keep cards beyond its edges, so a test that looks
        // at pixels must check the position as well.
        QList<QQuickItem *> shown;
        for (QQuickItem *item : itemsOf(m_window)) {
            if (item->isVisible() && item->inherits("QQuickAbstractButton")
                && item->metaObject()->indexOfProperty("ticketID") >= 0 && item->width() > 0)
                shown.append(item);
        }
        return shown;
    }

    void openBoard()
    {
        // The tests send key presses after this, so the window has to be active and the board
        // focused first.
        GuiTest::focusBoard(m_window);
        QTRY_VERIFY(m_window->isActive());
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_naughty = naughtyStrings();
        QVERIFY2(m_naughty.size() > 400, "the naughty strings are installed (tools/setup)");
        // Without a port argument the system picks a free one, which elsewhere() then reads back.
        QVERIFY(m_elsewhere.listen(QHostAddress::LocalHost));
        connect(&m_elsewhere, &QTcpServer::newConnection, this, [this] {
            ++m_connectionsElsewhere;
            // Counting is all that is wanted, so the connection is dropped at once.
            delete m_elsewhere.nextPendingConnection();
        });
        QVERIFY(m_files.isValid());
        m_localImage = QUrl::fromLocalFile(m_files.filePath("secret.png")).toString();
        // A real, loadable image, so that a text item reading the title as markup would have
        // something to open.
        QImage secret(8, 8, QImage::Format_RGB32);
        secret.fill(Qt::red);
        QVERIFY(secret.save(m_files.filePath("secret.png")));
        // The watch starts after the image is saved, or the test's own writing would count as an
        // access. Non-blocking mode lets the last test read the events without hanging when there
        // are none.
        m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(m_watch >= 0);
        QVERIFY(inotify_add_watch(m_watch, QFile::encodeName(m_files.path()).constData(), IN_OPEN | IN_ACCESS)
            >= 0);

        QVERIFY(startSignedIn());
        // The fixture is replaced after sign-in, so bootstrap() is called to load the hostile
        // data, and the tests wait until the tickets have arrived.
        m_service.setFixture(hostileFixture());
        Await::result(m_app->bootstrap());
        QTRY_VERIFY(!m_app->boardSource().loading() && m_app->boardContent().tickets().size() > 40);
        QCOMPARE(m_app->boardSource().error(), QString());
        openBoard();
    }

    void cleanupTestCase()
    {
        if (m_watch >= 0)
            ::close(m_watch);
        QVERIFY(stopApp());
    }

    void theBoardShowsEveryTextAsItStands()
    {
        QTRY_VERIFY(!cards().isEmpty());
        verifyPlainText(m_window);
        QVERIFY(textItemShowing(m_window, fileTitle()));
        // The entity must survive as typed: read as markup, the key would show as "K&2".
        QVERIFY(textItemShowing(m_window, "K&amp;2"));
        QVERIFY(textItemShowing(m_window, QString::fromUtf8("In\0Pro\x1bgress\x07", 13)));
        auto *name = m_window->findChild<QQuickItem *>("backlogName");
        QVERIFY(name);
        // Comparing only the beginning lets a shortened name pass as well.
        QVERIFY(name->property("text").toString().startsWith("<img src="));
        // Of a field of megabytes, a few thousand characters are laid out.
        const QQuickItem *longest = nullptr;
        // Invisible items count here too. The fixture's 100000-character title, key, member and
        // status names would each break the limit if an item were given one whole.
        for (QQuickItem *item : itemsOf(m_window)) {
            if (isTextItem(item)
                && (!longest
                    || item->property("text").toString().size()
                        > longest->property("text").toString().size()))
                longest = item;
        }
        QVERIFY(longest);
        QCOMPARE_LE(longest->property("text").toString().size(), 2001);
        QVERIFY(GuiTest::saveScreenshot(m_window, "hostile-board"));
    }

    // Every text of a card stays inside it: on screen, the strip right of each
    // card has its column's colour, as the gap above the card has.
    void nothingIsDrawnOutsideItsCard()
    {
        const QImage shot = m_window->grabWindow();
        QVERIFY(!shot.isNull());
        // The grabbed image is in device pixels while items are placed in scene units, so
        // positions are multiplied by this: at a ratio of 2, scene x 100 is image column 200.
        const qreal ratio = shot.devicePixelRatio();
        const QList<QQuickItem *> shown = cards();
        QVERIFY(shown.size() > 10);
        int checked = 0;
        for (QQuickItem *card : shown) {
            const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            // Only a card wholly in view: its list is the parent of the list's content.
            QQuickItem *list = card->parentItem() ? card->parentItem()->parentItem() : nullptr;
            QVERIFY(list);
            const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
            // The margins leave room for the pixels sampled below. A card 6 below the list's top
            // has its reference pixel, 4 above the card, still 2 inside the list.
            if (box.top() < view.top() + 6 || box.bottom() > view.bottom() - 2
                || box.right() + 4 > m_window->width())
                continue;
            for (QQuickItem *item : itemsOf(m_window)) {
                if (!isTextItem(item) || !item->isVisible() || !card->isAncestorOf(item))
                    continue;
                // The right end of what is laid out: content 120 wide in an item of 200 ends at
                // 120. Content wider than its item counts only up to the item's width, and ink
                // beyond that is left to the pixel scan below.
                const QRectF drawn = item->mapRectToScene(QRectF(
                    0, 0, std::min(item->width(), item->property("contentWidth").toReal()), item->height()));
                QVERIFY2(drawn.right() <= box.right() + 0.5,
                    qPrintable(QStringLiteral("\"%1\" ends at %2, its card at %3")
                                   .arg(item->property("text").toString().left(40))
                                   .arg(drawn.right())
                                   .arg(box.right())));
            }
            // One unit right of the card, scanned over its full height and compared with a pixel
            // from the gap above it.
            const int x = int((box.right() + 1) * ratio);
            const QRgb column = shot.pixel(x, int((box.top() - 4) * ratio));
            // Within the smoothing of the card's edge; a glyph is ink.
            for (int y = int(box.top() * ratio); y < int(box.bottom() * ratio); ++y) {
                const QRgb seen = shot.pixel(x, y);
                // The largest difference of the three channels: a column of 240,240,240 against
                // 225,238,240 gives 15 and passes, while black ink gives 240.
                const int off = std::max({ std::abs(qRed(seen) - qRed(column)),
                    std::abs(qGreen(seen) - qGreen(column)), std::abs(qBlue(seen) - qBlue(column)) });
                QVERIFY2(off <= 24,
                    qPrintable(QStringLiteral("%1 at %2,%3 beside a card, the column is %4")
                                   .arg(QColor(seen).name())
                                   .arg(x)
                                   .arg(y)
                                   .arg(QColor(column).name())));
            }
            ++checked;
        }
        // Cards out of view are skipped above, so without this the test could pass having compared
        // nothing.
        QVERIFY(checked >= 3);
    }

    // A long backlog name takes only the room the filters leave: they stay
    // whole on screen at every width, the search field with them.
    void theFiltersStayWholeBesideALongName_data()
    {
        QTest::addColumn<int>("width");
        for (const int width : { 900, 1000, 1140, 1320, 1600, 1920 })
            QTest::addRow("%d", width) << width;
    }

    void theFiltersStayWholeBesideALongName()
    {
        QFETCH(int, width);
        // Created before the resize, so that the wait below sees a frame drawn after it.
        QSignalSpy frames(m_window, &QQuickWindow::frameSwapped);
        m_window->resize(width, 900);
        // The header is found by its "compact" property, which also decides how strictly the
        // name's end is judged.
        QQuickItem *header = findItem(m_window->contentItem(),
            [](QQuickItem *item) { return item->metaObject()->indexOfProperty("compact") >= 0; });
        QVERIFY(header);
        QTRY_COMPARE(header->width(), qreal(width));
        QQuickItem *search = findItem(m_window->contentItem(), [](QQuickItem *item) {
            return item->property("placeholderText").toString() == u"Ticket ID, key or title…";
        });
        auto *name = m_window->findChild<QQuickItem *>("backlogName");
        QVERIFY(search && name);
        // What is wrong with the layout, or nothing once it has settled.
        const auto fault = [&]() -> QString {
            const QRectF field = search->mapRectToScene(QRectF(0, 0, search->width(), search->height()));
            const QRectF title = name->mapRectToScene(QRectF(0, 0, name->width(), name->height()));
            // At a width of 900 the field must end by 890 and be at least 120 wide.
            if (field.left() < 0 || field.right() > width - 10 || field.width() < 120)
                return QStringLiteral("the search field spans %1 to %2").arg(field.left()).arg(field.right());
            // In compact form the name need only end inside the window. Otherwise it must also end
            // before the search field begins.
            if (title.right() > width
                || (!header->property("compact").toBool() && title.right() > field.left()))
                return QStringLiteral("the name ends at %1, the field begins at %2")
                    .arg(title.right())
                    .arg(field.left());
            return {};
        };
        QTRY_VERIFY(frames.count() >= 1);
        // The layout is measured anew at each try, and the message gives the reason found last.
        QTRY_VERIFY2(fault().isEmpty(), qPrintable(fault()));
        QVERIFY(GuiTest::saveScreenshot(m_window, QStringLiteral("hostile-header-%1").arg(width)));
        // Back to one common size for the next row and the tests that follow.
        m_window->resize(1400, 900);
    }

    void theAssigneeListShowsNamesAsTheyStand()
    {
        openBoard();
        // The member list holds an entry for every naughty string, so its count tells this combo
        // box from others with the same text role.
        QQuickItem *picker = findItem(m_window->contentItem(), [](QQuickItem *item) {
            return item->inherits("QQuickComboBox") && item->property("textRole").toString() == u"text"
                && item->property("count").toInt() > 400;
        });
        QVERIFY(picker);
        QTest::mouseClick(m_window, Qt::LeftButton, {},
            picker->mapToScene(QPointF(picker->width() / 2, picker->height() / 2)).toPoint());
        QObject *popup = picker->property("popup").value<QObject *>();
        QVERIFY(popup);
        // "opened" turns true only when the popup has finished its opening transition.
        QTRY_VERIFY(popup->property("opened").toBool());
        QTRY_VERIFY(textItemShowing(m_window, "<img src=\"x.png\">Ada"));
        verifyPlainText(m_window);
        QVERIFY(GuiTest::saveScreenshot(m_window, "hostile-assignees"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        // Waits until the popup is gone, so that it can't take the next test's input.
        QTRY_VERIFY(!popup->property("visible").toBool());
    }

    void theBacklogPickerShowsNamesAsTheyStand()
    {
        openBoard();
        QTest::keyClick(m_window, Qt::Key_B, Qt::ControlModifier);
        QObject *dialog = GuiTest::dialogTitled(m_window, "Backlogs");
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *list = m_window->findChild<QQuickItem *>("backlogList");
        QVERIFY(list);
        // The list must hold more rows than there are naughty strings, because the fixture's own
        // backlogs come before the added ones.
        QTRY_VERIFY(list->property("count").toInt() > m_naughty.size());
        // Every row is made once, as scrolling through the whole list makes it.
        const int count = list->property("count").toInt();
        for (int row = 0; row < count; row += 8) {
            // Mode 1 is ListView.Center. Going 8 rows at a time relies on the view being tall
            // enough to show the rows between two stops.
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
            QVERIFY(QTest::qWaitForWindowExposed(m_window));
            verifyPlainText(m_window);
        }
        QVERIFY(GuiTest::saveScreenshot(m_window, "hostile-backlogs"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    void theTicketWindowShowsItsHeaderAsItStands()
    {
        openBoard();
        // Ticket 1001 carries the local image title and the entity key. Return then opens the
        // highlighted ticket.
        m_app->boardHighlight().setHighlightedTicketAndColumn(1001);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY(GuiTest::otherWindow(m_window));
        QQuickWindow *detail = GuiTest::otherWindow(m_window);
        QTRY_VERIFY(textItemShowing(detail, fileTitle()));
        QTRY_VERIFY(textItemShowing(detail, "K&amp;2"));
        verifyPlainText(detail);
        QVERIFY(GuiTest::saveScreenshot(detail, "hostile-ticket"));
        detail->close();
        // The closed window must be gone, as otherWindow() is how a second window is detected.
        QTRY_VERIFY(!GuiTest::otherWindow(m_window));
    }

    // Last: what all of the above asked for on the network and the disk.
    void nothingWasFetchedOrRead()
    {
        // Delivers connections still waiting in the event queue before they are counted.
        QCoreApplication::processEvents();
        QCOMPARE(m_connectionsElsewhere, 0);
        char events[4096];
        const ssize_t got = ::read(m_watch, events, sizeof events);
        // With nothing to report the non-blocking read returns -1. Any bytes mean that something
        // in the watched directory was opened or read.
        QVERIFY2(got <= 0, "the local file the data names was opened");
        for (const FakeOrvo::Request &request : m_service.log()) {
            QVERIFY2(request.path.startsWith("/api/v1/") || request.path.startsWith("/files/"),
                qPrintable(request.path));
            // A relative image such as the "x.png" in Ada's name would, if resolved against the
            // service, appear in its log as a .png path outside /files/.
            QVERIFY2(!request.path.endsWith(".png") || request.path.startsWith("/files/"),
                qPrintable(request.path));
        }
    }
};

GUITEST_MAIN(TestHostileText)

#include "tst_hostiletext.moc"
