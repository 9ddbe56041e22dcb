#include "Board/BoardMerge.h"
#include "Board/BoardNavigation.h"
#include "Board/CommentMerge.h"
#include "Records/BacklogSummary.h"

#include <QTest>

Q_DECLARE_METATYPE(Ticket)
Q_DECLARE_METATYPE(TicketComment)
Q_DECLARE_METATYPE(BoardDirection)

// Lets a failing list comparison name the tickets that differ.
char *toString(const Ticket &ticket)
{
    return QTest::toString(QStringLiteral("Ticket(%1, %2)").arg(ticket.id).arg(ticket.title));
}

char *toString(const TicketComment &comment)
{
    return QTest::toString(
        QStringLiteral("Comment(%1, %2)").arg(comment.id).arg(comment.body.value_or(QString())));
}

namespace {

// The version tag goes into two fields so a later copy of the same id is told apart.
Ticket ticket(qint64 id, const QString &version)
{
    Ticket t;
    t.id = id;
    t.backlogId = 53;
    t.title = QStringLiteral("Ticket %1 %2").arg(id).arg(version);
    t.status = version == u"v1" ? QStringLiteral("todo") : QStringLiteral("done");
    t.issueKey = QStringLiteral("MOB-%1").arg(id);
    t.priority = QStringLiteral("low");
    return t;
}

TicketComment comment(qint64 id, const QString &version)
{
    TicketComment c;
    c.id = id;
    c.authorId = 7;
    c.body = QStringLiteral("Comment %1 %2").arg(id).arg(version);
    c.updatedAt = version;
    return c;
}

// A ticket with every other field set, so the merge is seen to leave them alone.
Ticket ticketWithDetails()
{
    Ticket t = ticket(9, QStringLiteral("v1"));
    t.assigneeId = 4;
    t.assigneeName = QStringLiteral("Ada");
    t.dueDate = QStringLiteral("2027-01-15");
    t.commentCount = 3;
    t.progress = 40;
    t.description = QStringLiteral("Body");
    t.descriptionFormat = QStringLiteral("markdown");
    t.updatedAt = QStringLiteral("2026-12-18T09:30:00Z");
    t.attachments = QList<TicketAttachment> {};
    t.attachmentCount = 0;
    t.commentsPagination = CommentPagination { 10, 25, QStringLiteral("old-cursor") };
    return t;
}

QVariant asVariant(std::optional<qint64> id)
{
    return id ? QVariant::fromValue(*id) : QVariant();
}

std::optional<qint64> asOptional(const QVariant &id)
{
    return id.isValid() ? std::optional(id.value<qint64>()) : std::nullopt;
}

} // namespace

class TestBoardLogic : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void boardMerge_data();
    void boardMerge();

    void commentMerge_data();
    void commentMerge();
    void commentMergeTakesThePagesCursor();

    void navigation_data();
    void navigation();

    void backlogMatches_data();
    void backlogMatches();
};

void TestBoardLogic::boardMerge_data()
{
    QTest::addColumn<QList<Ticket>>("existing");
    QTest::addColumn<QList<Ticket>>("incoming");
    QTest::addColumn<QList<Ticket>>("expected");

    const QString v1 = QStringLiteral("v1");
    const QString v2 = QStringLiteral("v2");

    QTest::newRow("new tickets after the held ones")
        << QList { ticket(2, v1), ticket(1, v1) } << QList { ticket(4, v1), ticket(3, v1) }
        << QList { ticket(2, v1), ticket(1, v1), ticket(4, v1), ticket(3, v1) };
    QTest::newRow("held ids skipped, first-arrived copy kept")
        << QList { ticket(2, v1), ticket(1, v1) } << QList { ticket(1, v2), ticket(3, v1), ticket(2, v2) }
        << QList { ticket(2, v1), ticket(1, v1), ticket(3, v1) };
    QTest::newRow("page entirely held")
        << QList { ticket(1, v1), ticket(2, v1) } << QList { ticket(2, v2), ticket(1, v2) }
        << QList { ticket(1, v1), ticket(2, v1) };
    QTest::newRow("into an empty board")
        << QList<Ticket> {} << QList { ticket(3, v1), ticket(1, v1), ticket(3, v2) }
        << QList { ticket(3, v1), ticket(1, v1) };
    QTest::newRow("repeat within the page")
        << QList { ticket(1, v1) } << QList { ticket(2, v1), ticket(2, v2), ticket(1, v2) }
        << QList { ticket(1, v1), ticket(2, v1) };
    QTest::newRow("empty page") << QList { ticket(1, v1) } << QList<Ticket> {} << QList { ticket(1, v1) };
}

void TestBoardLogic::boardMerge()
{
    QFETCH(QList<Ticket>, existing);
    QFETCH(QList<Ticket>, incoming);
    QFETCH(QList<Ticket>, expected);

    QCOMPARE(BoardMerge::append(incoming, existing), expected);
}

void TestBoardLogic::commentMerge_data()
{
    QTest::addColumn<bool>("heldPresent");
    QTest::addColumn<QList<TicketComment>>("held");
    QTest::addColumn<QList<TicketComment>>("page");
    QTest::addColumn<QList<TicketComment>>("expected");

    const QString v1 = QStringLiteral("v1");
    const QString v2 = QStringLiteral("v2");
    using Comments = QList<TicketComment>;

    QTest::newRow("empty page into a ticket without comments")
        << false << Comments {} << Comments {} << Comments {};
    QTest::newRow("first page") << false << Comments {} << Comments { comment(1, v1), comment(2, v1) }
                                << Comments { comment(1, v1), comment(2, v1) };
    QTest::newRow("next page after the held ones")
        << true << Comments { comment(1, v1), comment(2, v1) } << Comments { comment(3, v1) }
        << Comments { comment(1, v1), comment(2, v1), comment(3, v1) };
    QTest::newRow("held copies kept, repeats dropped")
        << true << Comments { comment(1, v1), comment(2, v1) }
        << Comments { comment(2, v2), comment(3, v1), comment(3, v2), comment(1, v2) }
        << Comments { comment(1, v1), comment(2, v1), comment(3, v1) };
    QTest::newRow("empty page keeps the held ones")
        << true << Comments { comment(1, v1) } << Comments {} << Comments { comment(1, v1) };
}

void TestBoardLogic::commentMerge()
{
    QFETCH(bool, heldPresent);
    QFETCH(QList<TicketComment>, held);
    QFETCH(QList<TicketComment>, page);
    QFETCH(QList<TicketComment>, expected);

    Ticket ticket = ticketWithDetails();
    if (heldPresent)
        ticket.comments = held;
    CommentPage commentPage;
    commentPage.data = page;
    commentPage.meta.pagination = CommentPagination { 20, 40, std::nullopt };

    const Ticket merged = CommentMerge::append(commentPage, ticket);
    QVERIFY(merged.comments.has_value());
    QCOMPARE(*merged.comments, expected);
    // The page's pagination replaces the old one whole: no cursor left from before.
    QCOMPARE(merged.commentsPagination, std::optional(commentPage.meta.pagination));

    Ticket unchanged = merged;
    unchanged.comments = ticket.comments;
    unchanged.commentsPagination = ticket.commentsPagination;
    QCOMPARE(unchanged, ticket);
}

void TestBoardLogic::commentMergeTakesThePagesCursor()
{
    Ticket ticket = ticketWithDetails();
    ticket.commentsPagination.reset();
    CommentPage page;
    page.data = { comment(1, QStringLiteral("v1")) };
    page.meta.pagination = CommentPagination { std::nullopt, std::nullopt, QStringLiteral("next") };

    const Ticket merged = CommentMerge::append(page, ticket);
    QCOMPARE(merged.commentsPagination, std::optional(page.meta.pagination));
}

void TestBoardLogic::navigation_data()
{
    QTest::addColumn<QList<QList<qint64>>>("columns");
    QTest::addColumn<QVariant>("from"); // invalid: nothing selected
    QTest::addColumn<BoardDirection>("direction");
    QTest::addColumn<QVariant>("expected"); // invalid: nothing to select

    using Columns = QList<QList<qint64>>;
    const Columns gaps { {}, { 5, 6, 7 }, {}, { 8 } };
    const Columns two { { 5, 6, 7 }, { 8, 9 } };
    const auto id = [](qint64 value) { return QVariant::fromValue(value); };
    const QVariant none;

    QTest::newRow("nothing selected") << gaps << none << BoardDirection::Down << id(5);
    QTest::newRow("right over an empty column, row clamped")
        << gaps << id(7) << BoardDirection::Right << id(8);
    QTest::newRow("left over an empty column") << gaps << id(8) << BoardDirection::Left << id(5);
    QTest::newRow("right keeps the row") << gaps << id(5) << BoardDirection::Right << id(8);
    QTest::newRow("up") << gaps << id(6) << BoardDirection::Up << id(5);
    QTest::newRow("down") << gaps << id(6) << BoardDirection::Down << id(7);
    QTest::newRow("up at the top") << gaps << id(5) << BoardDirection::Up << id(5);
    QTest::newRow("down at the bottom") << gaps << id(7) << BoardDirection::Down << id(7);
    QTest::newRow("right at the last column") << gaps << id(8) << BoardDirection::Right << id(8);
    QTest::newRow("left at the first filled column") << gaps << id(6) << BoardDirection::Left << id(6);
    QTest::newRow("unknown id") << gaps << id(42) << BoardDirection::Up << id(5);
    QTest::newRow("left keeps the row") << two << id(9) << BoardDirection::Left << id(6);
    QTest::newRow("left from the top row") << two << id(8) << BoardDirection::Left << id(5);
    QTest::newRow("right from a deeper row") << two << id(7) << BoardDirection::Right << id(9);
    QTest::newRow("empty board, nothing selected")
        << Columns { {}, {} } << none << BoardDirection::Down << none;
    QTest::newRow("empty board, stale id") << Columns { {}, {} } << id(5) << BoardDirection::Left << none;
    QTest::newRow("no columns") << Columns {} << id(5) << BoardDirection::Right << none;
    // A second occurrence would move to 3 or to 7.
    QTest::newRow("id in two columns")
        << Columns { { 1, 2 }, { 3, 2 } } << id(2) << BoardDirection::Up << id(1);
    QTest::newRow("id twice in a column")
        << Columns { { 4, 9, 4, 7 } } << id(4) << BoardDirection::Down << id(9);
}

void TestBoardLogic::navigation()
{
    QFETCH(QList<QList<qint64>>, columns);
    QFETCH(QVariant, from);
    QFETCH(BoardDirection, direction);
    QFETCH(QVariant, expected);

    QCOMPARE(asVariant(BoardNavigation::move(asOptional(from), direction, columns)), expected);
}

void TestBoardLogic::backlogMatches_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description"); // null: absent
    QTest::addColumn<QString>("projectName"); // null: absent
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("matches");

    const QString mobile = QStringLiteral("Mobile App");
    const QString beyond64 = QStringLiteral("123456789012345678901234567");

    QTest::newRow("empty query") << qint64(1) << mobile << QString() << QString() << QString() << true;
    QTest::newRow("blank query") << qint64(1) << mobile << QString() << QString() << QStringLiteral(" \t ")
                                 << true;
    QTest::newRow("id") << qint64(12) << mobile << QString() << QString() << QStringLiteral("12") << true;
    QTest::newRow("id with blanks") << qint64(12) << mobile << QString() << QString()
                                    << QStringLiteral(" 12 ") << true;
    QTest::newRow("other id, number in every text")
        << qint64(3) << QStringLiteral("Sprint 12") << QStringLiteral("12") << QStringLiteral("P12")
        << QStringLiteral("12") << false;
    QTest::newRow("id with plus") << qint64(12) << mobile << QString() << QString() << QStringLiteral("+12")
                                  << true;
    QTest::newRow("other id with plus") << qint64(3) << QStringLiteral("+12 list") << QString() << QString()
                                        << QStringLiteral("+12") << false;
    QTest::newRow("negative id") << qint64(-3) << mobile << QString() << QString() << QStringLiteral("-3")
                                 << true;
    QTest::newRow("negative number, other id") << qint64(3) << QStringLiteral("Budget -3") << QString()
                                               << QString() << QStringLiteral("-3") << false;
    QTest::newRow("digits and letters, id")
        << qint64(12) << mobile << QString() << QString() << QStringLiteral("12a") << false;
    QTest::newRow("digits and letters, name") << qint64(3) << QStringLiteral("Build 12A") << QString()
                                              << QString() << QStringLiteral("12a") << true;
    QTest::newRow("beyond 64 bits, in name")
        << qint64(3) << QStringLiteral("Ref ") + beyond64 << QString() << QString() << beyond64 << true;
    QTest::newRow("beyond 64 bits, nowhere")
        << qint64(3) << mobile << QString() << QString() << beyond64 << false;
    QTest::newRow("name ignoring case")
        << qint64(1) << mobile << QString() << QString() << QStringLiteral("APP") << true;
    QTest::newRow("description") << qint64(1) << mobile << QStringLiteral("Payments rework") << QString()
                                 << QStringLiteral("REWORK") << true;
    QTest::newRow("project without diacritics")
        << qint64(1) << mobile << QStringLiteral("Notes") << QStringLiteral("\u00c9quipe Caf\u00e9")
        << QStringLiteral("cafe") << true;
    QTest::newRow("query with diacritics") << qint64(1) << QStringLiteral("cafe") << QString() << QString()
                                           << QStringLiteral("CAF\u00c9") << true;
    QTest::newRow("decomposed accent in the name")
        << qint64(1) << QStringLiteral("Cafe\u0301 menu") << QString() << QString()
        << QStringLiteral("caf\u00e9") << true;
    QTest::newRow("name only, found")
        << qint64(1) << mobile << QString() << QString() << QStringLiteral("mob") << true;
    QTest::newRow("name only, not found")
        << qint64(1) << mobile << QString() << QString() << QStringLiteral("web") << false;
    QTest::newRow("in no text") << qint64(1) << mobile << QStringLiteral("Payments") << QStringLiteral("Core")
                                << QStringLiteral("web") << false;
}

void TestBoardLogic::backlogMatches()
{
    QFETCH(qint64, id);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(QString, projectName);
    QFETCH(QString, query);
    QFETCH(bool, matches);

    BacklogSummary backlog;
    backlog.id = id;
    backlog.name = name;
    if (!description.isNull())
        backlog.description = description;
    if (!projectName.isNull())
        backlog.projectName = projectName;
    QCOMPARE(backlog.matches(query), matches);
}

QTEST_GUILESS_MAIN(TestBoardLogic)
#include "tst_boardlogic.moc"
